// The free-space check before a save, on file systems of known sizes.
#include "engine/session/FreeSpace.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/SmallDisk.h"

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

TEST(FreeSpace, ASmallDiskTakesWhatFitsWithRoomForTheHeader) {
    SmallDisk disk(4 * kMiB);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a test file system needs root";
    }
    struct Case {
        uint64_t estimate;
        bool enough;
    } cases[] = {
        {kMiB, true},
        {4 * kMiB - ZYL_HEADER_ROOM, true},  // exactly full
        {4 * kMiB - ZYL_HEADER_ROOM + 1, false},
        {4 * kMiB, false},
    };
    for (const Case& c : cases) {
        // A file in folders that do not exist yet is measured where it will land.
        const ZylSpaceCheck check =
            ZylCheckFreeSpace(disk.Path() + "/new/folder/song.wav", c.estimate);
        EXPECT_TRUE(check.known);
        EXPECT_EQ(check.free, 4 * kMiB);
        EXPECT_EQ(check.need, c.estimate + 512);
        EXPECT_EQ(check.Enough(), c.enough) << c.estimate;
    }
    // What is written there counts.
    std::ofstream(disk.Path() + "/filler", std::ios::binary) << std::string(3 * kMiB, 'x');
    EXPECT_FALSE(ZylCheckFreeSpace(disk.Path() + "/song.wav", 2 * kMiB).Enough());
    EXPECT_TRUE(ZylCheckFreeSpace(disk.Path() + "/song.wav", kMiB / 2).Enough());
}

TEST(FreeSpace, CountsBeyondFourGibibytes) {
    // 8 GiB free is 0 in a 32-bit count: the check would call this disk full.
    SmallDisk disk(8 * kGiB);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a test file system needs root";
    }
    const ZylSpaceCheck check = ZylCheckFreeSpace(disk.Path() + "/song.wav", 5 * kGiB);
    EXPECT_EQ(check.free, 8 * kGiB);
    EXPECT_TRUE(check.Enough());
    EXPECT_FALSE(ZylCheckFreeSpace(disk.Path() + "/song.wav", 9 * kGiB).Enough());
}

}  // namespace
