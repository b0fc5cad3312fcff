/*
 * Drives a real disc map window with simulated mouse and keyboard input and checks two things: the
 * pixels it paints and the selection commands it sends to its owner. Pictures are compared as
 * strings with one letter a pixel, such as K for black, W for white and R for red. Make builds the
 * window and paints it once before a test goes on, because the mouse is matched against markers
 * where they were last drawn. A command passes from the map to FakeOwner, which records it in sets
 * and counts previews. Expected blocks are columns times 500 on the three-track disc.
 */
#include "program/controls/DiscMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "program/controls/Accessible.h"
#include "tests/program/controls/ControlsFixture.h"

namespace {

using namespace controls_test;

constexpr int kWidth = 512;  // 500 visible columns
constexpr int kHeight = 40;

// A disc map over the three-track disc with the selection from x 100 to x 300, shown and
// painted once (the markers are remembered where they were drawn).
class DiscMapTest : public testing::Test {
  protected:
    // Tests that need another disc call Make again, which replaces the frame and the map built
    // here.
    void SetUp() override { Make(ThreeTracks()); }

    void Make(const CCDToc& toc, int32_t startBlock = 50000, int32_t stopBlock = 150000) {
        // The old map is a window in the old frame and goes with it, so the pointer is cleared
        // before the frame is replaced.
        map = nullptr;
        frame = std::make_unique<TestFrame>(wxRect(20, 20, kWidth, kHeight));
        // The disc and the selection are in place before the map is built and painted, so the
        // first picture already shows them.
        owner.toc = toc;
        owner.start = Block(startBlock);
        owner.stop = Block(stopBlock);
        map = new CDiscMap(owner, frame->placeholder);
        owner.displays = {map};
        input.Watch(map);
        map->Refresh();
        map->Update();
        Pump(40);
        // The mouse tests depend on this painting: markers that were never drawn have no column
        // and cannot be hit.
        map->RenderPicture();
    }

    wxImage Picture() { return map->RenderPicture().ConvertToImage(); }

    // Screen point of a logical x and client row of the map.
    wxPoint At(int32_t x, int y) { return OnScreen(map, x + CDiscMapModel::Margin, y); }

    // Members are destroyed in reverse order, so the owner handed to the map goes last, after the
    // frame.
    FakeOwner owner;
    std::unique_ptr<TestFrame> frame;
    CDiscMap* map = nullptr;
    SimulatedInput input;
};

std::string Repeat(char c, int n) {
    return std::string(static_cast<size_t>(n), c);
}

TEST_F(DiscMapTest, TakesThePlaceholdersPlace) {
    EXPECT_EQ(map->GetId(), 101);
    EXPECT_EQ(map->GetClientSize(), wxSize(kWidth, kHeight));
    EXPECT_EQ(map->GetPosition(), wxPoint(20, 20));
    EXPECT_EQ(wxWindow::FindWindowById(101, frame->panel), map);  // the placeholder is gone
    EXPECT_EQ(controls::AccessibleName(map), "Disc map");
    EXPECT_EQ(controls::AccessibleRoleName(map), "canvas");
}

TEST_F(DiscMapTest, MarkersInRedWithWhiteFlagsWhenDisabled) {
    for (bool enabled : {true, false}) {
        map->Enable(enabled);
        const wxImage img = Picture();
        Screenshot(map->RenderPicture(), enabled ? "discmap_markers" : "discmap_disabled");
        // Start marker at x 100 (device 106): bar in columns 105 and 106 over the full height.
        for (int col : {105, 106, 305, 306}) {
            // The bars stay red when the map is disabled. Rows 0 and 39 belong to the frame and
            // are left out.
            EXPECT_EQ(Column(img, col, 1, kHeight - 2), Repeat('R', kHeight - 2)) << col;
        }
        // Flags 4 columns by 5 rows at the bottom: left of the start bar, right of the stop bar.
        const char inside = enabled ? 'R' : 'W';
        // Rows 34 to 38. The first and last are solid red; those between have a red edge and a
        // middle that turns white when the map is disabled.
        for (int row = kHeight - 6; row <= kHeight - 2; ++row) {
            const bool edge = row == kHeight - 6 || row == kHeight - 2;
            const std::string flag = edge ? "RRRR" : std::string("R") + inside + inside + "R";
            EXPECT_EQ(Row(img, row, 100, 106), "W" + flag + "RR") << row;
            EXPECT_EQ(Row(img, row, 305, 310), "RR" + flag) << row;
        }
        // Row 33, just above the flag, shows nothing but the two columns of the bar.
        EXPECT_EQ(Row(img, kHeight - 7, 100, 106), "WWWWWRR");
    }
}

TEST_F(DiscMapTest, PlayLineInBlueAndRemoved) {
    const CCDTime at = Block(125000);  // x 250
    map->SetPlayPosition(&at);
    EXPECT_EQ(Column(Picture(), 256, 1, kHeight - 2), Repeat('B', kHeight - 2));
    map->SetPlayPosition(nullptr);
    EXPECT_EQ(map->Model().playX, CDiscMapModel::NoPlay);
    EXPECT_EQ(Column(Picture(), 256, 1, kHeight - 2).find('B'), std::string::npos);
}

TEST_F(DiscMapTest, TicksAndTrackBoundaries) {
    const wxImage img = Picture();
    Screenshot(map->RenderPicture(), "discmap_three_tracks");
    // Minute ticks every 9 columns from x 8, H/8 = 5 rows high; no second ticks.
    const int tickTop = kHeight - kHeight / 8;
    // Minute k falls in column 9k - 1, so 449 is minute 50, far enough along to show any drift in
    // the spacing.
    for (int x : {8, 17, 26, 449}) {
        EXPECT_EQ(Column(img, x + 6, tickTop - 2, kHeight - 2), "WWKKKK") << x;
    }
    EXPECT_EQ(Column(img, 12 + 6, tickTop - 2, kHeight - 2), "WWWWWW");
    // Track boundaries at x 0, 200, 400 and the lead-out at 500, from row 1 to the bottom.
    for (int x : {0, 200, 400, 500}) {
        EXPECT_EQ(Column(img, x + 6, 1, kHeight - 2), Repeat('K', kHeight - 2)) << x;
    }
}

TEST_F(DiscMapTest, SecondTicksOnAShortDisc) {
    const CDToc raw = disc_test::MakeToc(1, {{0}}, 10000);  // 20 blocks a column
    // At 20 blocks a column the markers land at x 50 and 250, away from the ticks checked below.
    Make(CCDToc(&raw, nullptr), 1000, 5000);
    const wxImage img = Picture();
    Screenshot(map->RenderPicture(), "discmap_seconds");
    const int shortTop = kHeight - kHeight / 16;  // 38
    const int longTop = kHeight - kHeight / 8;    // 35
    // Block 225 (x 11) is a second tick, block 4350 (x 217) the minute.
    EXPECT_EQ(Column(img, 11 + 6, longTop, kHeight - 2), "WWWK");
    EXPECT_EQ(Column(img, 217 + 6, longTop, kHeight - 2), "KKKK");
    EXPECT_EQ(shortTop, 38);
}

TEST_F(DiscMapTest, LeadingDataTracksInGrey) {
    Make(DataFirst(), 30000, 100000);
    const wxImage img = Picture();
    Screenshot(map->RenderPicture(), "discmap_data_track");
    // The data track from x 0 to the first audio track at x 50: grey rows 1 ... H - 2, the
    // boundaries and labels over it.
    EXPECT_EQ(Column(img, 30 + 6, 20, kHeight - 2), Repeat('G', kHeight - 21));
    // x 48 to 51: two shaded columns, the boundary line at 50, then the unshaded audio track.
    EXPECT_EQ(Row(img, 20, 48 + 6, 51 + 6), "GGKW");
    EXPECT_EQ(Column(img, 250 + 6, 20, 30), Repeat('W', 11));
}

TEST_F(DiscMapTest, LastLabelIsNeverShortened) {
    // Track 2 from x 497 to the lead-out at 500: its label runs on past the lead-out line.
    Make(CCDToc(
             [] {
                 // Static, because the pointer has to stay valid after the lambda returns.
                 static const CDToc raw = disc_test::MakeToc(1, {{0}, {248500}}, 250000);
                 return &raw;
             }(),
             nullptr),
         1000, 2000);
    const wxImage img = Picture();
    int dark = 0;
    for (int y = 1; y < kHeight / 2; ++y) {
        // The lead-out line is in device column 506 and the frame in 511, so a dark pixel in 507
        // to 510 can only come from the label.
        for (int x = 507; x < kWidth - 1; ++x) {
            dark += img.GetRed(x, y) < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 0);
}

TEST_F(DiscMapTest, FrameSolidWithFocusDottedWithout) {
    map->SetFocus();
    // The focus event arrives through the event loop, so the test waits for the model's flag
    // before it looks at the frame.
    ASSERT_TRUE(PumpUntil([this] { return map->Model().Has(CDiscMapModel::HasFocus); }));
    const wxImage focused = Picture();
    Screenshot(map->RenderPicture(), "discmap_focused");
    EXPECT_EQ(Row(focused, 0, 0, 9), "KKKKKKKKKK");
    EXPECT_EQ(Column(focused, 0, 0, 9), "KKKKKKKKKK");
    auto* other = new wxButton(frame->panel, wxID_ANY, "other", wxPoint(20, 100));
    other->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return !map->Model().Has(CDiscMapModel::HasFocus); }));
    const wxImage dotted = Picture();
    // A frame pixel is black where x + y is odd. That gives W at (0, 0) and, on the right side, K
    // at (511, 0).
    EXPECT_EQ(Row(dotted, 0, 0, 9), "WKWKWKWKWK");
    EXPECT_EQ(Column(dotted, kWidth - 1, 0, 5), "KWKWKW");
}

TEST_F(DiscMapTest, WithoutATableAnEmptyBox) {
    Make(CCDToc());
    const wxImage img = Picture();
    EXPECT_EQ(Row(img, 0, 0, kWidth - 1), Repeat('K', kWidth));
    // The owner still holds a start and a stop, but a marker bar would cross this row, so none is
    // drawn.
    EXPECT_EQ(Row(img, kHeight / 2, 0, kWidth - 1), "K" + Repeat('W', kWidth - 2) + "K");
    EXPECT_EQ(Row(img, kHeight - 1, 0, kWidth - 1), Repeat('K', kWidth));
}

// ---- mouse and keyboard

TEST_F(DiscMapTest, DragCommitsAtReleaseOnly) {
    // Row 10 is above the flag band, so the press has to be exactly on the marker's column.
    ASSERT_TRUE(input.MoveTo(At(100, 10)));
    ASSERT_TRUE(input.Down());
    for (int x = 110; x <= 150; x += 10) {
        ASSERT_TRUE(input.MoveTo(At(x, 12)));
    }
    EXPECT_TRUE(owner.sets.empty());
    // Without Ctrl only the outline follows the pointer; the owner hears nothing until the button
    // is released.
    EXPECT_EQ(map->Model().ghostX, 150);
    Screenshot(map->RenderPicture(), "discmap_drag_outline");
    ASSERT_TRUE(input.Up());
    ASSERT_EQ(owner.sets.size(), 1u);
    // 150 * 500. Only the start is given, so the stop stays empty.
    EXPECT_EQ(owner.sets[0].start, 75000);
    EXPECT_FALSE(owner.sets[0].stop.has_value());
    EXPECT_EQ(owner.sets[0].flags, uint32_t{SelStartGiven});
    EXPECT_TRUE(owner.sets[0].notify);
    EXPECT_TRUE(owner.sets[0].absolute);
    EXPECT_EQ(map->Model().ghostX, CDiscMapModel::NoX);
    EXPECT_FALSE(map->Model().Has(CDiscMapModel::Dragging));
    // The marker is drawn at its new place.
    map->Update();
    Pump();
    EXPECT_EQ(Column(Picture(), 156, 1, 10), Repeat('R', 10));
}

TEST_F(DiscMapTest, CtrlDragFollowsLiveAndCommitsAgainAtRelease) {
    ASSERT_TRUE(input.MoveTo(At(300, 36)));  // in the flag band, on the stop bar
    ASSERT_TRUE(input.HoldCtrl());
    ASSERT_TRUE(input.Down());
    ASSERT_TRUE(input.MoveTo(At(320, 36)));
    ASSERT_TRUE(input.MoveTo(At(340, 36)));
    ASSERT_TRUE(input.Up());
    // Ctrl is let go after the button, so the final command still sees it and carries SelCtrl.
    ASSERT_TRUE(input.ReleaseCtrl());
    // Two moves and the release give at least three commands. The live ones carry SelLive without
    // SelCtrl; the last one has it the other way round and repeats the position 340 * 500.
    ASSERT_GE(owner.sets.size(), 3u);
    for (size_t i = 0; i + 1 < owner.sets.size(); ++i) {
        EXPECT_EQ(owner.sets[i].flags, uint32_t{SelStopGiven | SelLive}) << i;
    }
    EXPECT_EQ(owner.sets[owner.sets.size() - 2].stop, 170000);
    EXPECT_EQ(owner.sets.back().flags, uint32_t{SelStopGiven | SelCtrl});
    EXPECT_EQ(owner.sets.back().stop, 170000);
}

TEST_F(DiscMapTest, DragsAreClampedAtBothEnds) {
    struct Case {
        const char* name;
        int32_t from, to;
        std::optional<int32_t> start, stop;
    };
    // The limits are columns: 420 stops at the stop marker, 300 * 500 = 150000; 40 stops at the
    // start marker, 100 * 500 = 50000; 530 stops at 501, which is block 250500.
    const Case cases[] = {
        {"start past the stop marker", 100, 420, 150000, std::nullopt},
        {"start off the left end", 100, -30, -150, std::nullopt},  // x -2 gives 00:00:00 here
        {"stop before the start marker", 300, 40, std::nullopt, 50000},
        {"stop off the right end", 300, 530, std::nullopt, 250500},
    };
    for (const Case& c : cases) {
        // Each drag changes the selection, so every case starts from a new map with markers at 100
        // and 300.
        Make(ThreeTracks());
        ASSERT_TRUE(input.MoveTo(At(c.from, 10)));
        ASSERT_TRUE(input.Down());
        ASSERT_TRUE(input.MoveTo(At((c.from + c.to) / 2, 10)));
        // -30 and 530 lie outside the window, so these cases also need the drag to go on after the
        // pointer has left the map.
        ASSERT_TRUE(input.MoveTo(At(c.to, 10)));
        ASSERT_TRUE(input.Up());
        ASSERT_EQ(owner.sets.size(), 1u) << c.name;
        EXPECT_EQ(owner.sets[0].start, c.start) << c.name;
        EXPECT_EQ(owner.sets[0].stop, c.stop) << c.name;
        owner.sets.clear();
    }
}

TEST_F(DiscMapTest, ClickWithoutMovementAndClicksBesideMarkersSendNothing) {
    // Both markers, a track boundary, and 97, which is within the start flag's columns but above
    // its band.
    for (int32_t x : {100, 300, 200, 97}) {
        ASSERT_TRUE(input.MoveTo(At(x, 10)));
        ASSERT_TRUE(input.Click());
    }
    EXPECT_TRUE(owner.sets.empty());
    EXPECT_EQ(owner.previews, 0);
}

TEST_F(DiscMapTest, DoubleClickSelectsTheTrackAndCtrlPreviews) {
    ASSERT_TRUE(input.MoveTo(At(250, 10)));
    ASSERT_TRUE(input.DoubleClick());
    ASSERT_FALSE(owner.sets.empty());
    EXPECT_EQ(owner.sets.back().start, 100000);
    EXPECT_EQ(owner.sets.back().stop, 200000);
    // Both ends of the track are sent, yet SelStartGiven is the only flag.
    EXPECT_EQ(owner.sets.back().flags, uint32_t{SelStartGiven});
    EXPECT_EQ(owner.previews, 0);
    owner.sets.clear();
    ASSERT_TRUE(input.MoveTo(At(450, 10)));
    ASSERT_TRUE(input.HoldCtrl());
    ASSERT_TRUE(input.DoubleClick());
    ASSERT_TRUE(input.ReleaseCtrl());
    ASSERT_FALSE(owner.sets.empty());
    EXPECT_EQ(owner.sets.back().start, 200000);
    EXPECT_EQ(owner.sets.back().stop, 250000);  // the last track runs to the lead-out
    EXPECT_EQ(owner.previews, 1);
}

TEST_F(DiscMapTest, DoubleClickOnADataTrackSelectsNothing) {
    Make(DataFirst(), 30000, 100000);
    ASSERT_TRUE(input.MoveTo(At(20, 10)));
    ASSERT_TRUE(input.DoubleClick());
    EXPECT_TRUE(owner.sets.empty());
}

TEST_F(DiscMapTest, ArrowKeysMoveTheMarkersByOneFrame) {
    map->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return map->HasFocus(); }));
    ASSERT_TRUE(input.Char(WXK_RIGHT));
    ASSERT_TRUE(input.Char(WXK_LEFT, wxMOD_SHIFT));
    ASSERT_EQ(owner.sets.size(), 2u);
    // The keys move by one block, not one column: 50001 is still in column 100. Without Shift the
    // start moves, with Shift the stop.
    EXPECT_EQ(owner.sets[0].start, 50001);
    EXPECT_EQ(owner.sets[0].flags, uint32_t{SelStartGiven});
    EXPECT_EQ(owner.sets[1].stop, 149999);
    EXPECT_EQ(owner.sets[1].flags, uint32_t{SelStopGiven});
    // The owner applied the first command, and the second, for the stop, left the start alone.
    EXPECT_EQ(BlockOf(owner.start), 50001);
}

}  // namespace

namespace {

using namespace controls_test;

// The map asks for every key (for the arrows); Tab still moves the focus on in a panel.
TEST(DiscMapFocus, TabMovesTheFocusOn) {
    // Declared before the frame, so it is destroyed after it.
    FakeOwner owner;
    owner.toc = ThreeTracks();
    TestFrame frame(wxRect(10, 10, 200, 40));
    auto* map = new CDiscMap(owner, frame.placeholder);
    auto* after = new wxButton(frame.panel, wxID_ANY, "after", wxPoint(10, 80));
    // Fixes the order in which Tab walks, so the button is the map's next stop.
    map->MoveBeforeInTabOrder(after);
    Pump(40);
    map->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return map->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char(WXK_TAB);
    EXPECT_TRUE(PumpUntil([&] { return after->HasFocus(); }));
}

}  // namespace
