// The movie bar's geometry and texts, as numbers.
#include "program/controls/MovieBarModel.h"

#include <gtest/gtest.h>

namespace {

TEST(MovieBarModel, TheTrackMapsItsColumnsOntoTheMovieAndHoldsPointsInside) {
    CMovieBarModel m;
    // A bar 240 wide with an 18 wide button and a 70 wide time text. Gaps of 4 columns on both
    // sides leave the track 22 to 166.
    m.Layout(240, 18, 70);
    EXPECT_EQ(m.button.right, 18);
    EXPECT_EQ(m.time.left, 170);
    EXPECT_EQ(m.track.left, 22);
    EXPECT_EQ(m.track.right, 166);  // 144 columns
    m.length = 144000;
    struct Case {
        int32_t x;
        int64_t ms;
    } cases[] = {{22, 0}, {0, 0}, {94, 72000}, {166, 144000}, {239, 144000}, {23, 1000}};
    // 144000 ms over 144 columns is 1000 ms a column, so 94 gives 72 * 1000. Points beside the
    // track count as its nearest end.
    for (const Case& c : cases) {
        EXPECT_EQ(m.TimeAt(c.x), c.ms) << c.x;
    }
    m.position = 72000;
    EXPECT_EQ(m.KnobX(), 94);
    m.position = 500000;  // past the end: the knob stays at the end
    EXPECT_EQ(m.KnobX(), 166);
    // A zero length must not be divided by: the knob rests at the left end whatever the position.
    m.length = 0;  // not loaded yet
    EXPECT_EQ(m.TimeAt(100), 0);
    EXPECT_EQ(m.KnobX(), 22);
}

TEST(MovieBarModel, TimeTextShowsMinutesAndSeconds) {
    struct Case {
        int64_t position, length;
        const char* text;
    } cases[] = {{0, 0, "0:00 / 0:00"},
                 {999, 3000, "0:00 / 0:03"},
                 {61000, 754000, "1:01 / 12:34"},
                 {3600000, 7322000, "60:00 / 122:02"},
                 {-5, 1000, "0:00 / 0:01"}};
    // Seconds are rounded down, minutes run on past 60 without hours, and a negative position
    // shows as 0:00.
    for (const Case& c : cases) {
        CMovieBarModel m;
        m.position = c.position;
        m.length = c.length;
        EXPECT_EQ(m.TimeText(), c.text);
    }
}

}  // namespace
