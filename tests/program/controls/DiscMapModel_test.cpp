/*
 * Checks the arithmetic behind a disc map as plain numbers, without opening a window: blocks to
 * columns and back, hit tests, drag limits, commits, repaint spans, ticks and track boundaries.
 * The tests write marker columns, scroll offset and outline straight into the model's public
 * fields, call one method and compare what comes back. Columns are logical: with no scrolling, 0
 * is the start of the disc and negative values lie in the left margin. On the three-track disc an
 * expected block is the column times 500, rounded down when going the other way. Spans are half
 * open, so {94, 101} ends with column 100.
 */
#include "program/controls/DiscMapModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "program/controls/DisplayOwner.h"
#include "tests/program/controls/ControlsFixture.h"

namespace {

using controls_test::Block;
using controls_test::BlockOf;
using Marker = CDiscMapModel::Marker;
using Span = CDiscMapModel::Span;

// A map 512 columns wide: 500 visible columns over the three-track disc, 500 blocks a column.
CDiscMapModel MapWithMarkers(int32_t startX, int32_t stopX) {
    CDiscMapModel m(512);
    // These stand for the columns where the markers were last drawn. Hits, drag limits, commits
    // and marker repaints are all measured against them, not against a position in blocks.
    m.startX = startX;
    m.stopX = stopX;
    return m;
}

TEST(DiscMapModel, CreationAndMapping) {
    const CCDToc toc = controls_test::ThreeTracks();
    CDiscMapModel m(512);
    EXPECT_EQ(m.visibleWidth, 500u);
    EXPECT_EQ(m.scaleWidth, 500u);
    EXPECT_EQ(m.playX, CDiscMapModel::NoPlay);
    EXPECT_EQ(m.mapFlags, uint32_t{CDiscMapModel::Enabled});
    EXPECT_EQ(m.PixelOf(toc, Block(100000)), 200);
    // 100499 / 500 is 200.998 and rounds down, so 500 blocks share column 200. The way back gives
    // the first of them, and a round trip can lose up to 499 blocks.
    EXPECT_EQ(m.PixelOf(toc, Block(100499)), 200);
    EXPECT_EQ(BlockOf(m.TimeOf(toc, 200)), 100000);
    // Scrolling is subtracted on the way to a column, 200 - 150 = 50, and added again on the way
    // back.
    m.scrollOffset = 150;
    EXPECT_EQ(m.PixelOf(toc, Block(100000)), 50);
    EXPECT_EQ(BlockOf(m.TimeOf(toc, 50)), 100000);
    // Left of the disc: a time before the program area, down to 00:00:00 at most.
    m.scrollOffset = 0;
    // Two columns left would be block -1000, but block 0 is already 00:02:00, so only 150 blocks
    // are left before the time reaches zero.
    EXPECT_EQ(BlockOf(m.TimeOf(toc, -2)), -150);
    const CDToc small = disc_test::MakeToc(1, {{0}}, 5000);  // 10 blocks a column
    // 2 * 10 blocks stays within those 150, so this result is not cut off.
    EXPECT_EQ(BlockOf(m.TimeOf(CCDToc(&small, nullptr), -2)), -20);
}

TEST(DiscMapModel, HitTestTolerancesAndStartWins) {
    // The client height. The flag band is its last six rows, H - 6 to H - 1; above it only the
    // marker's own column counts as a hit.
    const int H = 40;
    struct Case {
        const char* name;
        int32_t startX, stopX, x, y;
        Marker marker;
        // Pointer column minus marker column, with its sign: a hit at 95 on the marker at 100
        // gives -5. It is 0 when nothing is hit.
        int32_t grab;
    };
    // The start flag can be grabbed up to 5 columns to the left, the stop flag up to 4 to the
    // right. As the flags point away from each other, two markers in one column can still be told
    // apart in the band: left of it is Start, right of it is Stop, and the column itself goes to
    // Start.
    const Case cases[] = {
        {"start column above the band", 100, 300, 100, 10, Marker::Start, 0},
        {"left of start above the band", 100, 300, 99, 10, Marker::None, 0},
        {"start flag, far left", 100, 300, 95, H - 1, Marker::Start, -5},
        {"left of the start flag", 100, 300, 94, H - 1, Marker::None, 0},
        {"start flag, band top row", 100, 300, 97, H - 6, Marker::Start, -3},
        {"above the band", 100, 300, 97, H - 7, Marker::None, 0},
        {"below the client area", 100, 300, 97, H, Marker::None, 0},
        {"stop column", 100, 300, 300, 5, Marker::Stop, 0},
        {"stop flag, far right", 100, 300, 304, H - 2, Marker::Stop, 4},
        {"right of the stop flag", 100, 300, 305, H - 2, Marker::None, 0},
        {"right of stop above the band", 100, 300, 301, 5, Marker::None, 0},
        // Both markers at one column.
        {"common column above the band", 200, 200, 200, 5, Marker::Start, 0},
        {"common column in the band", 200, 200, 200, H - 3, Marker::Start, 0},
        {"left of it in the band", 200, 200, 198, H - 3, Marker::Start, -2},
        {"right of it in the band", 200, 200, 201, H - 3, Marker::Stop, 1},
        {"markers never drawn", CDiscMapModel::NoX, CDiscMapModel::NoX, 0, H - 3, Marker::None, 0},
    };
    for (const Case& c : cases) {
        const CDiscMapModel m = MapWithMarkers(c.startX, c.stopX);
        const CDiscMapModel::Hit hit = m.HitTest(c.x, c.y, H);
        EXPECT_EQ(hit.marker, c.marker) << c.name;
        EXPECT_EQ(hit.grabOffset, c.grab) << c.name;
    }
}

TEST(DiscMapModel, ClampKeepsMarkersApartAndOnTheStrip) {
    struct Case {
        Marker marker;
        int32_t x, expected;
    };
    // Start is held between -2 and the stop marker, Stop between the start marker and 501. The
    // markers may meet in one column but not cross: Start at 301 becomes 300, Stop at 99 becomes
    // 100.
    const Case cases[] = {
        {Marker::Start, 150, 150}, {Marker::Start, 301, 300}, {Marker::Start, -2, -2},
        {Marker::Start, -3, -2},   {Marker::Stop, 250, 250},  {Marker::Stop, 99, 100},
        {Marker::Stop, 501, 501},  {Marker::Stop, 502, 501},
    };
    const CDiscMapModel m = MapWithMarkers(100, 300);
    for (const Case& c : cases) {
        EXPECT_EQ(m.Clamp(c.marker, c.x), c.expected) << static_cast<int>(c.marker) << " " << c.x;
    }
}

TEST(DiscMapModel, OutlineInvertsOldThenNewAndReportsMoves) {
    CDiscMapModel m(512);
    std::vector<int32_t> inverted;
    auto invert = [&inverted](int32_t x) { inverted.push_back(x); };
    EXPECT_FALSE(m.MoveOutline(100, invert));  // shown, not moved
    EXPECT_EQ(inverted, (std::vector<int32_t>{100}));
    EXPECT_FALSE(m.MoveOutline(100, invert));  // drawn twice: the picture is restored and redrawn
    EXPECT_EQ(inverted, (std::vector<int32_t>{100, 100, 100}));
    // Column 100 has now been inverted four times, an even number, so its pixels are as they were
    // before, and only 120 shows an outline.
    EXPECT_TRUE(m.MoveOutline(120, invert));
    EXPECT_EQ(inverted, (std::vector<int32_t>{100, 100, 100, 100, 120}));
    // Only the old column is inverted here, as there is no new one to draw.
    EXPECT_TRUE(m.MoveOutline(CDiscMapModel::NoX, invert));  // removed
    EXPECT_EQ(inverted.back(), 120);
    EXPECT_EQ(m.ghostX, CDiscMapModel::NoX);
}

TEST(DiscMapModel, CommitFlagsAndUnchangedPositions) {
    const CCDToc toc = controls_test::ThreeTracks();
    struct Case {
        const char* name;
        Marker marker;
        int32_t x;
        bool dragging, outline, ctrl;
        bool sent;
        uint32_t flags;
        // The first block of column x, 120 * 500 = 60000. It and the flags are compared only when
        // a commit is expected.
        int32_t block;
    };
    // An unmoved marker sends nothing unless a drag with its outline is under way. A commit
    // carries the first block of a column, so sending one for an unmoved start at block 50001
    // would shift it to 50000. While dragging, SelLive is set and Ctrl is left out of the flags.
    const Case cases[] = {
        {"start moved", Marker::Start, 120, false, false, false, true, SelStartGiven, 60000},
        {"start moved with ctrl", Marker::Start, 120, false, false, true, true,
         SelStartGiven | SelCtrl, 60000},
        {"start where it was", Marker::Start, 100, false, false, true, false, 0, 0},
        {"start where it was, outline shown", Marker::Start, 100, true, true, true, true,
         SelStartGiven | SelLive, 50000},
        {"live update ignores ctrl", Marker::Stop, 310, true, true, true, true,
         SelStopGiven | SelLive, 155000},
        {"stop where it was", Marker::Stop, 300, false, false, false, false, 0, 0},
        {"stop moved", Marker::Stop, 301, false, false, false, true, SelStopGiven, 150500},
    };
    for (const Case& c : cases) {
        CDiscMapModel m = MapWithMarkers(100, 300);
        m.Set(CDiscMapModel::Dragging, c.dragging);
        m.ghostX = c.outline ? c.x : CDiscMapModel::NoX;
        const auto commit = m.CommitOf(toc, c.marker, c.x, c.ctrl);
        ASSERT_EQ(commit.has_value(), c.sent) << c.name;
        if (commit) {
            EXPECT_EQ(commit->flags, c.flags) << c.name;
            EXPECT_EQ(BlockOf(commit->time), c.block) << c.name;
        }
    }
    // Without a table nothing is committed.
    CDiscMapModel m = MapWithMarkers(100, 300);
    EXPECT_FALSE(m.CommitOf(CCDToc(), Marker::Start, 120, false).has_value());
}

TEST(DiscMapModel, MarkerRepaintsCoverOldAndNewFootprints) {
    CDiscMapModel m = MapWithMarkers(100, 300);
    EXPECT_EQ(m.MarkerRepaints(100, 300), std::vector<Span>{});
    // A start marker at x covers x - 6 to x, so moving from 100 to 110 gives one span for the old
    // place, then one for the new.
    EXPECT_EQ(m.MarkerRepaints(110, 300), (std::vector<Span>{{94, 101}, {104, 111}}));
    // A stop marker is the mirror image, from x - 1 to x + 5. The unmoved start marker adds no
    // span.
    EXPECT_EQ(m.MarkerRepaints(100, 290), (std::vector<Span>{{299, 306}, {289, 296}}));
    m.startX = CDiscMapModel::NoX;  // never drawn: only the new footprint
    EXPECT_EQ(m.MarkerRepaints(100, 300), (std::vector<Span>{{94, 101}}));
    m.Set(CDiscMapModel::Dragging, true);
    // Both positions differ from the drawn ones, yet nothing is reported during a drag.
    EXPECT_EQ(m.MarkerRepaints(50, 60), std::vector<Span>{});
    // Footprints reach 6 columns left of a start marker and 7 right of a stop marker.
    EXPECT_TRUE(CDiscMapModel::StartMarkerTouches(100, {0, 95}));
    // The end is exclusive: {0, 95} still holds column 94, the leftmost one of the footprint, and
    // {0, 94} does not.
    EXPECT_FALSE(CDiscMapModel::StartMarkerTouches(100, {0, 94}));
    EXPECT_FALSE(CDiscMapModel::StartMarkerTouches(100, {101, 200}));
    EXPECT_TRUE(CDiscMapModel::StopMarkerTouches(100, {106, 200}));
    EXPECT_FALSE(CDiscMapModel::StopMarkerTouches(100, {107, 200}));
}

TEST(DiscMapModel, PlayPositionShowsMovesAndRemoves) {
    const CCDToc toc = controls_test::ThreeTracks();
    CDiscMapModel m(512);
    const CCDTime at100 = Block(50000);
    const CCDTime at103 = Block(51500);
    // The first position is stored without a repaint.
    EXPECT_FALSE(m.SetPlayPosition(toc, &at100, 512).has_value());
    EXPECT_EQ(m.playX, 100);
    EXPECT_FALSE(m.SetPlayPosition(toc, &at100, 512).has_value());  // unchanged
    // One span covers both lines, from the old column 100 through the new column 103.
    EXPECT_EQ(m.SetPlayPosition(toc, &at103, 512), (Span{100, 104}));
    EXPECT_EQ(m.playX, 103);
    EXPECT_EQ(m.SetPlayPosition(toc, nullptr, 512), (Span{103, 105}));
    EXPECT_EQ(m.playX, CDiscMapModel::NoPlay);
    // Positions outside the window are not shown.
    m.scrollOffset = 110;
    // 103 - 110 = -7, one column beyond the six-column left margin. No line was shown before, so
    // there is nothing to repaint either.
    EXPECT_FALSE(m.SetPlayPosition(toc, &at103, 512).has_value());
    EXPECT_EQ(m.playX, CDiscMapModel::NoPlay);  // x -7
    m.scrollOffset = 0;
    const CCDTime atEnd = Block(249999);  // x 499
    m.SetPlayPosition(toc, &atEnd, 512);
    EXPECT_EQ(m.playX, 499);
    m.playX = CDiscMapModel::NoPlay;
    m.SetPlayPosition(toc, &atEnd, 505);  // the window's last strip column is 498
    EXPECT_EQ(m.playX, CDiscMapModel::NoPlay);
}

TEST(DiscMapModel, DoubleClickTrackNeverADataTrack) {
    const CCDToc audio = controls_test::ThreeTracks();
    const CCDToc dataFirst = controls_test::DataFirst();
    const CDToc rawEnhanced = disc_test::MakeToc(1, {{0}, {100000}, {200000, true}}, 250000);
    const CCDToc enhanced(&rawEnhanced, nullptr);
    struct Case {
        const char* name;
        // The last case binds a temporary to this reference. Brace initialisation of the aggregate
        // keeps that temporary alive as long as the array.
        const CCDToc& toc;
        int32_t x;
        uint8_t track;
    };
    // Track 0 means no track to select. Column 250 is block 125000, inside track 2, which runs
    // from 100000 to 200000.
    const Case cases[] = {
        {"first track", audio, 0, 1},          {"second track", audio, 250, 2},
        {"last column", audio, 499, 3},        {"left of the strip", audio, -1, 0},
        {"right of the strip", audio, 500, 0}, {"leading data track", dataFirst, 20, 0},
        {"after it", dataFirst, 50, 2},        {"trailing data track", enhanced, 450, 0},
        {"no table", CCDToc(), 10, 0},
    };
    for (const Case& c : cases) {
        const CDiscMapModel m(512);
        EXPECT_EQ(m.TrackAt(c.toc, c.x), c.track) << c.name;
    }
}

TEST(DiscMapModel, TicksInMinutesAndSecondsMode) {
    // The three-track disc at 500 columns: minute ticks only, every 9 columns (4500 / 500).
    const CCDToc toc = controls_test::ThreeTracks();
    const CDiscMapModel m(512);
    EXPECT_FALSE(m.SecondsMode(toc));
    // Minutes are counted from 00:00:00, 150 blocks before block 0. Minute one is block 4500 - 150
    // = 4350, and 4350 / 500 = 8.7 gives column 8; the next two are 17.7 and 26.7.
    const std::vector<CDiscMapModel::Tick> minutes = m.Ticks(toc, 0, 30);
    EXPECT_EQ(minutes, (std::vector<CDiscMapModel::Tick>{{8, true}, {17, true}, {26, true}}));
    // A disc of 10000 blocks: 20 blocks a column, a second is 3.75 columns: seconds mode, the
    // first tick at block 0 (00:02:00, short), the minute at block 4350 (long).
    const CDToc raw = disc_test::MakeToc(1, {{0}}, 10000);
    const CCDToc shortDisc(&raw, nullptr);
    EXPECT_TRUE(m.SecondsMode(shortDisc));
    // Seconds fall on blocks 0, 75, 150 and 225; divided by 20 that is 0, 3.75, 7.5 and 11.25,
    // each rounded down.
    const std::vector<CDiscMapModel::Tick> seconds = m.Ticks(shortDisc, 0, 12);
    EXPECT_EQ(seconds,
              (std::vector<CDiscMapModel::Tick>{{0, false}, {3, false}, {7, false}, {11, false}}));
    // 4350 / 20 = 217.5 and 4425 / 20 = 221.25. The second before, at 213.75, falls in column 213,
    // just outside the range.
    const std::vector<CDiscMapModel::Tick> around = m.Ticks(shortDisc, 214, 222);
    EXPECT_EQ(around, (std::vector<CDiscMapModel::Tick>{{217, true}, {221, false}}));
    // Ticks stop before the lead-out.
    EXPECT_TRUE(m.Ticks(shortDisc, 500, 600).empty());
}

TEST(DiscMapModel, DataTrackShadingAndBoundaries) {
    const CDiscMapModel m(512);
    EXPECT_TRUE(m.DataTrackShading(controls_test::ThreeTracks()).empty());
    EXPECT_EQ(m.DataTrackShading(controls_test::DataFirst()), (std::vector<Span>{{0, 50}}));
    CDiscMapModel scrolled(512);
    scrolled.scrollOffset = 20;
    // The left edge would be 0 - 20 = -20 but is held at the margin, -6. The right edge is 50 - 20
    // = 30.
    EXPECT_EQ(scrolled.DataTrackShading(controls_test::DataFirst()), (std::vector<Span>{{-6, 30}}));
    scrolled.scrollOffset = 57;
    // The right edge is now 50 - 57 = -7, beyond the margin, so no shading is left.
    EXPECT_TRUE(scrolled.DataTrackShading(controls_test::DataFirst()).empty());

    // One entry for each track and one for the lead-out. A track's width is the distance to the
    // next entry, 500 - 400 = 100 for the last track.
    const std::vector<CDiscMapModel::Boundary> b = m.Boundaries(controls_test::ThreeTracks());
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].x, 0);
    EXPECT_EQ(b[0].trackWidth, 200);
    EXPECT_EQ(b[2].x, 400);
    EXPECT_EQ(b[2].trackWidth, 100);
    EXPECT_EQ(b[3].x, 500);  // the lead-out

    // A label takes its text width plus one column, and is cut to the track's width when that is
    // smaller.
    EXPECT_EQ(CDiscMapModel::LabelWidth(30, 100, false), 31);
    EXPECT_EQ(CDiscMapModel::LabelWidth(30, 20, false), 20);
    EXPECT_EQ(CDiscMapModel::LabelWidth(30, 20, true), 31);  // the last label is never cut
}

}  // namespace
