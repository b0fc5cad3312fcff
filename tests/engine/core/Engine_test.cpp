// The engine's drive list and selection, its status, and the waveform data it computes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/KnownCDTypes.h"
#include "engine/drives/MMCCDRom.h"
#include "engine/drives/Sony561CDRom.h"
#include "tests/engine/drives/FakeCDInterface.h"

namespace {

constexpr uint32_t B = CD_BLOCK_BYTES;

// The yield callback of the tests runs whatever the test set.
std::function<void()> g_onYield;
void Yield() {
    if (g_onYield) {
        g_onYield();
    }
}

// A MODE SENSE(10) reply with the capabilities page; cdda sets "CD-DA commands supported".
std::vector<uint8_t> CapabilitiesPage(bool cdda) {
    std::vector<uint8_t> reply(8 + 20, 0);
    reply[8] = 0x2A;
    reply[9] = 18;
    reply[8 + 5] = cdda ? 0x01 : 0x00;
    return reply;
}

struct EngineRig {
    explicit EngineRig(uint32_t blocks = 2000) : io(fake::MakeDisc(blocks), 27) {
        io.drives = {{"SONY    CD-ROM CDU-561 1.8k", 0},
                     {"ACME    CD-ROM 9000     1.0", 1},
                     {"HL-DT-ST DVDRAM GH24NSD1 LG0", 2},
                     {"YAMAHA  CDR100          1.11", 3}};
        io.capabilities[1] = CapabilitiesPage(false);
        io.capabilities[2] = CapabilitiesPage(true);
        g_onYield = nullptr;
    }
    fake::FakeCDInterface io;
};

TEST(Engine, ListsDrivesWithTheirModelTypes) {
    EngineRig rig;
    CZylErr result;
    CEngine engine(result, Yield, &rig.io, nullptr, 0);
    ASSERT_FALSE(result);
    ASSERT_TRUE(engine.IsInitialised());
    std::vector<std::pair<uint32_t, uint8_t>> listed;
    CDriveInf info;
    for (int more = engine.GetFirstDrive(info); more; more = engine.GetNextDrive(info)) {
        listed.push_back({info.driveId, info.modelType});
    }
    const std::vector<std::pair<uint32_t, uint8_t>> expected = {
        {0, CDRomTypeSony561}, {1, CDRomTypeUnknown}, {2, CDRomTypeMMC}, {3, CDRomTypeSony561}};
    EXPECT_EQ(listed, expected);
    // Only the drives that matched no row were probed, each opened for the probe and closed.
    EXPECT_EQ(rig.io.opened, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(rig.io.closed, (std::vector<uint32_t>{1, 2}));

    // A table of the program's own: the later of two matching rows decides.
    const KnownCDTypes rows[] = {{"SONY    ", 8, CDRomTypeToshiba3401, 0},
                                 {"SONY    CD-ROM", 14, CDRomTypeNEC3X, 0}};
    CZylErr second;
    CEngine own(second, Yield, &rig.io, rows, 2);
    ASSERT_TRUE(own.GetFirstDrive(info));
    EXPECT_EQ(info.modelType, CDRomTypeNEC3X);
}

TEST(Engine, FailedInterfaceOrNoDrivesLeaveItUninitialised) {
    EngineRig rig;
    CZylErr failed = CZylOSAPIErr(0, ZYLDRV_NO_ASPI);
    CEngine engine(failed, Yield, &rig.io, nullptr, 0);
    EXPECT_FALSE(engine.IsInitialised());
    EXPECT_TRUE(rig.io.opened.empty());

    rig.io.drives.clear();
    CZylErr result;
    CEngine empty(result, Yield, &rig.io, nullptr, 0);
    EXPECT_EQ(result.GetGeneralError(), uint32_t{ZYLDRV_NO_DRIVES});
    EXPECT_FALSE(empty.IsInitialised());
}

TEST(Engine, SetCurrentDrive) {
    EngineRig rig;
    CZylErr result;
    CEngine engine(result, Yield, &rig.io, nullptr, 0);
    rig.io.opened.clear();

    CCDRom* drive = nullptr;
    ASSERT_FALSE(engine.SetCurrentDrive(0, drive));
    ASSERT_NE(drive, nullptr);
    EXPECT_NE(dynamic_cast<CSony561CDRom*>(drive), nullptr);
    EXPECT_EQ(drive->GetLastBlockSynFlag(), 0);

    // The same ID again: nothing new, out not written.
    CCDRom* again = reinterpret_cast<CCDRom*>(0x1);
    EXPECT_FALSE(engine.SetCurrentDrive(0, again));
    EXPECT_EQ(again, reinterpret_cast<CCDRom*>(0x1));
    EXPECT_EQ(rig.io.opened.size(), 1u);

    // An ID enumeration did not list: engine error 1, the current drive stays.
    CZylErr bad = engine.SetCurrentDrive(9, again);
    EXPECT_EQ(bad.GetGeneralErrorClass(), ZYL_ERRCLASS_ENGINE);
    EXPECT_EQ(bad.GetGeneralError(), 1u);
    EXPECT_EQ(engine.GetCurrentDrive(), drive);

    // A drive of no known model: engine error 2 and no current drive.
    CZylErr unknown = engine.SetCurrentDrive(1, again);
    EXPECT_EQ(unknown.GetGeneralErrorClass(), ZYL_ERRCLASS_ENGINE);
    EXPECT_EQ(unknown.GetGeneralError(), 2u);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(engine.GetCurrentDrive(), nullptr);
    EXPECT_EQ(rig.io.closed.back(), 0u);

    ASSERT_FALSE(engine.SetCurrentDrive(2, drive));
    EXPECT_NE(dynamic_cast<CMMCCDRom*>(drive), nullptr);
    ASSERT_FALSE(engine.SetCurrentDrive(3, drive));
    EXPECT_EQ(drive->GetLastBlockSynFlag(), 1);
}

TEST(Engine, StatusAndTranslationSettings) {
    EngineRig rig;
    CZylErr result;
    CEngine engine(result, Yield, &rig.io, nullptr, 0);
    engine.Pause();
    engine.Resume();
    EXPECT_EQ(engine.GetEngineStatus(), 0);
    engine.Pause();
    engine.Stop();
    EXPECT_EQ(engine.GetEngineStatus(), 3);

    MixType mix;
    uint16_t amplification;
    uint32_t rate;
    uint16_t size;
    uint8_t trim;
    engine.GetCDDataTranslationParams(mix, amplification, rate, size, trim);
    EXPECT_EQ(mix, MixStereo);
    EXPECT_EQ(amplification, 100);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(size, 16);
    EXPECT_EQ(trim, 0);
    for (uint32_t m = 0; m <= 8; ++m) {
        engine.SetCDDataTranslationParams(static_cast<MixType>(m), 150, 22050, 8, 1);
        EXPECT_EQ(engine.IsStereo(), (m == 2 || m == 5 || m == 6) ? 0 : 1) << m;
    }
    engine.GetCDDataTranslationParams(mix, amplification, rate, size, trim);
    EXPECT_EQ(amplification, 150);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(trim, 1);
}

// Writes one sample value for every frame of a block.
void FillBlock(std::vector<uint8_t>& disc, uint32_t block, int16_t left, int16_t right) {
    for (uint32_t f = 0; f < 588; ++f) {
        uint8_t* p = &disc[size_t{block} * B + f * 4];
        p[0] = static_cast<uint8_t>(left);
        p[1] = static_cast<uint8_t>(left >> 8);
        p[2] = static_cast<uint8_t>(right);
        p[3] = static_cast<uint8_t>(right >> 8);
    }
}

struct ViewRig : EngineRig {
    explicit ViewRig(uint32_t blocks) : EngineRig(blocks), engine(result, Yield, &io, nullptr, 0) {
        engine.SetCurrentDrive(0, drive);
        CCDToc toc;
        drive->GetCDToc(toc);
        drive->PresyncOn();
    }
    CZylErr View(uint32_t from, uint32_t to, std::vector<_Viewdata>& records) {
        CCDTime start;
        CCDTime end;
        start.SetTime(static_cast<int32_t>(from));
        end.SetTime(static_cast<int32_t>(to));
        return engine.GetViewData(start, end, records.data(),
                                  static_cast<uint32_t>(records.size()));
    }
    CZylErr result;
    CEngine engine;
    CCDRom* drive = nullptr;
};

// Each block's samples are its number + 1, so a point's peak names the last block it covers.
TEST(ViewData, PointsSpreadTheBlocksEvenly) {
    struct Case {
        uint32_t end;
        std::vector<uint32_t> firstLastBlocks;  // last block + 1 of the first points
        uint32_t lastPointEnd;
    };
    const Case cases[] = {
        {1000, {10, 20, 30, 40, 50}, 1000},
        // Remainder 50: the first three points have 10 blocks, then 11 and 10 alternate; the
        // last point takes what is left.
        {1050, {10, 20, 30, 41, 51, 62, 72}, 1050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        ViewRig rig(1100);
        for (uint32_t b = 0; b < 1100; ++b) {
            FillBlock(rig.io.disc, b, static_cast<int16_t>(b + 1),
                      static_cast<int16_t>(-(int)b - 1));
        }
        std::vector<_Viewdata> records(100, _Viewdata{0, 0});
        ASSERT_FALSE(rig.View(0, c.end, records));
        for (size_t i = 0; i < c.firstLastBlocks.size(); ++i) {
            EXPECT_EQ(records[i].peaks, c.firstLastBlocks[i] << 16 | c.firstLastBlocks[i]) << i;
        }
        EXPECT_EQ(records[99].peaks, c.lastPointEnd << 16 | c.lastPointEnd);
        for (const _Viewdata& r : records) {
            EXPECT_EQ(r.flags, uint32_t{ViewFilled});
        }
    }
}

// Whatever the span and the number of points, every point is filled and the points cover the
// span's blocks in order, each q or q + 1 of them (the last one may take a few more).
TEST(ViewData, EveryPointIsFilledForEverySpan) {
    ViewRig rig(2000);
    for (uint32_t b = 0; b < 2000; ++b) {
        FillBlock(rig.io.disc, b, static_cast<int16_t>(b + 1), static_cast<int16_t>(b + 1));
    }
    for (uint32_t count : {1u, 7u, 100u, 600u}) {
        for (uint32_t span : {count, count + 1, 2 * count - 1, 2 * count, 2 * count + 1,
                              3 * count - 1, 3 * count + count / 2}) {
            if (span > 1990) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << span << " blocks over " << count << " points");
            std::vector<_Viewdata> records(count, _Viewdata{0, 0});
            ASSERT_FALSE(rig.View(0, span, records));
            const uint32_t q = span / count;
            uint32_t covered = 0;  // blocks up to the previous point
            for (uint32_t i = 0; i < count; ++i) {
                ASSERT_EQ(records[i].flags, uint32_t{ViewFilled}) << "point " << i;
                // The peak of a point is the number of its last block + 1.
                const uint32_t end = records[i].peaks & 0xFFFF;
                const uint32_t blocks = end - covered;
                if (i + 1 < count) {
                    ASSERT_TRUE(blocks == q || blocks == q + 1) << "point " << i << ": " << blocks;
                } else {
                    EXPECT_GE(blocks, q);
                    EXPECT_EQ(end, span);
                }
                covered = end;
            }
        }
    }
}

TEST(ViewData, PeaksAveragingAndClipping) {
    struct Case {
        uint16_t amplification;
        uint32_t rate;
        int16_t left[2];  // alternate frames
        int16_t right[2];
        uint32_t peaks;
        uint32_t flags;
    };
    const Case cases[] = {
        {100, 44100, {-32768, -32768}, {5, -7}, 32768u << 16 | 7, ViewFilled},
        {200,
         44100,
         {20000, -20000},
         {-20000, 100},
         32767u << 16 | 32767,
         ViewFilled | ViewClipLeft | ViewClipRight},
        {150, 44100, {100, 100}, {30000, 0}, 150u << 16 | 32767, ViewFilled | ViewClipRight},
        // Averaged pairs of absolute values: (100 + 300) / 2.
        {100, 22050, {100, -300}, {0, 1}, 200u << 16 | 0, ViewFilled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amplification << "% at " << c.rate);
        ViewRig rig(200);
        for (uint32_t b = 0; b < 200; ++b) {
            for (uint32_t f = 0; f < 588; ++f) {
                uint8_t* p = &rig.io.disc[size_t{b} * B + f * 4];
                const int16_t l = c.left[f % 2];
                const int16_t r = c.right[f % 2];
                p[0] = static_cast<uint8_t>(l);
                p[1] = static_cast<uint8_t>(l >> 8);
                p[2] = static_cast<uint8_t>(r);
                p[3] = static_cast<uint8_t>(r >> 8);
            }
        }
        rig.engine.SetCDDataTranslationParams(MixMono, c.amplification, c.rate, 8, 1);
        std::vector<_Viewdata> records(4, _Viewdata{0, 0});
        ASSERT_FALSE(rig.View(100, 140, records));
        for (const _Viewdata& r : records) {
            EXPECT_EQ(r.peaks, c.peaks);
            EXPECT_EQ(r.flags, c.flags);
        }
    }
}

TEST(ViewData, RangeErrorsAndReadErrors) {
    ViewRig rig(1000);
    std::vector<_Viewdata> records(100, _Viewdata{0, 0});
    CZylErr tooShort = rig.View(0, 98, records);
    EXPECT_EQ(tooShort.GetGeneralErrorClass(), ZYL_ERRCLASS_ENGINE);
    EXPECT_EQ(tooShort.GetGeneralError(), 4u);
    EXPECT_TRUE(rig.io.reads.empty());
    EXPECT_TRUE(rig.View(0, 99, records)) << "fewer blocks than points";
    EXPECT_FALSE(rig.View(0, 100, records)) << "one block per point is enough";
    EXPECT_EQ(records[99].flags, uint32_t{ViewFilled});

    // A failing read ends the view with its error; points already done keep their values.
    records.assign(10, _Viewdata{0, 0});
    rig.io.reads.clear();
    rig.io.readErrors = {0,
                         0,
                         ZYLDRV_CHECK_CONDITION,
                         ZYLDRV_CHECK_CONDITION,
                         ZYLDRV_CHECK_CONDITION,
                         ZYLDRV_CHECK_CONDITION};
    CZylErr failed = rig.View(0, 200, records);
    EXPECT_EQ(failed.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
    EXPECT_EQ(records[0].flags, uint32_t{ViewFilled});
    EXPECT_EQ(records[9].flags, 0u);

    // A range past the lead-out is cut to it.
    records.assign(10, _Viewdata{0, 0});
    rig.io.readErrors.clear();
    EXPECT_FALSE(rig.View(900, 1100, records));
    EXPECT_EQ(records[4].flags, uint32_t{ViewFilled});
    EXPECT_EQ(records[5].flags, 0u);
}

TEST(ViewData, PauseAndStopBetweenPieces) {
    ViewRig rig(2000);
    std::vector<_Viewdata> records(100, _Viewdata{0, 0});

    // Paused at the first yield for a while, then resumed: the view completes, reading each
    // piece once.
    int yields = 0;
    g_onYield = [&] {
        yields++;
        if (yields == 1) {
            rig.engine.Pause();
        } else if (yields == 200) {
            rig.engine.Resume();
        }
    };
    ASSERT_FALSE(rig.View(0, 1000, records));
    EXPECT_EQ(records[99].flags, uint32_t{ViewFilled});
    const size_t reads = rig.io.reads.size();

    // Stopped after the first piece: later points stay unfilled, the result is success.
    records.assign(100, _Viewdata{0, 0});
    rig.io.reads.clear();
    g_onYield = [&] {
        if (rig.io.reads.size() == 1) {
            rig.engine.Stop();
        }
    };
    EXPECT_FALSE(rig.View(0, 1000, records));
    EXPECT_EQ(rig.io.reads.size(), 1u);
    EXPECT_EQ(records[0].flags, uint32_t{ViewFilled});
    EXPECT_EQ(records[99].flags, 0u);
    EXPECT_GT(reads, 30u);

    // Stopped while paused: the stop wins. (Should the view keep waiting, the test resumes it
    // after many yields, so that a fault fails rather than hangs.)
    records.assign(100, _Viewdata{0, 0});
    rig.io.reads.clear();
    yields = 0;
    bool hung = false;
    g_onYield = [&] {
        yields++;
        if (rig.io.reads.size() == 1 && yields < 1000) {
            rig.engine.Pause();
            rig.engine.Stop();
        } else if (yields == 1000) {
            hung = true;
            rig.engine.Resume();
        }
    };
    EXPECT_FALSE(rig.View(0, 1000, records));
    EXPECT_FALSE(hung);
    EXPECT_EQ(rig.io.reads.size(), 1u);
    g_onYield = nullptr;
}

TEST(ViewData, ProgressIsTheStartOfThePieceBeingRead) {
    ViewRig rig(2000);
    std::vector<_Viewdata> records(50, _Viewdata{0, 0});
    std::vector<int32_t> seen;
    g_onYield = [&] {
        CCDTime position;
        rig.engine.GetCopyProgress(position);
        int32_t block = 0;
        position.GetTime(block);
        if (seen.empty() || seen.back() != block) {
            seen.push_back(block);
        }
    };
    ASSERT_FALSE(rig.View(500, 1500, records));
    g_onYield = nullptr;
    // One position a piece: where its read started, rising through the range.
    ASSERT_EQ(seen.size(), rig.io.reads.size());
    EXPECT_EQ(seen.front(), 500);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.back(), 1500);
    EXPECT_EQ(rig.io.reads.back().start + 3, static_cast<uint32_t>(seen.back()));
}

}  // namespace
