/*
 * Checks the arithmetic that maps blocks of a disc to columns of a waveform window, without
 * creating a window. scaleWidth is the width of the whole disc in columns and scrollOffset the
 * number of those columns left of the window, so a block's column is block * scaleWidth / lead-out
 * - scrollOffset. ZoomTo sets both from a range; VisibleRange and OnSelectionChanged use them to
 * tell which times are in view and whether a new selection calls for another zoom. The vertical
 * layout and the trace heights are static calculations that need no model state.
 */
#include "program/controls/WaveViewModel.h"

#include <gtest/gtest.h>

#include "tests/program/controls/ControlsFixture.h"

namespace {

using controls_test::Block;
using controls_test::BlockOf;
using Reaction = CWaveViewModel::Reaction;

TEST(WaveViewModel, ZoomToArithmetic) {
    const CCDToc disc = controls_test::ThreeTracks();  // lead-out 250000
    const CDToc rawShort = disc_test::MakeToc(1, {{0}}, 10000);
    const CCDToc shortDisc(&rawShort, nullptr);
    struct Case {
        const char* name;
        // A reference, so disc and shortDisc must outlive the table of cases.
        const CCDToc& toc;
        int32_t clientWidth;
        int32_t start, stop;
        uint32_t scale;
        int32_t scroll;
    };
    // The first case worked through: 250000 / 236 gives a scale of 1059, where the range covers
    // columns 211 to 635. A scroll of 173 moves it to 38 to 462, leaving 38 of the 500 visible
    // columns free on either side.
    const Case cases[] = {
        // f starts at 100000 / 450 = 222 and grows to 236 until the range fits 425 columns.
        {"a range in the middle", disc, 512, 50000, 150000, 1059, 173},
        // Fewer frames than visibleWidth - 50: one frame a column, the scale the lead-out.
        {"f = 1", disc, 512, 1000, 1300, 250000, 900},
        {"an empty range", disc, 512, 1000, 1000, 250000, 750},
        // From the disc's start the scroll offset is negative: compared unsigned it ends the
        // loop, and the offset is then raised to 0.
        {"from the start", disc, 512, 0, 1000, 83333, 0},
        // A window narrower than 75 columns: the offset plus the room is negative too.
        {"narrow window", disc, 72, 0, 1000, 2500, 0},
        // The whole disc never gets narrower than the window.
        {"the whole short disc", shortDisc, 512, 0, 10000, 500, 0},
        {"the whole disc", disc, 512, 0, 250000, 500, 0},
    };
    for (const Case& c : cases) {
        CWaveViewModel m(c.clientWidth);
        // ZoomTo returns whether anything changed. A new model already has the scale visibleWidth
        // and scroll 0, so the whole-disc cases rightly return false.
        EXPECT_TRUE(m.ZoomTo(c.toc, Block(c.start), Block(c.stop)) ||
                    (c.scale == m.visibleWidth && c.scroll == 0))
            << c.name;
        EXPECT_EQ(m.scaleWidth, c.scale) << c.name;
        EXPECT_EQ(m.scrollOffset, c.scroll) << c.name;
        // The same range again changes nothing.
        EXPECT_FALSE(m.ZoomTo(c.toc, Block(c.start), Block(c.stop))) << c.name;
    }
    CWaveViewModel m(512);
    EXPECT_FALSE(m.ZoomTo(CCDToc(), Block(0), Block(1000)));
    EXPECT_EQ(m.scaleWidth, 500u);
}

TEST(WaveViewModel, ZoomLeavesAMarginOnBothSides) {
    const CCDToc disc = controls_test::ThreeTracks();
    for (int32_t start : {3000, 20000, 99999, 180000}) {
        for (int32_t length : {1, 449, 450, 4000, 60000}) {
            const int32_t stop = std::min(start + length, 250000);
            CWaveViewModel m(612);  // 600 visible columns
            m.ZoomTo(disc, Block(start), Block(stop));
            const int32_t x1 = m.PixelOf(disc, Block(start));
            const int32_t x2 = m.PixelOf(disc, Block(stop));
            // 75 of the 600 columns are kept free. The one column of tolerance is for the two ends
            // being rounded to whole columns separately.
            EXPECT_LE(x2 - x1, 600 - 75 + 1) << start << "+" << length;
            // With start 3000 and length 60000, fitting 525 columns takes about 115 frames a
            // column, which puts the start in column 26. Even scroll 0 then leaves fewer than 36
            // columns before it.
            if (m.scrollOffset > 0) {  // else the range reaches into the first margin
                EXPECT_GE(x1, 36) << start << "+" << length;
            }
            EXPECT_LE(x2, 600 - 36) << start << "+" << length;
        }
    }
}

TEST(WaveViewModel, VisibleRangeStartsAtTheFirstAudioColumn) {
    const CCDToc toc = controls_test::DataFirst();  // audio from block 25000 = x 50
    CWaveViewModel m(512);
    ASSERT_EQ(m.FirstColumn(toc), std::optional<uint32_t>(50));
    // Block 7 is a marker value that neither expected result equals, so an output left unwritten
    // would show.
    CCDTime first = Block(7);
    CCDTime last = Block(7);
    ASSERT_TRUE(m.VisibleRange(toc, first, last));
    EXPECT_EQ(BlockOf(first), 25000);
    EXPECT_EQ(BlockOf(last), 250000);
    // The first audio column, 50, is now left of the window, so the audio in view starts at column
    // 0.
    m.scrollOffset = 80;
    EXPECT_EQ(m.FirstColumn(toc), std::optional<uint32_t>(0));
    // No table, or no audio column in sight: the times stay as they were.
    first = last = Block(7);
    EXPECT_FALSE(m.VisibleRange(CCDToc(), first, last));
    const CDToc rawData = disc_test::MakeToc(1, {{0, true}}, 1000);
    EXPECT_FALSE(m.VisibleRange(CCDToc(&rawData, nullptr), first, last));
    EXPECT_EQ(BlockOf(first), 7);
    EXPECT_EQ(BlockOf(last), 7);
}

TEST(WaveViewModel, SelectionChangeZoomsWhenOutOfSightOrRequested) {
    const CCDToc toc = controls_test::ThreeTracks();
    struct Case {
        const char* name;
        uint32_t scale;
        int32_t scroll;
        bool requested, dragging;
        int32_t start, stop;
        Reaction reaction;
        bool requestedAfter;
    };
    // At scale 500 a column holds 500 blocks, so block 40000 is column 80, left of scroll 100. At
    // scale 1000 it holds 250: block 125000 falls on column 500, which still counts as inside, and
    // 125250 on 501, which does not.
    const Case cases[] = {
        {"inside", 500, 0, false, false, 50000, 150000, Reaction::MoveMarkers, false},
        {"inside, zoom requested", 500, 0, true, false, 50000, 150000, Reaction::Zoom, false},
        {"start left of the window", 500, 100, false, false, 40000, 150000, Reaction::Zoom, false},
        {"stop at the right edge", 1000, 0, false, false, 50000, 125000, Reaction::MoveMarkers,
         false},
        {"stop past the right edge", 1000, 0, false, false, 50000, 125250, Reaction::Zoom, false},
        {"out keeps the request", 500, 100, true, false, 40000, 150000, Reaction::Zoom, true},
        {"out while dragging", 500, 100, false, true, 40000, 150000, Reaction::MoveMarkers, false},
    };
    for (const Case& c : cases) {
        CWaveViewModel m(512);
        m.scaleWidth = c.scale;
        m.scrollOffset = c.scroll;
        m.zoomRequested = c.requested;
        m.Set(CDiscMapModel::Dragging, c.dragging);
        EXPECT_EQ(m.OnSelectionChanged(toc, Block(c.start), Block(c.stop)), c.reaction) << c.name;
        // A request is used up by a selection that is in sight. One that is out of sight zooms
        // anyway and leaves the request for the next change.
        EXPECT_EQ(m.zoomRequested, c.requestedAfter) << c.name;
    }
    CWaveViewModel m(512);
    EXPECT_EQ(m.OnSelectionChanged(CCDToc(), Block(0), Block(1)), Reaction::Nothing);
}

TEST(WaveViewModel, LayoutAndTraceHeights) {
    // The text height 15 plus 1 gives the top. The centres lie a quarter and three quarters down
    // the 274 rows, 16 + 68 and 16 + 205, and half is 68 - 2.
    const auto stereo = CWaveViewModel::VerticalLayout(300, 15, true);
    EXPECT_EQ(stereo.top, 16);
    EXPECT_EQ(stereo.avail, 274);
    EXPECT_EQ(stereo.c1, 84);
    EXPECT_EQ(stereo.c2, 221);
    EXPECT_EQ(stereo.half, 66);
    // One trace is centred in all 275 rows: 16 + 137 = 153, with half 137 - 2.
    const auto mono = CWaveViewModel::VerticalLayout(301, 15, false);
    EXPECT_EQ(mono.c1, 153);
    EXPECT_EQ(mono.half, 135);

    // The left peak is in the upper 16 bits and the right one in the lower. Full scale is 32768,
    // which needs the unsigned shift because it sets the top bit.
    const _Viewdata record{(32768u << 16) | 10000u, ViewClipRight | ViewFilled};
    struct Case {
        CWaveViewModel::Trace trace;
        uint32_t v;
        bool clipped;
    };
    // The mix is the average, (32768 + 10000) / 2 = 21384, and counts as clipped although only the
    // right channel is.
    const Case cases[] = {
        {CWaveViewModel::Trace1, 32768, false},
        {CWaveViewModel::Trace2, 10000, true},
        {CWaveViewModel::TraceMix, 21384, true},
    };
    for (const Case& c : cases) {
        const auto value = CWaveViewModel::ValueOf(record, c.trace);
        EXPECT_EQ(value.v, c.v) << c.trace;
        EXPECT_EQ(value.clipped, c.clipped) << c.trace;
    }
    EXPECT_EQ(CWaveViewModel::Amplitude(32768, 66), 66);  // full scale reaches h exactly
    // The height is v * h / 32768 rounded down: 65.998 becomes 65, and 67.5 below becomes 67.
    EXPECT_EQ(CWaveViewModel::Amplitude(32767, 66), 65);
    EXPECT_EQ(CWaveViewModel::Amplitude(16384, 135), 67);
    EXPECT_EQ(CWaveViewModel::Amplitude(0, 135), 0);
}

}  // namespace
