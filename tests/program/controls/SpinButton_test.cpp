#include "program/controls/SpinButton.h"

#include <gtest/gtest.h>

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
    void SetUp() override {
        frame = std::make_unique<TestFrame>(wxRect(40, 40, 30, 14), 105);
        auto record = [this](wxScrollEvent& e) {
            EXPECT_EQ(e.GetEventObject(), spin);
            EXPECT_EQ(e.GetOrientation(), wxHORIZONTAL);
            const wxEventType t = e.GetEventType();
            codes.push_back(t == wxEVT_SCROLL_LINEUP ? 0 : t == wxEVT_SCROLL_LINEDOWN ? 1 : 8);
            positions.push_back(e.GetPosition());
        };
        frame->panel->Bind(wxEVT_SCROLL_LINEUP, record);
        frame->panel->Bind(wxEVT_SCROLL_LINEDOWN, record);
        frame->panel->Bind(wxEVT_SCROLL_CHANGED, record);
        spin = new CSpinButton(frame->placeholder);
        Pump(30);
    }

    int Count(int code) const {
        int n = 0;
        for (int c : codes)
            n += c == code ? 1 : 0;
        return n;
    }

    std::unique_ptr<TestFrame> frame;
    CSpinButton* spin = nullptr;
    std::vector<int> codes;
    std::vector<int> positions;
    wxUIActionSimulator sim;
};

TEST_F(SpinButtonTest, AClickSendsOneStepAndTheEnd) {
    EXPECT_EQ(spin->GetId(), 105);
    EXPECT_EQ(controls::AccessibleRoleName(spin), "spin button");
    Screenshot(spin->RenderPicture(), "spin_released");
    sim.MouseMove(OnScreen(spin, 15, 7));  // x = W/2: the left arrow
    Pump();
    sim.MouseClick();
    Pump(60);
    EXPECT_EQ(codes, (std::vector<int>{0, 8}));
    EXPECT_EQ(positions, (std::vector<int>{4, 4}));
    sim.MouseMove(OnScreen(spin, 16, 7));
    Pump();
    sim.MouseClick();
    Pump(60);
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 1, 8}));
}

TEST_F(SpinButtonTest, HoldingRepeatsAfterTheDelay) {
    sim.MouseMove(OnScreen(spin, 22, 7));
    Pump();
    sim.MouseDown();
    Pump(200);  // before the 400 ms delay: the press's step only
    EXPECT_EQ(Count(1), 1);
    EXPECT_TRUE(spin->Model().pressedRight);
    Screenshot(spin->RenderPicture(), "spin_right_held");
    Pump(800);  // a second in all: the step at 400 ms and about a dozen at 50 ms
    sim.MouseUp();
    Pump(60);
    const int steps = Count(1);
    EXPECT_GE(steps, 5);
    EXPECT_LE(steps, 1 + 1 + 13);
    EXPECT_EQ(codes.back(), 8);
    EXPECT_EQ(Count(8), 1);
    EXPECT_EQ(positions.front(), 6);
    EXPECT_EQ(positions.back(), 9);  // steps keep coming at the limit; the counter stays
}

TEST_F(SpinButtonTest, LeavingTheHeldHalfPausesTheRepeat) {
    sim.MouseMove(OnScreen(spin, 5, 7));
    Pump();
    sim.MouseDown();
    Pump(500);
    sim.MouseMove(OnScreen(spin, 5, 40));  // below the window
    Pump(60);
    ASSERT_TRUE(spin->Model().pointerOutside);
    Screenshot(spin->RenderPicture(), "spin_left_pointer_outside");
    const int paused = Count(0);
    Pump(300);
    EXPECT_EQ(Count(0), paused);
    sim.MouseMove(OnScreen(spin, 5, 7));
    Pump(300);
    EXPECT_GT(Count(0), paused);
    sim.MouseUp();
    Pump(60);
    EXPECT_EQ(codes.back(), 8);
}

TEST_F(SpinButtonTest, CancelModeEndsTheHoldSilently) {
    sim.MouseMove(OnScreen(spin, 5, 7));
    Pump();
    sim.MouseDown();
    Pump(60);
    ASSERT_EQ(codes, (std::vector<int>{0}));
    wxMouseCaptureLostEvent lost(spin->GetId());
    lost.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(spin->Model().pressedLeft);
    Pump(600);
    sim.MouseUp();
    Pump(60);
    EXPECT_EQ(codes, (std::vector<int>{0}));
}

TEST_F(SpinButtonTest, KeyboardAndDisabledLook) {
    spin->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return spin->HasFocus(); }));
    sim.Char(WXK_LEFT);
    Pump();
    sim.Char(WXK_RIGHT);
    Pump();
    sim.Char(WXK_SPACE);
    Pump();
    EXPECT_EQ(codes, (std::vector<int>{0, 8, 1, 8, 1, 8}));
    const wxImage enabled = spin->RenderPicture().ConvertToImage();
    spin->Enable(false);
    const wxImage disabled = spin->RenderPicture().ConvertToImage();
    Screenshot(spin->RenderPicture(), "spin_disabled");
    // The filled arrow's middle becomes the face colour: only its outline is etched.
    const int cx = CSpinButtonModel::ArrowCentreX(Half::Left, 30);
    EXPECT_NE(enabled.GetRed(cx, 7), disabled.GetRed(cx, 7));
    sim.MouseMove(OnScreen(spin, 5, 7));
    Pump();
    sim.MouseClick();
    Pump(60);
    EXPECT_EQ(codes.size(), 6u);
}

}  // namespace
