// The translation of CD audio into the output formats, against the worked examples, against a
// plain reference of each mode, and the trimming of silence over a copy of several pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace {

// Flag bits that can be combined. In Reference the first matters for 8-bit output alone and the
// second for 16-bit output alone.
constexpr uint16_t kUnsigned8 = 1;
constexpr uint16_t kBigEndian16 = 2;
// Divisible by 4 as well as 2, so a block gives a whole number of output frames at each rate used
// here: 588, 294 or 147.
constexpr size_t kBlockFrames = 588;

struct Frame {
    int16_t left, right;
};

// Lays the samples out as CD audio has them, left before right and low byte first: {0x1234, -2}
// becomes 34 12 FE FF.
std::vector<uint8_t> Bytes(const std::vector<Frame>& frames) {
    std::vector<uint8_t> out;
    for (const Frame& f : frames) {
        for (int16_t s : {f.left, f.right}) {
            out.push_back(static_cast<uint8_t>(s & 0xFF));
            out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
    }
    return out;
}

// The callback takes no argument, so the count has to be global. A test sets it to 0 before the
// run it measures.
int g_yields = 0;
void CountYield() {
    ++g_yields;
}

// An engine without drives: the translation needs only its settings.
struct Translator {
    // Must stay above engine: members are initialised in the order of declaration, and the
    // engine's constructor uses this one.
    CZylErr noInterface = CZylOSAPIErr(0, 5);
    CEngine engine{noInterface, CountYield, nullptr, nullptr, 0};

    // One Translator stands for one copy. The trim state is reset here and not in Run, so silence
    // held back by one call is still known to the next.
    Translator(MixType mix, uint16_t amp, uint32_t rate, uint16_t bits, uint8_t trim) {
        engine.SetYieldCallback(CountYield);
        engine.SetCDDataTranslationParams(mix, amp, rate, bits, trim);
        engine.ResetTrimState();
    }

    // One call; the output is checked to stay within the input's size.
    std::vector<uint8_t> Run(const std::vector<uint8_t>& in, uint16_t flags,
                             uint32_t* silence = nullptr) {
        // The extra byte is a guard behind the largest allowed output; a write that runs over
        // changes it.
        std::vector<uint8_t> out(in.size() + 1, 0xEE);
        // Neither count starts at 0, so a ProcessData that forgot to set one wouldn't pass for
        // having written nothing.
        uint32_t length = 0xDEAD;
        uint32_t silenceBytes = 0xDEAD;
        engine.ProcessData(in.data(), static_cast<uint32_t>(in.size()), out.data(), length,
                           silenceBytes, flags);
        EXPECT_LE(length, in.size());
        EXPECT_EQ(out[in.size()], 0xEE) << "wrote past the input's size";
        if (silence != nullptr) {
            *silence = silenceBytes;
        }
        // The limit matters when the length check has failed: without it resize could grow the
        // vector and add bytes that were never produced.
        out.resize(std::min<size_t>(length, in.size()));
        return out;
    }
};

TEST(Translate, WorkedExamples) {
    struct Case {
        const char* what;
        MixType mix;
        uint16_t amp;
        uint32_t rate;
        uint16_t bits;
        uint8_t trim;
        uint16_t flags;
        std::vector<Frame> in;
        std::vector<uint8_t> expected;
    };
    // Some traced by hand: (100 - 101) / 2 = -0.5 is floored to -1, hence FF FF. -1000 at 200
    // percent is -2000, or 0xF830, stored as 30 F8. 30000 at 150 percent is 45000 and clips to
    // 32767. The mono mix of 256 and 512 is 384, whose high byte 1 plus 128 gives 0x81.
    const Case cases[] = {
        {"floor of each channel's mean",
         MixStereo,
         100,
         22050,
         16,
         0,
         0,
         {{100, 200}, {-101, -201}},
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"amplified negative stays negative",
         MixStereo,
         200,
         22050,
         16,
         0,
         0,
         {{-1000, 0}, {-1000, 0}},
         {0x30, 0xF8, 0x00, 0x00}},
        {"amplification clips both ways",
         MixStereo,
         150,
         44100,
         16,
         0,
         0,
         {{30000, -30000}},
         {0xFF, 0x7F, 0x00, 0x80}},
        {"mono mix, 8-bit unsigned", MixMono, 100, 44100, 8, 0, kUnsigned8, {{256, 512}}, {0x81}},
        {"8-bit signed has no offset",
         MixStereo,
         100,
         44100,
         8,
         0,
         kUnsigned8 | kBigEndian16,
         {{-256, 32767}},
         {0x7F, 0xFF}},
        {"big-endian 16-bit",
         MixStereo,
         100,
         44100,
         16,
         0,
         kBigEndian16,
         {{0x1234, -2}},
         {0x12, 0x34, 0xFF, 0xFE}},
        {"fast path copies unchanged",
         MixStereo,
         100,
         44100,
         16,
         0,
         kUnsigned8,
         {{0x1234, -2}},
         {0x34, 0x12, 0xFE, 0xFF}},
        {"silent throughout writes nothing",
         MixStereo,
         100,
         44100,
         16,
         1,
         0,
         {{0, 0}, {0, 0}, {0, 0}},
         {}},
        {"+5 and -5 average to silence", MixStereo, 100, 22050, 16, 1, 0, {{5, 0}, {-5, 0}}, {}},
        {"left mono tests only the left channel",
         MixMonoLeft,
         100,
         44100,
         16,
         1,
         0,
         {{0, 1000}, {7, 0}},
         {0x07, 0x00}},
        {"right copies test only the right channel",
         MixBothRight,
         100,
         44100,
         16,
         1,
         0,
         {{9, 0}, {0, 3}},
         {0x03, 0x00, 0x03, 0x00}},
    };
    for (const Case& c : cases) {
        // A new engine for each case, so no trim state passes from one to the next.
        Translator t(c.mix, c.amp, c.rate, c.bits, c.trim);
        EXPECT_EQ(t.Run(Bytes(c.in), c.flags), c.expected) << c.what;
    }
}

// A plain statement of each mode, in floating point, to hold the translation against.
std::vector<uint8_t> Reference(const std::vector<Frame>& in, MixType mix, uint16_t amp,
                               uint32_t rate, uint16_t bits, uint16_t flags) {
    // Input frames per output frame: 1, 2 or 4 for the rates used here.
    const size_t d = 44100 / rate;
    std::vector<uint8_t> out;
    auto level = [&](double sum) {
        // The mean is rounded down, the amplified value towards zero: -101 at 37 percent is -37.37
        // and becomes -37. At 100 percent no clamp is needed, since a mean of 16-bit samples is
        // itself in range.
        double v = std::floor(sum / static_cast<double>(d));
        if (amp != 100) {
            v = std::clamp(std::trunc(v * amp / 100.0), -32768.0, 32767.0);
        }
        return v;
    };
    auto put = [&](double v) {
        const int value = static_cast<int>(v);
        if (bits == 8) {
            // Floor keeps small negatives below zero: -1 / 256 becomes -1, which is 255 as a
            // signed byte or 127 with the offset. Adding 256 before the remainder keeps the result
            // from being negative.
            const int byte =
                static_cast<int>(std::floor(value / 256.0)) + ((flags & kUnsigned8) ? 128 : 0);
            out.push_back(static_cast<uint8_t>((byte + 256) % 256));
        } else {
            const auto u = static_cast<uint16_t>(value);
            if (flags & kBigEndian16) {
                out.insert(out.end(), {static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u)});
            } else {
                out.insert(out.end(), {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)});
            }
        }
    };
    // Input frames left over at the end, fewer than d, give no output.
    for (size_t i = 0; i + d <= in.size(); i += d) {
        double sl = 0, sr = 0;
        for (size_t k = 0; k < d; ++k) {
            sl += in[i + k].left;
            sr += in[i + k].right;
        }
        // The channels are averaged, amplified and clipped before they are mixed, so the order of
        // these steps affects the result. The mix is cut towards zero: -1 and 0 give 0.
        const double l = level(sl), r = level(sr), m = std::trunc((l + r) / 2);
        switch (mix) {
            case MixStereo:
                put(l), put(r);
                break;
            case MixBoth:
                put(m), put(m);
                break;
            case MixMono:
                put(m);
                break;
            case MixLeftOnly:
                // The quiet channel goes through put as well, so in unsigned 8-bit it is 0x80 and
                // not 0.
                put(m), put(0);
                break;
            case MixRightOnly:
                put(0), put(m);
                break;
            case MixMonoLeft:
                put(l);
                break;
            case MixMonoRight:
                put(r);
                break;
            case MixBothLeft:
                put(l), put(l);
                break;
            case MixBothRight:
                put(r), put(r);
                break;
        }
    }
    return out;
}

TEST(Translate, EveryModeMatchesTheReference) {
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    // Two blocks, so that the translation also has to carry on across a block boundary.
    std::vector<Frame> in(2 * kBlockFrames);
    for (Frame& f : in) {
        f = {static_cast<int16_t>(sample(rng)), static_cast<int16_t>(sample(rng))};
    }
    // Extremes that random samples would hardly ever hit together: both channels at the bottom,
    // both at the top, and one at each end.
    in[0] = {-32768, -32768};
    in[1] = {32767, 32767};
    in[2] = {-32768, 32767};
    const std::vector<uint8_t> bytes = Bytes(in);

    // 9 modes, 3 rates, 2 sizes, 4 amplifications and 4 flag values make 864 combinations. Trim
    // stays off because Reference doesn't know it.
    for (int mix = 0; mix <= 8; ++mix) {
        for (uint32_t rate : {44100u, 22050u, 11025u}) {
            for (uint16_t bits : {16, 8}) {
                for (uint16_t amp : {100, 37, 150, 400}) {
                    for (uint16_t flags : {0, 1, 2, 3}) {
                        Translator t(static_cast<MixType>(mix), amp, rate, bits, 0);
                        // ASSERT ends the test at the first mismatch, which would otherwise be
                        // repeated for many combinations.
                        ASSERT_EQ(t.Run(bytes, flags),
                                  Reference(in, static_cast<MixType>(mix), amp, rate, bits, flags))
                            << "mix " << mix << " rate " << rate << " bits " << bits << " amp "
                            << amp << " flags " << flags;
                    }
                }
            }
        }
    }
}

TEST(Translate, YieldsOncePerBlock) {
    const std::vector<uint8_t> bytes = Bytes(std::vector<Frame>(3 * kBlockFrames, Frame{1, 2}));
    Translator t(MixMono, 100, 11025, 8, 0);
    // Set after the Translator is made, so that just the yields of the run are counted.
    g_yields = 0;
    t.Run(bytes, kUnsigned8);
    // Blocks are counted in the input: three yields, although the output here is far smaller.
    EXPECT_EQ(g_yields, 3);
}

// A copy of several pieces with trim on, written as the copy writes it: the silence count first,
// then the output. The leading and trailing silence go, every stretch in between stays whole.
TEST(Translate, TrimKeepsInnerSilenceOverSeveralPieces) {
    // Frames of 1 block each: S silence, A audio. Pieces of the copy are given as block counts.
    const std::string layout = "SSAASSSASASS";
    struct Case {
        const char* what;
        MixType mix;
        uint32_t rate;
        uint16_t bits;
        uint16_t flags;
        std::vector<size_t> pieces;
        // Whether some call must report held-back silence. In a single call the inner silence is
        // already part of the output, so the count stays 0.
        bool silenceSpansPieces;
    };
    // The pieces of each case add up to the 12 blocks of the layout. The first case cuts it into
    // S, SA, A, S, SSA, SA and SS: the fourth piece is pure silence, and whether to keep it is
    // known only when the fifth brings sound.
    const Case cases[] = {
        {"whole blocks, silence spanning pieces",
         MixStereo,
         44100,
         16,
         0,
         {1, 2, 1, 1, 3, 2, 2},
         true},
        {"one call", MixStereo, 44100, 16, 0, {12}, false},
        {"8-bit unsigned mono at a quarter rate",
         MixMono,
         11025,
         8,
         kUnsigned8,
         {3, 1, 1, 4, 3},
         true},
        {"block by block", MixMonoRight, 22050, 16, kBigEndian16, std::vector<size_t>(12, 1), true},
    };
    for (const Case& c : cases) {
        // Audio blocks hold non-zero samples with silent frames inside them (kept: they are
        // between audio), so a whole-block test would not be enough.
        std::vector<Frame> frames;
        for (char kind : layout) {
            for (size_t i = 0; i < kBlockFrames; ++i) {
                // Runs of 8 frames, of which every third is silent. As 8 is a multiple of 4, no
                // averaged group mixes loud and silent frames. Frames 584 to 587 are silent too,
                // so the last audio block has a tail to trim.
                const bool loud = kind == 'A' && (i / 8) % 3 != 1;
                const auto v = static_cast<int16_t>(loud ? 1000 + static_cast<int>(i) : 0);
                // The right channel is the left negated, so the mono mix cancels: means of 1001
                // and -1002 add up to -1, which halves to 0. Those samples must be kept all the
                // same, so trimming has to go by the channels and not by the mixed value.
                frames.push_back({v, static_cast<int16_t>(-v)});
            }
        }
        auto loud = [](const Frame& f) { return f.left != 0; };
        // The first loud frame is 2 * 588 = 1176. The last is 7056 - 1 - 1180 = 5875, where 1180
        // counts the two silent blocks and the 4 silent frames before them. That keeps 4700
        // frames, which divides by 4.
        const size_t first =
            static_cast<size_t>(std::find_if(frames.begin(), frames.end(), loud) - frames.begin());
        const size_t last = frames.size() - 1 -
                            static_cast<size_t>(std::find_if(frames.rbegin(), frames.rend(), loud) -
                                                frames.rbegin());
        std::vector<Frame> kept(frames.begin() + static_cast<long>(first),
                                frames.begin() + static_cast<long>(last) + 1);
        // Silence in the output format: the zero level of unsigned 8-bit is 0x80.
        const uint8_t fill = (c.bits == 8 && (c.flags & kUnsigned8)) ? 0x80 : 0x00;
        const std::vector<uint8_t> expected = Reference(kept, c.mix, 100, c.rate, c.bits, c.flags);

        Translator t(c.mix, 100, c.rate, c.bits, 1);
        const std::vector<uint8_t> bytes = Bytes(frames);
        std::vector<uint8_t> written;
        size_t at = 0;
        bool sawSilenceCount = false;
        for (size_t blocks : c.pieces) {
            // Pieces are measured in input bytes, whereas the silence count is in output bytes and
            // is written as it stands.
            const size_t n = blocks * kBlockFrames * 4;
            uint32_t silence = 0;
            const std::vector<uint8_t> out =
                t.Run(std::vector<uint8_t>(bytes.begin() + static_cast<long>(at),
                                           bytes.begin() + static_cast<long>(at + n)),
                      c.flags, &silence);
            // A piece without output writes nothing. Silence held back before it is written once a
            // later piece has sound, and silence at the very end is dropped because no such piece
            // follows.
            if (!out.empty()) {
                written.insert(written.end(), silence, fill);
                written.insert(written.end(), out.begin(), out.end());
            }
            sawSilenceCount = sawSilenceCount || silence != 0;
            at += n;
        }
        // Guards the table: pieces that added up to less than the layout would leave part of it
        // untested.
        ASSERT_EQ(at, bytes.size());
        EXPECT_EQ(written, expected) << c.what;
        EXPECT_EQ(sawSilenceCount, c.silenceSpansPieces) << c.what;
    }
}

}  // namespace
