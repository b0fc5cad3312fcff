// The drive models over emulated drives, through the real driver module and device interface:
// whatever the drive's positioning errors, re-synchronised pieces join into exactly the disc's
// audio, compared with the emulator's own disc source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
