// The waveform view under drive faults, and stopped or paused at every step: it ends with the
// right error, the columns it filled are right, and the drive and engine go on working.
#include <gtest/gtest.h>

#include <vector>

#include "tests/robustness/DriveFaults.h"
#include "tests/robustness/EmulatedRig.h"

namespace {

using robust::Afterwards;
using robust::DriveFault;
using robust::Rig;

// 480 blocks divide evenly over 24 columns, 20 blocks to a column.
constexpr uint32_t kColumns = 24;
constexpr uint32_t kBlocks = 480;

// Each record starts with zero flags, so a column the engine never reached can be told from a
// filled one. err is overwritten on every call.
std::vector<_Viewdata> View(Rig& rig, CZylErr& err) {
    std::vector<_Viewdata> records(kColumns, _Viewdata{0, 0});
    CCDTime start, end;
    rig.Range(30, kBlocks, start, end);
    err = rig.engine->GetViewData(start, end, records.data(), kColumns);
    return records;
}

// Built once, by the first caller, and kept for the whole process. A failed expectation inside the
// lambda is therefore reported only in the test that happened to call first.
const std::vector<_Viewdata>& Reference() {
    static const std::vector<_Viewdata> reference = [] {
        Rig rig("");
        CZylErr err;
        std::vector<_Viewdata> r = View(rig, err);
        EXPECT_FALSE(err);
        return r;
    }();
    return reference;
}

// Filled columns equal the reference's and come first; the others are untouched.
size_t ExpectFilledPrefix(const std::vector<_Viewdata>& got, bool complete) {
    const std::vector<_Viewdata>& ref = Reference();
    size_t filled = 0;
    // Both vectors come from View and have kColumns entries, so ref can be indexed by got's
    // positions. If columns 0 to 4 and 6 were filled, the count stops at 5 and column 6 then fails
    // the zero-flags check below.
    while (filled < got.size() && (got[filled].flags & ViewFilled)) {
        EXPECT_EQ(got[filled].peaks, ref[filled].peaks) << "column " << filled;
        EXPECT_EQ(got[filled].flags, ref[filled].flags) << "column " << filled;
        ++filled;
    }
    for (size_t i = filled; i < got.size(); ++i) {
        EXPECT_EQ(got[i].flags, 0u) << "column " << i << " after an unfilled one";
    }
    if (complete) {
        EXPECT_EQ(filled, got.size());
    }
    return filled;
}

class ViewUnderFault : public testing::TestWithParam<DriveFault> {};

TEST_P(ViewUnderFault, EndsRightAndKeepsWorking) {
    const DriveFault& f = GetParam();
    if (f.openDefect) {
        GTEST_SKIP() << "open defect: " << f.openDefect;
    }
    // An incomplete reference would make the comparisons meaningless, so the test ends here if its
    // last column is unfilled.
    ASSERT_EQ(Reference().back().flags & ViewFilled, uint32_t{ViewFilled});
    Rig rig(f.settings);
    ASSERT_TRUE(rig.Ready());
    CZylErr err;
    std::vector<_Viewdata> got = View(rig, err);
    // A code of 0 marks a fault the view must get over, and orSucceeds one where either outcome is
    // accepted. In both cases a view without an error must be complete.
    if (f.code == 0 || (f.orSucceeds && !err)) {
        EXPECT_FALSE(err) << "error class " << err.GetGeneralErrorClass() << " code "
                          << err.GetGeneralError();
        ExpectFilledPrefix(got, true);
        return;
    }
    EXPECT_EQ(err.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_OSAPI});
    EXPECT_EQ(err.GetGeneralError(), f.code);
    // A negative senseKey means the fault has no sense data to compare.
    if (f.senseKey >= 0) {
        EXPECT_EQ(robust::SenseKey(err), f.senseKey);
        EXPECT_EQ(robust::SenseCode(err), f.senseCode);
    }
    ExpectFilledPrefix(got, false);

    uint32_t status = 0;
    switch (f.afterwards) {
        case Afterwards::NoDisc:
            rig.Drive().GetCDStatus(status);
            EXPECT_EQ(status & 1, 1u) << "no disc, yet the status does not say so";
            // With no disc in the drive, a second view has to fail with the same code as the
            // first.
            got = View(rig, err);
            EXPECT_EQ(err.GetGeneralError(), f.code);
            break;
        case Afterwards::NewDisc: {
            rig.Drive().GetCDStatus(status);
            // The range below comes from this freshly read TOC, since rig.toc still describes the
            // old disc. If the first audio track starts at block 1000, the view covers 1000 to
            // 1480.
            CCDToc toc;
            ASSERT_FALSE(rig.Drive().GetCDToc(toc));
            EXPECT_NE(toc.NumDataTracks(), rig.toc.NumDataTracks()) << "not the new disc";
            std::vector<_Viewdata> records(kColumns, _Viewdata{0, 0});
            CCDTime start, end;
            start.SetTime(0);
            end.SetTime(static_cast<int32_t>(kBlocks));
            int32_t audio = 0;
            toc.TrackTime(toc.FirstAudioTrack())->GetTime(audio);
            start.SetTime(audio);
            end.SetTime(audio + static_cast<int32_t>(kBlocks));
            EXPECT_FALSE(rig.engine->GetViewData(start, end, records.data(), kColumns));
            // Only the fill flag is checked: Reference() was taken from another disc, so its peaks
            // do not apply.
            EXPECT_EQ(records.back().flags & ViewFilled, uint32_t{ViewFilled});
            break;
        }
        case Afterwards::SameDisc:
            EXPECT_FALSE(rig.Drive().GetCDStatus(status));
            EXPECT_EQ(status & 1, 0u);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ViewUnderFault, testing::ValuesIn(robust::DriveFaults()),
                         [](const testing::TestParamInfo<DriveFault>& info) {
                             // The test framework accepts only unique, non-empty names of letters,
                             // digits and underscores here.
                             return std::string(info.param.name);
                         });

// Stop or pause at every piece: a stopped view keeps the columns it finished, a paused and
// resumed one is the same as an undisturbed one.
TEST(ViewInterrupted, StopAndPauseAtEveryPiece) {
    // Must come before g_onYield is set, or the reference could be built while a hook is counting
    // or interrupting.
    Reference();
    Rig rig("");
    ASSERT_TRUE(rig.Ready());
    CZylErr err;
    robust::PieceCounter counter(*rig.engine);
    int pieces = 0;
    // Each yield stores the count so far, so after an undisturbed view pieces holds the count at
    // its last yield.
    robust::g_onYield = [&] { pieces = counter.Moves(); };
    View(rig, err);
    ASSERT_GT(pieces, 3);
    for (int piece = 0; piece <= pieces; ++piece) {
        SCOPED_TRACE("piece " + std::to_string(piece));
        robust::g_onYield = robust::InterruptAt(*rig.engine, piece, false);
        std::vector<_Viewdata> got = View(rig, err);
        EXPECT_FALSE(err);
        size_t filled = ExpectFilledPrefix(got, false);
        // With 10 pieces, a stop at 0 to 8 must leave columns unfilled; at 9 or 10 the view may
        // already be complete.
        if (piece + 1 < pieces) {
            EXPECT_LT(filled, got.size()) << "the view did not stop";
        }

        robust::g_onYield = robust::InterruptAt(*rig.engine, piece, true);
        got = View(rig, err);
        EXPECT_FALSE(err);
        ExpectFilledPrefix(got, true);
        // Later pieces would probably repeat the same failure, so the first one ends the loop.
        if (HasFailure())
            break;
    }
}

}  // namespace
