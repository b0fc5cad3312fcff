// The first-read check against a drive that misplaces the reads it is told to: which read is
// delivered (three must agree), how many extra reads it takes, and what it does when it gives up.
#include "engine/drives/FirstReadCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = CD_BLOCK_BYTES;
constexpr uint32_t kStart = 1000;
constexpr uint16_t kBlocks = 27;

// Audio that differs in every sample frame: a block's bytes come from its number.
std::vector<uint8_t> Disc(int64_t first, uint32_t blocks) {
    std::vector<uint8_t> data(blocks * kBlock);
    for (size_t i = 0; i < data.size(); ++i) {
        const uint64_t at = static_cast<uint64_t>(first) * kBlock + i;
        data[i] = static_cast<uint8_t>((at * 2654435761u) >> 13);
    }
    return data;
}

// A drive whose n-th read delivers the data of `offsets[n]` blocks later than asked, and fails
// the reads the test marks.
struct Drive {
    std::vector<int> offsets;
    bool failEarlierReads = false;
    std::vector<uint32_t> asked;
    std::vector<uint8_t> memory;
    CDBuffer record = {};

    CZylErr Read(CCDBuffer& buffer, uint32_t at, uint16_t count) {
        const size_t n = asked.size();
        asked.push_back(at);
        if (failEarlierReads && at < kStart) {
            return CZylCDRomErr(0, 1);
        }
        memory = Disc(at + (n < offsets.size() ? offsets[n] : 0), count);
        record = {memory.data(), count, count};
        buffer.SetBuffer(&record);
        return CZylErr();
    }
};

struct Case {
    const char* what;
    int firstOffset;           // how far the range's first read was misplaced
    std::vector<int> offsets;  // of the extra reads
    bool failEarlierReads;
    uint32_t extraReads;
    bool confirmed;
    int deliveredOffset;  // how far the delivered data lies from the range's start
};

TEST(FirstReadCheck, DeliversThePieceThreeReadsAgreeOn) {
    const Case cases[] = {
        {"an exact drive", 0, {0, 0}, false, 2, true, 0},
        {"a misplaced first read", 3, {0, 0, 0}, false, 3, true, 0},
        {"a misplaced second read", 0, {-2, 0, 0}, false, 3, true, 0},
        {"misplaced alike three times", 2, {2, 2}, false, 2, true, 2},
        {"never alike", 3, {1, 2, 4, 5, 6, 7, 8, 9}, false, 8, false, 3},
        {"alike in pairs only", 3, {5, 0, 5, 1, 2, 4, 6, 7}, false, 8, false, 5},
        {"nothing readable before the range", 0, {0, 0, 0}, true, 3, true, 0},
    };
    for (const Case& c : cases) {
        Drive drive;
        drive.offsets = c.offsets;
        drive.failEarlierReads = c.failEarlierReads;
        CFirstReadCheck check;
        std::vector<uint8_t> first = Disc(kStart + c.firstOffset, kBlocks);
        CDBuffer firstRecord = {first.data(), kBlocks, kBlocks};
        CCDBuffer buffer(&firstRecord);
        buffer.SetSyncOffset(0);
        buffer.SetSyncTransferLength(kBlocks);
        int64_t readStart = kStart;
        uint32_t readCount = kBlocks;
        check.Confirm(
            [&](CCDBuffer& b, uint32_t at, uint16_t count) { return drive.Read(b, at, count); },
            buffer, kStart, readStart, readCount);

        EXPECT_EQ(check.ExtraReads(), c.extraReads) << c.what;
        EXPECT_EQ(check.Unconfirmed(), c.confirmed ? 0u : 1u) << c.what;
        // The delivered piece starts at the range's start (as the agreeing reads place it) and
        // comes from the read that was kept.
        const uint32_t delivered = buffer.SyncTransferLength();
        ASSERT_GT(delivered, kBlocks / 2u) << c.what;
        EXPECT_EQ(buffer.SyncOffset(), (kStart - readStart) * kBlock) << c.what;
        EXPECT_EQ(readStart + readCount, readStart + buffer.SyncOffset() / kBlock + delivered);
        EXPECT_TRUE(std::memcmp(buffer.Data(), Disc(kStart + c.deliveredOffset, delivered).data(),
                                delivered * kBlock) == 0)
            << c.what;
        // Each extra read starts a little earlier, unless reading earlier failed.
        for (size_t i = 0; i < drive.asked.size(); ++i) {
            EXPECT_LE(drive.asked[i], kStart) << c.what;
            if (i > 0 && drive.asked[i - 1] < kStart && !c.failEarlierReads) {
                EXPECT_LT(drive.asked[i], drive.asked[i - 1]) << c.what;
            }
        }
        if (c.failEarlierReads) {
            EXPECT_EQ(drive.asked.back(), kStart) << c.what;
        }
    }
}

}  // namespace
