#include "program/controls/SpinButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "program/controls/Accessible.h"
#include "tests/program/controls/ControlsFixture.h"

namespace {

using namespace controls_test;
using Half = CSpinButtonModel::Half;

TEST(SpinButtonModel, HalvesAndCentres) {
    struct Case {
        int x, w;
        Half half;
    };
    const Case cases[] = {{0, 30, Half::Left},   {15, 30, Half::Left}, {16, 30, Half::Right},
                          {29, 30, Half::Right}, {15, 31, Half::Left}, {16, 31, Half::Right}};
    for (const Case& c : cases) {
        EXPECT_EQ(CSpinButtonModel::HalfAt(c.x, c.w), c.half) << c.x << "/" << c.w;
    }
    const auto left = CSpinButtonModel::HalfBox(Half::Left, 30, 14);
    const auto right = CSpinButtonModel::HalfBox(Half::Right, 30, 14);
    EXPECT_EQ(left.right, 16);
    EXPECT_EQ(right.left, 15);
    EXPECT_TRUE(left.Contains(15, 0));
    EXPECT_TRUE(right.Contains(15, 13));
    EXPECT_FALSE(right.Contains(30, 5));
    EXPECT_EQ(CSpinButtonModel::ArrowCentreX(Half::Left, 30), 7);
    EXPECT_EQ(CSpinButtonModel::ArrowCentreX(Half::Right, 30), 22);
}

TEST(SpinButtonModel, StepsStopAtTheLimitsButStillCount) {
    CSpinButtonModel m;
    m.pressedRight = true;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m.Step(), Half::Right);
    }
    EXPECT_EQ(m.position, 9);
    m.pressedRight = false;
    m.pressedLeft = true;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(m.Step(), Half::Left);
    }
    EXPECT_EQ(m.position, 0);
    m.pressedLeft = false;
    EXPECT_EQ(m.Step(), Half::None);
}

class SpinButtonTest : public testing::Test {
  protected:
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        frame = std::make_unique<TestFrame>(wxRect(40, 40, 30, 14), 105);
        auto record = [this](wxScrollEvent& e) {
            EXPECT_EQ(e.GetEventObject(), spin);
            EXPECT_EQ(e.GetOrientation(), wxHORIZONTAL);
            const wxEventType t = e.GetEventType();
            codes.push_back(t == wxEVT_SCROLL_LINEUP ? 0 : t == wxEVT_SCROLL_LINEDOWN ? 1 : 8);
            positions.push_back(e.GetPosition());
            times.push_back(Clock::now());
        };
        frame->panel->Bind(wxEVT_SCROLL_LINEUP, record);
        frame->panel->Bind(wxEVT_SCROLL_LINEDOWN, record);
        frame->panel->Bind(wxEVT_SCROLL_CHANGED, record);
        spin = new CSpinButton(frame->placeholder);
        input.Watch(spin);
        Pump(30);
    }

    int Count(int code) const {
        int n = 0;
        for (int c : codes)
            n += c == code ? 1 : 0;
        return n;
    }

    // Milliseconds between notifications i and j, as this process saw them sent.
    double Between(size_t i, size_t j) const {
        return std::chrono::duration<double, std::milli>(times.at(j) - times.at(i)).count();
    }

    std::unique_ptr<TestFrame> frame;
    CSpinButton* spin = nullptr;
    std::vector<int> codes;
    std::vector<int> positions;
    std::vector<Clock::time_point> times;
    SimulatedInput input;
};

TEST_F(SpinButtonTest, AClickSendsOneStepAndTheEnd) {
    EXPECT_EQ(spin->GetId(), 105);
    EXPECT_EQ(controls::AccessibleRoleName(spin), "spin button");
    Screenshot(spin->RenderPicture(), "spin_released");
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 15, 7)));  // x = W/2: the left arrow
    ASSERT_TRUE(input.Click());
    EXPECT_EQ(codes, (std::vector<int>{0, 8}));
    EXPECT_EQ(positions, (std::vector<int>{4, 4}));
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 16, 7)));
    ASSERT_TRUE(input.Click());
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 1, 8}));
}

// The timers fire late when the machine is busy, never early: the steps are checked against the
// times at which they were sent, not against a count for a fixed hold.
TEST_F(SpinButtonTest, HoldingRepeatsAfterTheDelay) {
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 22, 7)));
    ASSERT_TRUE(input.Down());
    ASSERT_FALSE(codes.empty());  // the press's step at once
    EXPECT_EQ(codes.front(), 1);
    EXPECT_TRUE(spin->Model().pressedRight);
    Screenshot(spin->RenderPicture(), "spin_right_held");
    // Held for at least a second and until the repeat has brought a few more steps.
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] { return Count(1) >= 6 && Clock::now() - pressed >= std::chrono::seconds(1); }));
    ASSERT_TRUE(input.Up());
    const int steps = Count(1);
    ASSERT_EQ(codes.size(), static_cast<size_t>(steps) + 1);
    // The second step not before the 400 ms delay, the repeats after it at 50 ms or slower.
    EXPECT_GE(Between(0, 1), 400 - 1);
    const double repeating = Between(1, static_cast<size_t>(steps) - 1);
    EXPECT_LE(steps - 2, repeating / 50 + 1) << repeating << " ms";
    EXPECT_EQ(codes.back(), 8);
    EXPECT_EQ(Count(8), 1);
    EXPECT_EQ(positions.front(), 6);
    EXPECT_EQ(positions.back(), 9);  // steps keep coming at the limit; the counter stays
}

TEST_F(SpinButtonTest, LeavingTheHeldHalfPausesTheRepeat) {
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 5, 7)));
    ASSERT_TRUE(input.Down());
    ASSERT_TRUE(PumpUntil([this] { return Count(0) >= 3; }));  // repeating
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 5, 40)));          // below the window
    ASSERT_TRUE(spin->Model().pointerOutside);
    Screenshot(spin->RenderPicture(), "spin_left_pointer_outside");
    // The repeat timer goes on firing (counted as the window is handed its events) but steps
    // nothing while the pointer is outside.
    const int paused = Count(0);
    const int ticks = input.seen().timers;
    ASSERT_TRUE(PumpUntil([&] { return input.seen().timers >= ticks + 6; }));
    EXPECT_EQ(Count(0), paused);
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 5, 7)));
    EXPECT_TRUE(PumpUntil([&] { return Count(0) > paused; }));
    ASSERT_TRUE(input.Up());
    EXPECT_EQ(codes.back(), 8);
}

TEST_F(SpinButtonTest, CancelModeEndsTheHoldSilently) {
    ASSERT_TRUE(input.MoveTo(OnScreen(spin, 5, 7)));
    ASSERT_TRUE(input.Down());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), 0);
    wxMouseCaptureLostEvent lost(spin->GetId());
    lost.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(spin->Model().pressedLeft);
    // Past the delay, as this process measures it: no timer is left to fire or step, and the
    // release sends no end.
    const std::vector<int> atCancel = codes;
    const int ticks = input.seen().timers;
    const Clock::time_point cancelled = Clock::now();
    PumpUntil([&] { return Clock::now() - cancelled > std::chrono::milliseconds(600); });
    ASSERT_TRUE(input.Up());
    EXPECT_EQ(codes, atCancel);
    EXPECT_EQ(input.seen().timers, ticks);
}

TEST_F(SpinButtonTest, KeyboardAndDisabledLook) {
    spin->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return spin->HasFocus(); }));
    ASSERT_TRUE(input.Char(WXK_LEFT));
    ASSERT_TRUE(input.Char(WXK_RIGHT));
    ASSERT_TRUE(input.Char(WXK_SPACE));
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 1, 8, 1, 8}));
    const wxImage enabled = spin->RenderPicture().ConvertToImage();
    spin->Enable(false);
    const wxImage disabled = spin->RenderPicture().ConvertToImage();
    Screenshot(spin->RenderPicture(), "spin_disabled");
    // The filled arrow's middle becomes the face colour: only its outline is etched.
    const int cx = CSpinButtonModel::ArrowCentreX(Half::Left, 30);
    EXPECT_NE(enabled.GetRed(cx, 7), disabled.GetRed(cx, 7));
    // A disabled window is given no mouse events: the click is known to be over once a later
    // move has reached the panel.
    input.Simulator().MouseMove(OnScreen(spin, 5, 7));
    input.Simulator().MouseClick();
    ASSERT_TRUE(input.Fence(OnScreen(frame->panel, 5, 5)));
    EXPECT_EQ(codes.size(), 6u);
}

}  // namespace
