// How far a list file was readable: what a front end tells the user about a damaged list.
#include <gtest/gtest.h>

#include <string>

#include "engine/lists/ListFile.h"

namespace {

TEST(ListFileReading, SaysWhereAListStoppedBeingReadable) {
    struct Case {
        std::string data;
        bool binary;
        uint32_t announced;
        uint32_t stoppedAt;  // 0: read to its count
        uint16_t ranges;
    };
    const Case cases[] = {
        {"2\n150\t225\n300\t375\n", false, 2, 0, 2},
        {"2\n150\t225\n300\t375\n450\t500\n", false, 2, 0, 2},  // lines past the count
        {"3\n150\t225\nabc\n300\t375\n", false, 3, 3, 1},
        {"3\n150\t225\n\n300\t375\n", false, 3, 3, 1},
        {"2\n150\t225\n", false, 2, 3, 1},
        {"2\n150\n", false, 2, 2, 0},
        {"many\n150\t225\n", false, 0, 1, 0},
        {"", false, 0, 1, 0},
        {"0\n", false, 0, 0, 0},
        {std::string("VURFILE\x02\x00", 9) + "00:02:0000:03:00" + "00:03:0000:04:00", true, 2, 0,
         2},
        {std::string("VURFILE\x02\x00", 9) + "00:02:0000:03:00" + "00:03:00", true, 2, 2, 1},
        {std::string("VURFILE\x02\x00", 9) + "00:02:0000:x3:00", true, 2, 1, 0},
        {"VURFILE\x01", true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CCDTimeList list;
        ListFileReading reading;
        // No case expects this value, so a result of 0 has to be written by ParseListFile and
        // cannot be left over from before.
        reading.stoppedAt = 99;
        ParseListFile(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), list,
                      &reading);
        EXPECT_EQ(reading.binary, c.binary) << c.data;
        EXPECT_EQ(reading.announced, c.announced) << c.data;
        EXPECT_EQ(reading.stoppedAt, c.stoppedAt) << c.data;
        EXPECT_EQ(list.GetListSize(), c.ranges) << c.data;
    }
}

}  // namespace
