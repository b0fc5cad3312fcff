// The demo disc's music is a pure function of the sample position: every voice's phase is its
// increment times the position (wrapping 32-bit arithmetic), envelopes are tables indexed by the
// position within the note. So any read, at any offset and of any length, yields the same bytes,
// and nothing needs allocating while reading.
#include "emulator/disc/DemoDisc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace emu {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSineBits = 12;
constexpr uint32_t kEnvStep = 6;  // envelope tables hold one value per 64 samples
constexpr uint32_t kHatLength = kRate / 25;

constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

// Melodic figures over one bar of eight eighths, in scale degrees above the chord; -1 rests.
constexpr int kMotifs[4][8] = {
    {0, 2, 4, 2, 5, 4, 2, -1},
    {4, -1, 4, 5, 7, 5, 4, 2},
    {7, 6, 4, -1, 2, 4, 0, -1},
    {2, 4, 5, 7, 9, 7, 5, 4},
};

struct Piece {
    double seconds;
    int bpm;
    int root;  // MIDI note of the key
    bool minor;
    int progression[4];  // scale degrees of the four chords
    double lead, tail;   // digital silence before and after the music, seconds
    float gain;
    bool hats;
    bool loud;  // a passage driven into full-scale clipping
};

constexpr Piece kPieces[7] = {
    {78, 96, 60, false, {0, 4, 5, 3}, 1.0, 2.0, 0.55f, false, false},
    {92, 120, 57, true, {0, 5, 2, 6}, 1.0, 2.0, 0.60f, true, false},
    {64, 72, 53, false, {0, 5, 3, 4}, 8.0, 10.0, 0.12f, false, false},  // quiet, long silences
    {101, 132, 50, true, {0, 3, 4, 0}, 1.0, 2.0, 0.60f, true, false},
    {86, 108, 55, false, {0, 3, 5, 4}, 1.0, 2.0, 0.60f, true, true},
    {73, 84, 52, true, {0, 2, 6, 3}, 1.0, 2.0, 0.55f, false, false},
    {106, 100, 58, false, {0, 2, 3, 4}, 1.0, 2.5, 0.58f, true, false},
};

constexpr const char* kCatalogue = "1234567890128";
constexpr int32_t kDataTrackBlocks = 3000;
constexpr int32_t kDataGapBlocks = 150;

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

struct Tables {
    float sine[1u << kSineBits];
    uint32_t inc[128];      // phase increment per sample of each MIDI note
    uint32_t incWide[128];  // slightly sharp, for the right channel's pad
    Tables() {
        for (uint32_t i = 0; i < (1u << kSineBits); ++i)
            sine[i] = static_cast<float>(std::sin(2.0 * M_PI * i / (1u << kSineBits)));
        for (int n = 0; n < 128; ++n) {
            double hz = 440.0 * std::pow(2.0, (n - 69) / 12.0);
            inc[n] = static_cast<uint32_t>(hz * 4294967296.0 / kRate);
            incWide[n] = static_cast<uint32_t>(hz * 1.003 * 4294967296.0 / kRate);
        }
    }
};

const Tables& T() {
    static const Tables t;
    return t;
}

inline float Sin(uint32_t phase) {
    return T().sine[phase >> (32 - kSineBits)];
}

inline int16_t ToSample(float v) {
    v *= 32767.0f;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(v >= 0 ? v + 0.5f : v - 0.5f);
}

// Short linear ramps at both ends of a note of `length` samples, so that no note starts or
// stops with a click.
inline float Gate(uint32_t pos, uint32_t length) {
    constexpr uint32_t kRamp = 256;
    if (pos < kRamp)
        return static_cast<float>(pos) / kRamp;
    if (length - pos < kRamp)
        return static_cast<float>(length - pos) / kRamp;
    return 1.0f;
}

// One audio track laid out on the disc, with the tables its voices use.
struct Track {
    Piece piece;
    int32_t startBlock = 0;
    int32_t blocks = 0;
    uint32_t lead = 0, tail = 0;  // samples of silence
    uint32_t eighth = 0;          // samples per eighth note
    uint32_t fadeIn = 0, fadeOut = 0;
    uint32_t loudFrom = 0, loudTo = 0;  // music-relative samples of the clipping passage
    std::vector<float> bassDecay, melodyDecay, hatDecay;
};

std::vector<float> DecayTable(uint32_t samples, double seconds) {
    std::vector<float> t((samples >> kEnvStep) + 2);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] =
            static_cast<float>(std::exp(-static_cast<double>(i << kEnvStep) / (seconds * kRate)));
    return t;
}

int ScaleNote(const Piece& p, int degree) {
    const int* scale = p.minor ? kMinor : kMajor;
    int octave = degree / 7;
    return p.root + scale[degree % 7] + 12 * octave;
}

// Writes `count` stereo frames of `track` from music-relative sample `t` (t may be anywhere in
// the music; the caller handles the silent lead and tail).
void Synthesize(const Track& tr, uint32_t t, uint32_t count, uint8_t* out) {
    const Tables& tb = T();
    const Piece& p = tr.piece;
    const uint32_t music = static_cast<uint32_t>(tr.blocks) * kFramesPerBlock - tr.lead - tr.tail;
    while (count > 0) {
        uint32_t e = t / tr.eighth;
        uint32_t pe = t - e * tr.eighth;
        uint32_t run = std::min(count, tr.eighth - pe);
        uint32_t bar = e / 8;
        uint32_t chord = p.progression[bar % 4];
        uint32_t pb = (e % 8) * tr.eighth + pe;  // position in the bar
        uint32_t pbeat = (e % 2) * tr.eighth + pe;
        // Pad: the chord's three tones; the right channel's are slightly sharp.
        int pad[3] = {ScaleNote(p, chord) - 12, ScaleNote(p, chord + 2) - 12,
                      ScaleNote(p, chord + 4) - 12};
        // Bass: root on the strong beats, fifth on the others.
        int bassNote = ScaleNote(p, chord + ((e / 2) % 2 ? 4 : 0)) - 24;
        // Melody: the section's figure over the chord, a rest where the figure has one.
        int deg = kMotifs[(bar / 2 + static_cast<uint32_t>(p.root)) % 4][e % 8];
        bool rest = deg < 0 || (Hash(e * 2654435761u + static_cast<uint32_t>(p.root)) & 7) == 0;
        int melNote = rest ? 0 : ScaleNote(p, chord + static_cast<uint32_t>(deg)) + 12;
        bool hat = p.hats && (e % 2) == 1 && (bar % 8) >= 2;
        uint32_t n0 = t;  // phases are increment x music position
        for (uint32_t i = 0; i < run; ++i) {
            uint32_t n = n0 + i;
            uint32_t b = pb + i;
            // The pad swells over two eighths and dies away over the bar's last one.
            float padEnv = std::min(1.0f, static_cast<float>(b) / (2.0f * tr.eighth));
            if (b > 7 * tr.eighth)
                padEnv *= static_cast<float>(8 * tr.eighth - b) / tr.eighth;
            float padL = 0.5f * Sin(tb.inc[pad[0]] * n) + 0.35f * Sin(tb.inc[pad[1]] * n) +
                         0.15f * Sin(tb.inc[pad[2]] * n);
            float padR = 0.15f * Sin(tb.incWide[pad[0]] * n) + 0.35f * Sin(tb.incWide[pad[1]] * n) +
                         0.5f * Sin(tb.incWide[pad[2]] * n);
            uint32_t bp = tb.inc[bassNote] * n;
            float bass = tr.bassDecay[(pbeat + i) >> kEnvStep] * Gate(pbeat + i, 2 * tr.eighth) *
                         (Sin(bp) + 0.3f * Sin(bp * 2));
            float mel = 0;
            if (!rest) {
                uint32_t q = pe + i;
                uint32_t mp = tb.inc[melNote] * n;
                float env = tr.melodyDecay[q >> kEnvStep] * Gate(q, tr.eighth);
                mel = env * (Sin(mp) + 0.35f * Sin(mp * 3) + 0.15f * Sin(mp * 2));
            }
            float noise = 0;
            if (hat) {
                uint32_t q = pe + i;
                if (q < kHatLength)
                    noise = tr.hatDecay[q >> kEnvStep] * Gate(q, kHatLength) *
                            (static_cast<float>(static_cast<int32_t>(Hash(n))) / 2147483648.0f);
            }
            float fade = 1.0f;
            if (n < tr.fadeIn)
                fade = static_cast<float>(n) / tr.fadeIn;
            if (music - n < tr.fadeOut)
                fade = std::min(fade, static_cast<float>(music - n) / tr.fadeOut);
            float g = p.gain * fade;
            if (p.loud && n >= tr.loudFrom && n < tr.loudTo)
                g *= 3.5f;
            float l = g * (0.30f * padEnv * padL + 0.35f * bass + 0.24f * mel + 0.03f * noise);
            float r = g * (0.30f * padEnv * padR + 0.35f * bass + 0.14f * mel + 0.06f * noise);
            int16_t ls = ToSample(l), rs = ToSample(r);
            out[0] = static_cast<uint8_t>(ls);
            out[1] = static_cast<uint8_t>(static_cast<uint16_t>(ls) >> 8);
            out[2] = static_cast<uint8_t>(rs);
            out[3] = static_cast<uint8_t>(static_cast<uint16_t>(rs) >> 8);
            out += 4;
        }
        t += run;
        count -= run;
    }
}

void DataBlockUserData(int32_t block, uint8_t* data) {
    char head[64];
    int n = std::snprintf(head, sizeof head, "TRELL DEMO DISC DATA BLOCK %07d\n", block);
    std::memset(data, 0, kDataBlockBytes);
    std::memcpy(data, head, static_cast<size_t>(n));
    for (uint32_t i = 64; i < kDataBlockBytes; i += 4) {
        uint32_t h = Hash(static_cast<uint32_t>(block) * 512u + i / 4);
        std::memcpy(data + i, &h, 4);
    }
}

// The blocks of each audio track: the pieces' lengths stretched alike to fill exactly the
// minutes (the track boundaries are the rounded running sums, so the rounding adds up to
// nothing). Should that leave a track shorter than the shortest a disc may have, every track gets
// that shortest length and the rest is shared out the same way.
std::vector<int32_t> TrackLengths(int minutes, int trackCount) {
    const int64_t total = int64_t{minutes} * 60 * 75;
    std::vector<double> weights;
    for (int i = 0; i < trackCount; ++i)
        weights.push_back(kPieces[i % 7].seconds);
    auto share = [&](int64_t blocks, int32_t floor) {
        double sum = 0;
        for (double w : weights)
            sum += w;
        std::vector<int32_t> lengths;
        double running = 0;
        int64_t previous = 0;
        for (double w : weights) {
            running += w;
            const int64_t boundary = std::llround(static_cast<double>(blocks) * running / sum);
            lengths.push_back(floor + static_cast<int32_t>(boundary - previous));
            previous = boundary;
        }
        return lengths;
    };
    std::vector<int32_t> lengths = share(total, 0);
    if (*std::min_element(lengths.begin(), lengths.end()) < kDemoMinTrackBlocks)
        lengths = share(total - int64_t{trackCount} * kDemoMinTrackBlocks, kDemoMinTrackBlocks);
    return lengths;
}

class DemoDisc : public Disc {
  public:
    DemoDisc(DemoKind kind, int minutes, int trackCount) : kind_(kind) {
        // The pieces in turn, as many as asked for, stretched to fill the minutes.
        int32_t block = 0;
        uint8_t number = 1;
        if (kind == DemoKind::Data) {
            dataBlocks_ = std::max<int32_t>(300, static_cast<int32_t>(minutes) * 60 * 75);
            layout_.tracks.push_back({number, 0, true});
            layout_.leadOut = dataBlocks_;
            return;
        }
        if (kind == DemoKind::Mixed) {
            dataBlocks_ = kDataTrackBlocks;
            layout_.tracks.push_back({number++, 0, true});
            block = kDataTrackBlocks + kDataGapBlocks;
        }
        const std::vector<int32_t> lengths = TrackLengths(minutes, trackCount);
        for (int i = 0; i < trackCount; ++i) {
            const Piece& p = kPieces[i % 7];
            Track tr;
            tr.piece = p;
            tr.startBlock = block;
            tr.blocks = lengths[static_cast<size_t>(i)];
            uint32_t frames = static_cast<uint32_t>(tr.blocks) * kFramesPerBlock;
            double lead = std::min(p.lead, tr.blocks / 75.0 * 0.15);
            double tail = std::min(p.tail, tr.blocks / 75.0 * 0.15);
            tr.lead = static_cast<uint32_t>(lead * kRate);
            tr.tail = static_cast<uint32_t>(tail * kRate);
            uint32_t music = frames - tr.lead - tr.tail;
            tr.eighth = kRate * 60 / (static_cast<uint32_t>(p.bpm) * 2);
            tr.fadeIn = std::min<uint32_t>(music / 4, static_cast<uint32_t>(1.5 * kRate));
            tr.fadeOut = std::min<uint32_t>(music / 4, 3 * kRate);
            tr.loudFrom = music / 10 * 4;
            tr.loudTo = music / 100 * 55;
            tr.bassDecay = DecayTable(2 * tr.eighth, 0.35);
            tr.melodyDecay = DecayTable(tr.eighth, 0.25);
            tr.hatDecay = DecayTable(kHatLength, 0.012);
            DiscTrack t{number++, block, false};
            // The sub-channel's story, which leaves the audio and the table of contents as they
            // are: each track's pregap is the digital silence that ends the track before it (in
            // whole blocks; after the data track of a mixed disc, the gap between them), every
            // track but the quiet ones has an ISRC, and the loud pieces have an INDEX 02 where
            // the clipping passage begins.
            if (i > 0) {
                t.pregap = static_cast<int32_t>(tracks_[static_cast<size_t>(i) - 1].tail /
                                                kFramesPerBlock);
            } else if (kind == DemoKind::Mixed) {
                t.pregap = kDataGapBlocks;
            }
            if (i % 7 != 2) {
                char isrc[32];
                std::snprintf(isrc, sizeof isrc, "XXTRL25%05d", i + 1);
                t.isrc = isrc;
            }
            if (p.loud)
                t.indexes.push_back(
                    block + static_cast<int32_t>((tr.lead + tr.loudFrom + kFramesPerBlock - 1) /
                                                 kFramesPerBlock));
            tracks_.push_back(std::move(tr));
            layout_.tracks.push_back(std::move(t));
            block += tracks_.back().blocks;
        }
        layout_.leadOut = block;
        layout_.catalogue = kCatalogue;
        if (kind == DemoKind::Extra) {
            // The first session ends with the music; the data track follows the gap between the
            // sessions.
            layout_.sessionLeadOuts.push_back(block);
            dataStart_ = block + kSessionGapBlocks;
            dataBlocks_ = kDataTrackBlocks;
            layout_.tracks.push_back({number, dataStart_, true, 0, 2});
            layout_.leadOut = dataStart_ + dataBlocks_;
        }
    }

    const DiscLayout& Layout() const override { return layout_; }

    std::string Name() const override {
        switch (kind_) {
            case DemoKind::Mixed:
                return "demo-mixed";
            case DemoKind::Data:
                return "demo-data";
            case DemoKind::Extra:
                return "demo-extra";
            default:
                return "demo";
        }
    }

    bool ReadFrames(int64_t frame, uint32_t frames, uint8_t* out, std::string&) const override {
        const int64_t end = static_cast<int64_t>(layout_.leadOut) * kFramesPerBlock;
        while (frames > 0) {
            uint32_t run;
            if (frame < 0 || frame >= end) {
                // Outside the recorded area: zeros up to the disc's start or for the rest.
                run = frame < 0 ? static_cast<uint32_t>(std::min<int64_t>(frames, -frame)) : frames;
                std::memset(out, 0, static_cast<size_t>(run) * 4);
            } else if (frame >= static_cast<int64_t>(dataStart_) * kFramesPerBlock &&
                       frame < static_cast<int64_t>(dataStart_ + dataBlocks_) * kFramesPerBlock) {
                int32_t block = static_cast<int32_t>(frame / kFramesPerBlock);
                uint32_t within = static_cast<uint32_t>(frame % kFramesPerBlock);
                run = std::min(frames, kFramesPerBlock - within);
                uint8_t user[kDataBlockBytes], sector[kRawBlockBytes];
                DataBlockUserData(block, user);
                BuildMode1Sector(block, user, sector);
                std::memcpy(out, sector + within * 4, static_cast<size_t>(run) * 4);
            } else {
                const Track* tr = TrackAt(frame);
                const int64_t audioEnd =
                    static_cast<int64_t>(tracks_.back().startBlock + tracks_.back().blocks) *
                    kFramesPerBlock;
                if (tr == nullptr) {  // the gap after the data track
                    int64_t next =
                        static_cast<int64_t>(tracks_.front().startBlock) * kFramesPerBlock;
                    run = static_cast<uint32_t>(std::min<int64_t>(frames, next - frame));
                    std::memset(out, 0, static_cast<size_t>(run) * 4);
                } else if (frame >= audioEnd) {  // between the sessions
                    const int64_t next = static_cast<int64_t>(dataStart_) * kFramesPerBlock;
                    run = static_cast<uint32_t>(
                        std::min<int64_t>(frames, std::max<int64_t>(next - frame, 0)));
                    if (run == 0)
                        run = frames;
                    std::memset(out, 0, static_cast<size_t>(run) * 4);
                } else {
                    int64_t startFrame = static_cast<int64_t>(tr->startBlock) * kFramesPerBlock;
                    uint32_t pos = static_cast<uint32_t>(frame - startFrame);
                    uint32_t len = static_cast<uint32_t>(tr->blocks) * kFramesPerBlock;
                    run = std::min(frames, len - pos);
                    SynthesizeTrack(*tr, pos, run, out);
                }
            }
            frame += run;
            frames -= run;
            out += static_cast<size_t>(run) * 4;
        }
        return true;
    }

  private:
    const Track* TrackAt(int64_t frame) const {
        const Track* found = nullptr;
        for (const Track& t : tracks_)
            if (static_cast<int64_t>(t.startBlock) * kFramesPerBlock <= frame)
                found = &t;
        return found;
    }

    // Silence, music, silence: the track's frames from `pos`.
    static void SynthesizeTrack(const Track& tr, uint32_t pos, uint32_t count, uint8_t* out) {
        uint32_t len = static_cast<uint32_t>(tr.blocks) * kFramesPerBlock;
        uint32_t musicEnd = len - tr.tail;
        while (count > 0) {
            uint32_t run;
            if (pos < tr.lead) {
                run = std::min(count, tr.lead - pos);
                std::memset(out, 0, static_cast<size_t>(run) * 4);
            } else if (pos < musicEnd) {
                run = std::min(count, musicEnd - pos);
                Synthesize(tr, pos - tr.lead, run, out);
            } else {
                run = count;
                std::memset(out, 0, static_cast<size_t>(run) * 4);
            }
            pos += run;
            count -= run;
            out += static_cast<size_t>(run) * 4;
        }
    }

    DemoKind kind_;
    DiscLayout layout_;
    std::vector<Track> tracks_;
    int32_t dataStart_ = 0;  // first block of the data track
    int32_t dataBlocks_ = 0;
};

}  // namespace

std::shared_ptr<Disc> MakeDemoDisc(DemoKind kind, int minutes, int tracks) {
    minutes = std::clamp(minutes, 1, kDemoMaxMinutes);
    const bool withData = kind == DemoKind::Mixed || kind == DemoKind::Extra;
    tracks = std::clamp(tracks, 1, withData ? kDemoMaxTracks - 1 : kDemoMaxTracks);
    tracks = std::min(tracks, minutes * 60 * 75 / kDemoMinTrackBlocks);
    return std::make_shared<DemoDisc>(kind, minutes, tracks);
}

}  // namespace emu
