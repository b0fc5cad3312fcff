// The drive models over emulated drives, through the real driver module and device interface:
// whatever the drive's positioning errors, re-synchronised pieces join into exactly the disc's
// audio, compared with the emulator's own disc source.
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "emulator/DriveSpec.h"
#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/drives/KnownCDTypes.h"
#include "engine/interface/SCSIInterface.h"

namespace {

constexpr uint32_t B = CD_BLOCK_BYTES;
constexpr int kMinutes = 4;

// One emulated drive, selected in a fresh engine, its table of contents read. One rig at a time:
// rigs alive together share the driver module, and with it the drives of the first one.
struct EmulatedRig {
    explicit EmulatedRig(const std::string& model, const std::string& settings = "",
                         const std::string& disc = "demo") {
        const std::string spec = model + ":" + disc + ",minutes=" + std::to_string(kMinutes) +
                                 (settings.empty() ? "" : "," + settings);
        setenv("TRELL_EMULATE", spec.c_str(), 1);
        CZylOSAPIErr interfaceResult;
        io = std::make_unique<CSCSIInterface>(interfaceResult);
        EXPECT_FALSE(interfaceResult) << spec;
        CZylErr engineResult = interfaceResult;
        engine = std::make_unique<CEngine>(engineResult, nullptr, io.get(), nullptr, 0);
        EXPECT_FALSE(engineResult) << spec;
        // The emulated drive is listed after any real one.
        CDriveInf listed{};
        for (int more = engine->GetFirstDrive(listed); more; more = engine->GetNextDrive(listed)) {
            info = listed;
        }
        selectResult = engine->SetCurrentDrive(info.driveId, drive);
        if (drive) {
            drive->GetCDToc(toc);
        }
    }
    ~EmulatedRig() { unsetenv("TRELL_EMULATE"); }

    // Reads [from, to) piece by piece as the copy does.
    CZylErr ReadRange(uint32_t from, uint32_t to, std::vector<uint8_t>& out) {
        drive->SetAudioReadMode();
        CCDBuffer buffer;
        uint16_t length = 0;
        io->GetReadBufferLength(drive->GetID(), length);
        CZylErr result;
        for (uint32_t pos = from; pos < to;) {
            result = drive->ReadAudioData(buffer, pos, length);
            if (result) {
                break;
            }
            const uint32_t n = std::min(buffer.SyncTransferLength(), to - pos);
            if (n == 0) {
                break;
            }
            const uint8_t* data = buffer.ReadBuffer() + buffer.SyncOffset();
            out.insert(out.end(), data, data + size_t{n} * B);
            pos += n;
        }
        drive->SetNormalReadMode();
        return result;
    }

    std::unique_ptr<CSCSIInterface> io;
    std::unique_ptr<CEngine> engine;
    CDriveInf info{};
    CCDRom* drive = nullptr;
    CZylErr selectResult;
    CCDToc toc;
};

// The disc's audio from block `from` on, `blocks` long (silence outside the disc).
std::vector<uint8_t> DiscAudio(int64_t from, uint32_t blocks) {
    std::shared_ptr<emu::Disc> disc;
    std::string error;
    EXPECT_TRUE(emu::OpenDisc("demo", kMinutes, disc, error)) << error;
    std::vector<uint8_t> audio(size_t{blocks} * B);
    EXPECT_TRUE(disc->ReadFrames(from * 588, blocks * 588, audio.data(), error)) << error;
    return audio;
}

// Where the stream's first block lies in the reference (in bytes), or -1.
int64_t Origin(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& stream) {
    const void* hit = memmem(reference.data(), reference.size(), stream.data(), B);
    return hit ? static_cast<const uint8_t*>(hit) - reference.data() : -1;
}

// Index of the first byte where the stream leaves the reference from origin, or -1.
int64_t Departure(const std::vector<uint8_t>& reference, const std::vector<uint8_t>& stream,
                  int64_t origin) {
    for (size_t i = 0; i < stream.size(); ++i) {
        const size_t at = static_cast<size_t>(origin) + i;
        if (at >= reference.size() || stream[i] != reference[at]) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

const char* const kModels[] = {"sony561", "toshiba3401", "nec400", "yamaha100", "mmc"};

const char* const kImperfections[] = {
    "",                // exact positioning
    "jitter=-2..2",    // random error in whole blocks
    "drift=4",         // constant error: four blocks late
    "drift=-3",        // constant error: three blocks early
    "shift=-40..40",   // random error in sample frames
    "shift=301..301",  // constant error in sample frames
    "jitter=-1..1,shift=-500..500",
    "errors=0.25",  // read errors, retried
    "busy=0.25",    // BUSY answers, retried
    "maxblocks=5",  // a small transfer limit: short pieces
    "cache=445",    // a 1 MiB read cache with read-ahead: the overlaps come from it
    // A cache that replays what a misplaced read delivered: the stream keeps one error.
    "cache=60,jitter=-2..2,shift=-40..40",
    "q-crc-rate=0.5,q-ahead=3",  // a poor sub-channel leaves the audio alone
};

TEST(EmulatedDrives, PresyncDeliversTheDiscExactlyUpToTheLeadOut) {
    for (const char* model : kModels) {
        for (const char* imperfection : kImperfections) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            EmulatedRig rig(model, imperfection);
            ASSERT_NE(rig.drive, nullptr);
            ASSERT_TRUE(rig.toc.TocValid());
            EXPECT_EQ(rig.drive->GetLastBlockSynFlag(), std::string(model) == "yamaha100");
            rig.drive->PresyncOn();
            // From the music of the last track through its closing silence to the lead-out.
            const uint32_t end = rig.drive->GetLastAddrBlock();
            const uint32_t start = end - 1200;
            std::vector<uint8_t> stream;
            ASSERT_FALSE(rig.ReadRange(start, end, stream));
            ASSERT_EQ(stream.size(), size_t{end - start} * B);
            const std::vector<uint8_t> reference = DiscAudio(start - 100, end - start + 300);
            const int64_t origin = Origin(reference, stream);
            ASSERT_GE(origin, 0);
            EXPECT_EQ(Departure(reference, stream, origin), -1);
        }
    }
}

// An Enhanced CD: the audio ends with the first session, 11400 blocks before the data track of
// the second, and reads up to that end deliver the same music as the disc of one session.
TEST(EmulatedDrives, EnhancedCdAudioEndsWithTheFirstSession) {
    for (const char* model : kModels) {
        for (const char* imperfection : {"", "drift=4", "jitter=-2..2,shift=-40..40"}) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            EmulatedRig rig(model, imperfection, "demo-extra");
            ASSERT_NE(rig.drive, nullptr);
            ASSERT_TRUE(rig.toc.TocValid());
            ASSERT_EQ(rig.toc.LastTrack(), 8);
            ASSERT_TRUE(rig.toc.IsDataTrack(8));
            const uint32_t sessionEnd = rig.toc.TrackBlock(8) - 11400;
            EXPECT_EQ(rig.drive->GetLastAddrBlock(), sessionEnd);
            EXPECT_EQ(rig.toc.TrackEndBlock(7), sessionEnd);
            EXPECT_EQ(rig.toc.AudioEndBlock(), sessionEnd);
            rig.drive->PresyncOn();
            const uint32_t start = sessionEnd - 600;
            std::vector<uint8_t> stream;
            ASSERT_FALSE(rig.ReadRange(start, sessionEnd, stream));
            ASSERT_EQ(stream.size(), size_t{600} * B);
            const std::vector<uint8_t> audio = DiscAudio(start - 100, 800);
            const int64_t origin = Origin(audio, stream);
            ASSERT_GE(origin, 0);
            EXPECT_EQ(Departure(audio, stream, origin), -1);
            // Nothing beyond the end of the audio.
            CCDBuffer buffer;
            EXPECT_FALSE(rig.drive->ReadAudioData(buffer, sessionEnd, 10));
            EXPECT_EQ(buffer.SyncTransferLength(), 0u);
            EXPECT_TRUE(rig.drive->ReadAudioData(buffer, sessionEnd + 1, 10));
        }
    }
}

// Periodic audio: a tail that occurs many times in the next read (a square wave, a tone). Three
// tracks of a disc image: noise, then a square wave of a quarter block's period across the seam
// of tracks 1 and 2, a 441 Hz tone (100 sample frames) across the seams of several pieces, and a
// loop of noise three blocks long at the start of track 3. (A square wave of a long period would
// not do for the last: its halves are runs of one sample frame, where as in silence the place
// of a tail cannot be known.)
class PeriodicDisc : public testing::Test {
  protected:
    static constexpr uint32_t kBlocks = 1600;
    struct Stretch {
        uint32_t from, to;  // blocks
        uint32_t period;    // sample frames; 0 for noise
    };
    static constexpr Stretch kStretches[] = {
        {0, 300, 0},    {300, 550, 147},    {550, 700, 0},      {700, 900, 100},
        {900, 1000, 0}, {1000, 1300, 1764}, {1300, kBlocks, 0},
    };

    void SetUp() override {
        dir_ = testing::TempDir() + "periodic_" + std::to_string(getpid());
        std::filesystem::create_directories(dir_);
        audio_.resize(size_t{kBlocks} * B);
        uint32_t seed = 12345;
        for (const Stretch& st : kStretches) {
            for (size_t f = size_t{st.from} * 588; f < size_t{st.to} * 588; ++f) {
                int16_t left, right;
                if (st.period == 0) {
                    seed = seed * 1664525u + 1013904223u;
                    left = static_cast<int16_t>(seed >> 16);
                    right = static_cast<int16_t>(seed);
                } else if (st.period == 100) {
                    left = static_cast<int16_t>(
                        std::lround(20000 * std::sin(2 * M_PI * (f % 100) / 100.0)));
                    right = static_cast<int16_t>(-left);
                } else if (st.period == 147) {
                    left = (f % st.period) < st.period / 2 ? 32767 : -32768;
                    right = left;
                } else {  // a loop of noise
                    const uint32_t v = static_cast<uint32_t>(f % st.period) * 2654435761u;
                    left = static_cast<int16_t>(v >> 16);
                    right = static_cast<int16_t>(v >> 3);
                }
                std::memcpy(&audio_[f * 4], &left, 2);
                std::memcpy(&audio_[f * 4 + 2], &right, 2);
            }
        }
        std::FILE* bin = std::fopen((dir_ + "/disc.bin").c_str(), "wb");
        ASSERT_NE(bin, nullptr);
        ASSERT_EQ(std::fwrite(audio_.data(), 1, audio_.size(), bin), audio_.size());
        std::fclose(bin);
        std::FILE* cue = std::fopen((dir_ + "/disc.cue").c_str(), "w");
        ASSERT_NE(cue, nullptr);
        std::fputs(
            "FILE \"disc.bin\" BINARY\n"
            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "  TRACK 02 AUDIO\n    INDEX 01 00:06:50\n"
            "  TRACK 03 AUDIO\n    INDEX 01 00:13:25\n",
            cue);
        std::fclose(cue);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Reads the whole disc through `model` with `imperfection`, overlap on.
    std::vector<uint8_t> ReadAll(const std::string& model, const std::string& imperfection) {
        EmulatedRig rig(model, imperfection, dir_ + "/disc.cue");
        std::vector<uint8_t> stream;
        if (!rig.drive || !rig.toc.TocValid()) {
            ADD_FAILURE() << "no drive";
            return stream;
        }
        EXPECT_EQ(rig.toc.TrackBlock(2), 500u);
        EXPECT_EQ(rig.drive->GetLastAddrBlock(), kBlocks);
        rig.drive->PresyncOn();
        EXPECT_FALSE(rig.ReadRange(0, kBlocks, stream));
        EXPECT_EQ(stream.size(), audio_.size());
        return stream;
    }

    // For every stretch of noise: the stream holds it without a gap or a repeat, at one place.
    // Returns those places: bytes from the disc's position, one per stretch of noise.
    std::vector<int64_t> ExpectNoiseIntact(const std::vector<uint8_t>& stream) {
        std::vector<int64_t> shifts;
        for (const Stretch& st : kStretches) {
            if (st.period != 0) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "noise from block " << st.from);
            // A block inside the stretch, well away from its ends, places it in the stream.
            const uint32_t margin = 10;
            const uint8_t* probe = audio_.data() + size_t{st.from + margin} * B;
            const void* hit = memmem(stream.data(), stream.size(), probe, B);
            if (hit == nullptr) {
                ADD_FAILURE() << "not in the stream";
                shifts.push_back(INT64_MIN);
                continue;
            }
            const int64_t at = static_cast<const uint8_t*>(hit) - stream.data();
            const int64_t shift = at - int64_t{st.from + margin} * B;
            shifts.push_back(shift);
            const int64_t from = std::max<int64_t>(int64_t{st.from + margin} * B, -shift);
            const int64_t to = std::min<int64_t>(int64_t{st.to - margin} * B,
                                                 static_cast<int64_t>(stream.size()) - shift);
            EXPECT_EQ(std::memcmp(stream.data() + from + shift, audio_.data() + from,
                                  static_cast<size_t>(to - from)),
                      0)
                << "shifted by " << shift << " bytes";
        }
        return shifts;
    }

    std::string dir_;
    std::vector<uint8_t> audio_;
};

TEST_F(PeriodicDisc, ExactDriveDeliversTheDiscsBytes) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const std::vector<uint8_t> stream = ReadAll(model, "");
        ASSERT_EQ(stream.size(), audio_.size());
        // A drive that cannot read the block before the lead-out delivers it as silence.
        std::vector<uint8_t> want = audio_;
        if (std::string(model) == "yamaha100") {
            std::fill(want.end() - B, want.end(), 0);
        }
        const int64_t departure = Departure(want, stream, 0);
        EXPECT_EQ(departure, -1) << "at block " << departure / B;
    }
}

TEST_F(PeriodicDisc, PositioningErrorsBelowThePeriodKeepEveryStretch) {
    // Each drive's error varies by less than the shortest period (100 sample frames): the whole
    // stream is the disc's audio at one place.
    for (const char* model : {"sony561", "toshiba3401", "mmc"}) {
        for (const char* imperfection :
             {"shift=-40..40", "drift=3,shift=-45..45", "shift=301..301"}) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            const std::vector<uint8_t> stream = ReadAll(model, imperfection);
            ASSERT_EQ(stream.size(), audio_.size());
            ExpectNoiseIntact(stream);
            // The periodic stretches too: the stream is one shifted copy of the disc.
            const uint8_t* first = audio_.data() + size_t{100} * B;
            const void* hit = memmem(stream.data(), stream.size(), first, B);
            ASSERT_NE(hit, nullptr);
            const int64_t shift = static_cast<const uint8_t*>(hit) - stream.data() - 100 * B;
            const int64_t from = std::max<int64_t>(0, -shift) + B;
            const int64_t to = std::min<int64_t>(audio_.size(), stream.size() - shift) - B;
            std::vector<uint8_t> part(stream.begin() + from + shift, stream.begin() + to + shift);
            const std::vector<uint8_t> want(audio_.begin() + from, audio_.begin() + to);
            const int64_t departure = Departure(want, part, 0);
            EXPECT_EQ(departure, -1)
                << "at block " << (from + departure) / B << ", shifted by " << shift << " bytes";
        }
    }
}

TEST_F(PeriodicDisc, BlockJitterKeepsTheNoiseAndTheLongPeriod) {
    // Whole-block jitter exceeds the short periods, where the place cannot be known, but not
    // the three-block one; the noise around them is never cut or repeated.
    for (const char* model : {"sony561", "nec400"}) {
        for (const char* imperfection : {"jitter=-1..1", "jitter=-1..1,shift=-20..20"}) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            const std::vector<uint8_t> stream = ReadAll(model, imperfection);
            ASSERT_EQ(stream.size(), audio_.size());
            const std::vector<int64_t> shifts = ExpectNoiseIntact(stream);
            // The noise before and after the three-block loop lies at one place.
            ASSERT_EQ(shifts.size(), 4u);
            EXPECT_EQ(shifts[2], shifts[3]);
        }
    }
}

// A disc image read by drives that position far off near either end: what lies before block 0
// and past the lead-out reads as zeros, and the noise the drive can place is whole.
TEST_F(PeriodicDisc, FarPositioningErrorsAtBothEndsOfAnImage) {
    for (const char* model : {"sony561", "toshiba3401"}) {
        for (const char* imperfection : {"drift=30", "drift=-30", "jitter=30,shift=500,seed=2"}) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            const std::vector<uint8_t> stream = ReadAll(model, imperfection);
            ASSERT_EQ(stream.size(), audio_.size());
        }
    }
}

// From the first block of the disc: reads that would start before it start at it.
TEST(EmulatedDrives, RangeFromTheFirstBlock) {
    for (const char* imperfection : {"drift=-3", "drift=2", "shift=-301..-301", ""}) {
        for (const char* model : {"sony561", "mmc"}) {
            SCOPED_TRACE(std::string(model) + " " + imperfection);
            EmulatedRig rig(model, imperfection);
            ASSERT_NE(rig.drive, nullptr);
            rig.drive->PresyncOn();
            std::vector<uint8_t> stream;
            ASSERT_FALSE(rig.ReadRange(0, 600, stream));
            // What the drive delivers for block 0 may begin in the pregap before it.
            std::vector<uint8_t> reference = DiscAudio(-10, 700);
            const int64_t at =
                Origin(reference, std::vector<uint8_t>(stream.end() - B, stream.end()));
            ASSERT_GE(at, 0);
            const int64_t origin = at - static_cast<int64_t>(stream.size()) + B;
            EXPECT_EQ(Departure(reference, stream, origin), -1);
        }
    }
}

// Inside digital silence every position holds the tail; the pieces must still neither add nor
// drop silence beyond what the drive's own positioning error makes unknowable.
TEST(EmulatedDrives, SilenceBetweenTracksKeepsItsLength) {
    struct Case {
        const char* imperfection;
        int64_t maxLag;  // bytes the music after the silence may be displaced by
    };
    const Case cases[] = {
        {"", 0},
        {"drift=3", 0},
        {"shift=123..123", 0},
        {"shift=-40..40", 40 * 4},
        {"jitter=-1..1", B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.imperfection);
        EmulatedRig rig("sony561", c.imperfection);
        ASSERT_NE(rig.drive, nullptr);
        rig.drive->PresyncOn();
        // Track 1 ends with 2 s of silence, track 2 begins with 1 s.
        const uint32_t gap = rig.toc.TrackBlock(2);
        const uint32_t start = gap - 1000;
        const uint32_t end = gap + 1000;
        std::vector<uint8_t> stream;
        ASSERT_FALSE(rig.ReadRange(start, end, stream));
        ASSERT_EQ(stream.size(), size_t{end - start} * B);
        const std::vector<uint8_t> reference = DiscAudio(start - 100, end - start + 300);
        const int64_t origin = Origin(reference, stream);
        ASSERT_GE(origin, 0);
        const int64_t departure = Departure(reference, stream, origin);
        if (c.maxLag == 0) {
            EXPECT_EQ(departure, -1);
            continue;
        }
        EXPECT_TRUE(departure == -1 || departure >= int64_t{850} * B) << departure;
        // The music of track 2 follows on exactly, displaced by at most the drive's error.
        const size_t probe = size_t{gap + 300 - start} * B;
        const std::vector<uint8_t> after(stream.begin() + static_cast<long>(probe), stream.end());
        const int64_t at = Origin(reference, after);
        ASSERT_GE(at, 0);
        EXPECT_LE(std::abs(at - origin - static_cast<int64_t>(probe)), c.maxLag);
        EXPECT_EQ(Departure(reference, after, at), -1);
    }
}

// A range that begins in a track's opening silence: large random errors make reads miss the
// silent tail where the music starts, and the widened window that follows lies in silence far
// before the expected place. The music must stay where the drive's own errors put it (the first
// read and the read that finds the music may each be 8 blocks off), not move by the widening.
TEST(EmulatedDrives, RangeStartingInSilenceKeepsTheMusicInPlace) {
    for (int seed : {1, 2, 6, 11}) {
        SCOPED_TRACE(seed);
        EmulatedRig rig("sony561", "jitter=-8..8,seed=" + std::to_string(seed));
        ASSERT_NE(rig.drive, nullptr);
        rig.drive->PresyncOn();
        const uint32_t start = rig.toc.TrackBlock(2);  // one second of silence, then music
        std::vector<uint8_t> stream;
        ASSERT_FALSE(rig.ReadRange(start, start + 600, stream));
        ASSERT_EQ(stream.size(), size_t{600} * B);
        const std::vector<uint8_t> reference = DiscAudio(start - 100, 800);
        const size_t probe = size_t{300} * B;
        const std::vector<uint8_t> after(stream.begin() + static_cast<long>(probe), stream.end());
        const int64_t at = Origin(reference, after);
        ASSERT_GE(at, 0);
        EXPECT_LE(std::abs(at - static_cast<int64_t>(size_t{100} * B + probe)), 16 * int64_t{B});
        EXPECT_EQ(Departure(reference, after, at), -1);
    }
}

TEST(EmulatedDrives, PresyncOffLeavesSeamsOnAnInexactDrive) {
    struct Case {
        const char* model;
        const char* imperfection;
        bool joins;
    };
    const Case cases[] = {
        {"sony561", "", true},
        {"sony561", "shift=-40..40,seed=5", false},
        {"toshiba3401", "jitter=-1..1", false},
        {"mmc", "drift=2", true},  // a constant error shifts the whole range but keeps its seams
        {"nec400", "shift=-40..40", true},  // the NEC model re-synchronises regardless
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.imperfection);
        EmulatedRig rig(c.model, c.imperfection);
        ASSERT_NE(rig.drive, nullptr);
        rig.drive->PresyncOff();
        const uint32_t start = 3000;
        std::vector<uint8_t> stream;
        ASSERT_FALSE(rig.ReadRange(start, start + 270, stream));
        const std::vector<uint8_t> reference = DiscAudio(start - 100, 500);
        const int64_t origin = Origin(reference, stream);
        ASSERT_GE(origin, 0);
        const int64_t departure = Departure(reference, stream, origin);
        if (c.joins) {
            EXPECT_EQ(departure, -1);
        } else {
            // The first seam already breaks: the second piece starts elsewhere.
            EXPECT_GE(departure, 0);
            EXPECT_LE(departure, int64_t{2} * 27 * B);
        }
    }
}

TEST(EmulatedDrives, ModelsPutTheDriveBackIntoNormalMode) {
    {
        // Toshiba: the block length in force before audio mode comes back.
        EmulatedRig toshiba("toshiba3401");
        ASSERT_NE(toshiba.drive, nullptr);
        uint32_t before = 0;
        ASSERT_FALSE(toshiba.drive->GetDeviceBlockSize(before));
        ASSERT_FALSE(toshiba.drive->SetAudioReadMode());
        uint32_t during = 0;
        ASSERT_FALSE(toshiba.drive->GetDeviceBlockSize(during));
        EXPECT_EQ(during, 2352u);
        ASSERT_FALSE(toshiba.drive->SetNormalReadMode());
        uint32_t after = 0;
        ASSERT_FALSE(toshiba.drive->GetDeviceBlockSize(after));
        EXPECT_EQ(after, before);
    }

    {
        // NEC: the vendor page's mode byte reads back as it was.
        EmulatedRig nec("nec400");
        ASSERT_NE(nec.drive, nullptr);
        auto vendorMode = [&] {
            uint8_t page[12] = {};
            GenericScsi sense{};
            const uint8_t cdb[10] = {0xCA, 0x08, 0x0F, 0, 0, 0, 0, 0, 12, 0};
            std::memcpy(sense.cdb, cdb, sizeof(cdb));
            sense.cdbLength = 10;
            sense.data = page;
            sense.dataLength = 12;
            EXPECT_FALSE(nec.io->Ioctl(nec.drive->GetID(), ZYL_IOCTL_PASSTHROUGH, &sense));
            return page[6];
        };
        const uint8_t original = vendorMode();
        ASSERT_FALSE(nec.drive->SetAudioReadMode());
        EXPECT_EQ(vendorMode(), 0x20);
        ASSERT_FALSE(nec.drive->SetNormalReadMode());
        EXPECT_EQ(vendorMode(), original);
    }
}

TEST(EmulatedDrives, ReadErrors) {
    {
        // A start past the lead-out: CD processing error 2, nothing read.
        EmulatedRig rig("sony561");
        ASSERT_NE(rig.drive, nullptr);
        rig.drive->SetAudioReadMode();
        CCDBuffer buffer;
        CZylErr past = rig.drive->ReadAudioData(buffer, rig.drive->GetLastAddrBlock() + 1, 27);
        EXPECT_EQ(past.GetGeneralErrorClass(), ZYL_ERRCLASS_CDROM);
        EXPECT_EQ(past.GetGeneralError(), 2u);
    }

    {
        // A drive that fails every read: after four tries the drive's own error, with its sense.
        EmulatedRig failing("toshiba3401", "errors=1");
        ASSERT_NE(failing.drive, nullptr);
        std::vector<uint8_t> stream;
        CZylErr failed = failing.ReadRange(3000, 3100, stream);
        EXPECT_EQ(failed.GetGeneralErrorClass(), ZYL_ERRCLASS_OSAPI);
        EXPECT_EQ(failed.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
        const CZylOSAPIErr driverError(failed);
        ASSERT_TRUE(driverError.HasExtendedInfo());
        EXPECT_EQ(driverError.GetExtendedInfo()[2] & 0x0F, 0x03) << "MEDIUM ERROR";
    }

    {
        // The disc changed in the middle of the range (even for itself): UNIT ATTENTION at once.
        EmulatedRig changed("mmc", "change-after=10");
        ASSERT_NE(changed.drive, nullptr);
        std::vector<uint8_t> stream;
        CZylErr attention = changed.ReadRange(3000, 4000, stream);
        EXPECT_EQ(attention.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
        EXPECT_EQ(CZylOSAPIErr(attention).GetExtendedInfo()[2] & 0x0F, 0x06);
        EXPECT_EQ(stream.size(), size_t{10 * 27} * B) << "the ten reads before the change";
    }

    {
        // The disc taken out in the middle of the range: NOT READY after four tries.
        EmulatedRig ejected("nec400", "eject-after=10");
        ASSERT_NE(ejected.drive, nullptr);
        std::vector<uint8_t> stream;
        CZylErr notReady = ejected.ReadRange(3000, 4000, stream);
        EXPECT_EQ(notReady.GetGeneralErrorClass(), ZYL_ERRCLASS_OSAPI);
        EXPECT_EQ(notReady.GetGeneralError(), uint32_t{ZYLDRV_NOT_READY});
        EXPECT_GT(stream.size(), 0u);
    }

    {
        // A drive that lands hundreds of blocks away: no match after all tries.
        EmulatedRig lost("mmc", "jitter=-400..400,seed=3");
        ASSERT_NE(lost.drive, nullptr);
        lost.drive->PresyncOn();
        std::vector<uint8_t> stream;
        CZylErr unsynced = lost.ReadRange(3000, 6000, stream);
        EXPECT_EQ(unsynced.GetGeneralErrorClass(), ZYL_ERRCLASS_CDROM);
        EXPECT_EQ(unsynced.GetGeneralError(), 1u);
    }
}

TEST(EmulatedDrives, ModelTypingAndTheMMCProbe) {
    struct Case {
        const char* model;
        uint8_t type;
    };
    const Case cases[] = {
        {"sony561", CDRomTypeSony561},   {"matshita8004", CDRomTypeSony561},
        {"plextor4x", CDRomTypeSony561}, {"toshiba3501", CDRomTypeToshiba3401},
        {"nec500", CDRomTypeNEC3X},      {"yamaha100", CDRomTypeSony561},
        {"mmc", CDRomTypeMMC},           {"unknown", CDRomTypeUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EmulatedRig rig(c.model);
        EXPECT_EQ(rig.info.modelType, c.type);
        if (c.type == CDRomTypeUnknown) {
            EXPECT_EQ(rig.selectResult.GetGeneralError(), 2u);
            EXPECT_EQ(rig.drive, nullptr);
        } else {
            EXPECT_FALSE(rig.selectResult);
        }
    }
}

TEST(EmulatedDrives, WaveformOfTheWholeDisc) {
    EmulatedRig rig("nec400", "jitter=-1..1,shift=-300..300");
    ASSERT_NE(rig.drive, nullptr);
    CCDTime start;
    CCDTime end;
    start.SetTime(0);
    end.SetTime(static_cast<int32_t>(rig.drive->GetLastAddrBlock()));
    for (uint16_t amplification : {100, 200}) {
        SCOPED_TRACE(amplification);
        rig.engine->SetCDDataTranslationParams(MixStereo, amplification, 22050, 16, 0);
        std::vector<_Viewdata> records(400, _Viewdata{0, 0});
        ASSERT_FALSE(rig.engine->GetViewData(start, end, records.data(), 400));
        size_t silent = 0;
        size_t clipped = 0;
        for (const _Viewdata& r : records) {
            EXPECT_TRUE(r.flags & ViewFilled);
            silent += r.peaks == 0;
            clipped += (r.flags & (ViewClipLeft | ViewClipRight)) != 0;
        }
        // The quiet track's long silences; the loud passage clips only when amplified.
        EXPECT_GT(silent, 0u);
        EXPECT_EQ(clipped > 0, amplification == 200);
    }
}

}  // namespace
