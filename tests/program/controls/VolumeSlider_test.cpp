/*
 * Checks a volume slider at two levels: first its model alone, with plain numbers for range,
 * geometry and hit testing, then the real control in a test frame, driven by simulated mouse
 * input. The model keeps its position upside down, so internal position 0 is the top of the
 * channel and the highest volume. In the window tests the control reports changes to the frame's
 * panel as wxEVT_SLIDER events, and the fixture collects their ids and positions in order for the
 * tests to compare.
 */
#include "program/controls/VolumeSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "program/controls/Accessible.h"
#include "tests/program/controls/ControlsFixture.h"

namespace {

using namespace controls_test;

TEST(VolumeSliderModel, RangeAndInvertedPosition) {
    CVolumeSliderModel m;
    EXPECT_EQ(m.GetPos(), 4);  // 9 - 0 - 5 after creation
    // A new range puts the position at its minimum, stored inverted as 255 - 0 = 255; SetPos(200)
    // is then stored as 255 - 200 = 55.
    EXPECT_TRUE(m.SetRange(0, 255));
    EXPECT_EQ(m.GetPos(), 0);
    EXPECT_EQ(m.internalPos, 255);
    EXPECT_TRUE(m.SetPos(200));
    EXPECT_EQ(m.GetPos(), 200);
    EXPECT_EQ(m.internalPos, 55);
    EXPECT_FALSE(m.SetPos(256));
    EXPECT_EQ(m.GetPos(), 200);
    // A reversed range is refused as a whole, so the old maximum and the position both survive.
    // Equal ends are accepted and leave 7 as the one possible position.
    EXPECT_FALSE(m.SetRange(10, 5));
    EXPECT_EQ(m.maxValue, 255);
    EXPECT_EQ(m.GetPos(), 200);
    EXPECT_TRUE(m.SetRange(7, 7));
    EXPECT_EQ(m.GetPos(), 7);
}

TEST(VolumeSliderModel, GeometryAndThumbRows) {
    CVolumeSliderModel m;
    m.Layout(24, 100);
    EXPECT_EQ(m.channel.left, 3);
    EXPECT_EQ(m.channel.right, 15);
    EXPECT_EQ(m.channel.top, 8);
    EXPECT_EQ(m.channel.bottom, 92);
    EXPECT_EQ(m.thumbWidth, 16);
    EXPECT_EQ(m.thumbLeft, 2);
    m.SetRange(0, 255);
    struct Case {
        uint16_t value;
        int32_t thumbY;
    };
    // The thumb's top row: channel.top - 3 + MulDiv(83, 255 - value, 255).
    const Case cases[] = {{255, 5}, {0, 88}, {128, 46}, {254, 5}, {253, 6}, {1, 88}, {2, 87}};
    // Value 128 gives 83 * 127 / 255 = 41.3, rounded to 41, hence row 46. Value 254 adds 0.33,
    // which rounds to 0 and shares row 5 with 255, while 253 adds 0.65 and moves to row 6.
    for (const Case& c : cases) {
        m.SetPos(c.value);
        EXPECT_EQ(m.ThumbYForPosition(), c.thumbY) << c.value;
    }
    // A dragged thumb snaps to its position's row: with fewer rows than positions every row
    // converts to a position drawn at that same row.
    for (int32_t row = 5; row <= 88; ++row) {
        // PositionForThumb returns the inverted internal position, so it is stored directly;
        // passing it through SetPos would invert it again.
        m.internalPos = m.PositionForThumb(row);
        EXPECT_EQ(m.ThumbYForPosition(), row) << row;
    }
    // Beyond the channel's ends the position stays in range.
    EXPECT_EQ(m.PositionForThumb(-40), 0);
    EXPECT_EQ(m.PositionForThumb(400), 255);
    // Halves round away from zero (3.5 to 4, -3.5 to -4) and a zero divisor gives 0. The last case
    // has a product of 2^40, so the multiplication must be done in more than 32 bits.
    EXPECT_EQ(CVolumeSliderModel::MulDiv(7, 1, 2), 4);
    EXPECT_EQ(CVolumeSliderModel::MulDiv(-7, 1, 2), -4);
    EXPECT_EQ(CVolumeSliderModel::MulDiv(5, 3, 0), 0);
    EXPECT_EQ(CVolumeSliderModel::MulDiv(1 << 20, 1 << 20, 1 << 20), 1 << 20);
}

TEST(VolumeSliderModel, OnlyStrictlyInsideTheThumb) {
    CVolumeSliderModel m;
    m.Layout(24, 100);
    m.thumbY = 40;
    struct Case {
        int x, y;
        bool inside;
    };
    // With its corner at (2, 40), the thumb is hit in columns 3 to 17 and rows 41 to 45: its first
    // column and first row do not count, its last ones do.
    const Case cases[] = {{3, 41, true},   {2, 41, false}, {17, 44, true}, {18, 44, false},
                          {10, 40, false}, {10, 45, true}, {10, 46, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.InThumb(c.x, c.y), c.inside) << c.x << "," << c.y;
    }
}

class VolumeSliderTest : public testing::Test {
  protected:
    void SetUp() override {
        frame = std::make_unique<TestFrame>(wxRect(40, 40, 24, 100), 135);
        // Bound before the slider is created, so that the first window test can rely on an empty
        // list to show that creation sends nothing.
        frame->panel->Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
            EXPECT_EQ(e.GetEventObject(), slider);
            EXPECT_EQ(e.GetExtraLong(), 1);
            ids.push_back(e.GetId());
            values.push_back(slider->GetPos());
        });
        slider = new CVolumeSlider(frame->placeholder);
        input.Watch(slider);
        Pump(30);
    }

    int ThumbTop(const wxImage& img) {
        // The thumb's black outline in its left column (outside the channel).
        for (int y = 0; y < img.GetHeight(); ++y) {
            // The channel starts one column further right, so the first black pixel found from the
            // top belongs to the thumb. The result is -1 if the column has none.
            if (PixelAt(img, slider->Model().thumbLeft, y) == 'K')
                return y;
        }
        return -1;
    }

    std::unique_ptr<TestFrame> frame;
    CVolumeSlider* slider = nullptr;
    std::vector<int> ids;
    std::vector<int> values;
    SimulatedInput input;
};

TEST_F(VolumeSliderTest, NotifiesEveryChangeAndDrawsTheThumbRow) {
    EXPECT_TRUE(values.empty());  // creation sends nothing
    EXPECT_FALSE(frame->placeholder->IsShown());
    EXPECT_EQ(slider->GetId(), 135);
    EXPECT_EQ(controls::AccessibleRoleName(slider), "slider");
    ASSERT_TRUE(slider->SetRange(0, 255));
    EXPECT_EQ(values, (std::vector<int>{0}));
    EXPECT_EQ(ThumbTop(slider->RenderPicture().ConvertToImage()), 88);
    Screenshot(slider->RenderPicture(), "slider_0");
    slider->SetPos(255);
    EXPECT_EQ(ThumbTop(slider->RenderPicture().ConvertToImage()), 5);
    slider->SetPos(128);
    EXPECT_EQ(ThumbTop(slider->RenderPicture().ConvertToImage()), 46);
    Screenshot(slider->RenderPicture(), "slider_128");
    slider->SetPos(256);  // ignored, no notification
    EXPECT_FALSE(slider->SetRange(9, 3));
    EXPECT_EQ(values, (std::vector<int>{0, 255, 128}));
    EXPECT_EQ(ids, (std::vector<int>{135, 135, 135}));
    // A size change notifies once.
    slider->SetSize(24, 120);
    ASSERT_TRUE(PumpUntil([this] { return values.size() >= 4; }));
    // Gives a second notification time to arrive, since the wait above ends as soon as the fourth
    // is there.
    Pump();
    EXPECT_EQ(values.size(), 4u);
}

TEST_F(VolumeSliderTest, DragNotifiesOnEveryMoveAndAtRelease) {
    slider->SetRange(0, 255);
    slider->SetPos(128);  // thumb rows 46 ... 51
    values.clear();
    int motions = 0;
    ASSERT_TRUE(input.MoveTo(OnScreen(slider, 8, 48)));
    ASSERT_TRUE(input.Down());
    // Bound only after the press, so the approach to the thumb is not counted. Skip passes the
    // event on to the slider's own handler, without which the drag would stand still.
    slider->Bind(wxEVT_MOTION, [&motions](wxMouseEvent& e) {
        ++motions;
        e.Skip();
    });
    for (int y : {40, 30, 20}) {
        ASSERT_TRUE(input.MoveTo(OnScreen(slider, 8, y)));
    }
    // Past the top of the channel the thumb stays at the top.
    ASSERT_TRUE(input.MoveTo(OnScreen(slider, 8, -30)));
    ASSERT_TRUE(input.Up());
    // One notification for every move the slider saw during the drag, and one at the release.
    ASSERT_GE(values.size(), 5u);
    EXPECT_EQ(values.size(), static_cast<size_t>(motions) + 1);
    EXPECT_GT(values[0], 128);
    EXPECT_GT(values[1], values[0]);
    EXPECT_GT(values[2], values[1]);
    EXPECT_EQ(values.back(), 255);
    EXPECT_EQ(slider->GetPos(), 255);
    Screenshot(slider->RenderPicture(), "slider_255");
}

TEST_F(VolumeSliderTest, ClicksBesideTheThumbChangeNothing) {
    slider->SetRange(0, 255);
    slider->SetPos(128);
    values.clear();
    // The thumb covers columns 2 to 17 and rows 46 to 51, so these points lie above it, to its
    // right and below it.
    for (wxPoint p : {wxPoint(8, 20), wxPoint(20, 48), wxPoint(8, 80)}) {
        ASSERT_TRUE(input.MoveTo(OnScreen(slider, p.x, p.y)));
        ASSERT_TRUE(input.Click());
    }
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(slider->GetPos(), 128);
}

}  // namespace
