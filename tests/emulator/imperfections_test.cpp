// The configured imperfections: positioning errors, read errors, BUSY, speed, transfer limit
// and disc removal or change, all repeatable from the seed.
#include <algorithm>
#include <map>
#include <set>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

std::vector<int64_t> Offsets(const std::string& spec, int reads) {
    Drive d(spec);
    std::vector<int64_t> v;
    for (int i = 0; i < reads; ++i) {
        int32_t block = 6000 + 50 * i;  // inside track 2's music
        Result r = d.In(SonyRead(block, 1), 2352);
        EXPECT_TRUE(r.Good()) << r.Sense();
        v.push_back(DemoOffset(r.data, block));
    }
    return v;
}

TEST(Positioning, ErrorsStayInTheConfiguredRangeAndRepeatWithTheSeed) {
    std::vector<int64_t> a = Offsets("sony561:demo,jitter=-2..3,shift=5,seed=7", 40);
    std::set<int64_t> blocks, frames;
    for (int64_t off : a) {
        ASSERT_NE(off, INT64_MIN);
        int64_t b = (off + 5 + 588 * 10) / 588 - 10;  // the whole-block part, frames within -5..5
        int64_t f = off - b * 588;
        EXPECT_GE(b, -2);
        EXPECT_LE(b, 3);
        EXPECT_GE(f, -5);
        EXPECT_LE(f, 5);
        blocks.insert(b);
        frames.insert(f);
    }
    EXPECT_GE(blocks.size(), 4u);  // the range is used, not one value
    EXPECT_GE(frames.size(), 5u);
    EXPECT_EQ(Offsets("sony561:demo,jitter=-2..3,shift=5,seed=7", 40), a);
    EXPECT_NE(Offsets("sony561:demo,jitter=-2..3,shift=5,seed=8", 40), a);
    EXPECT_EQ(Offsets("sony561:demo,drift=2", 3),
              (std::vector<int64_t>{2 * 588, 2 * 588, 2 * 588}));
}

// jitter-rate and shift-rate: only that share of the reads is misplaced, the rest is exact.
TEST(Positioning, ARateHitsOnlyItsShareOfTheReads) {
    struct Case {
        const char* spec;
        double minExact, maxExact;  // share of the reads placed exactly
    };
    const Case cases[] = {
        {"sony561:demo,jitter=3..5,seed=2", 0, 0},
        {"sony561:demo,jitter=3..5,jitter-rate=0.25,seed=2", 0.6, 0.9},
        {"sony561:demo,shift=10..20,shift-rate=0.5,seed=2", 0.35, 0.65},
        {"sony561:demo,jitter=3..5,jitter-rate=0,shift=1..2,shift-rate=0,seed=2", 1, 1},
        {"sony561:demo,jitter=3..5,jitter-rate=1,shift=1..2,shift-rate=0.001,seed=2", 0, 0},
    };
    // Only reads whose audio is found at one place count: an exact drive's read of digital
    // silence is found at the silence's first frame, wherever it was asked.
    const std::vector<int64_t> exactly = Offsets("sony561:demo", 200);
    for (const Case& c : cases) {
        const std::vector<int64_t> offsets = Offsets(c.spec, 200);
        int exact = 0, counted = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (exactly[i] == 0) {
                ++counted;
                exact += offsets[i] == 0;
            }
        }
        ASSERT_GT(counted, 150);
        EXPECT_GE(exact, c.minExact * counted) << c.spec;
        EXPECT_LE(exact, c.maxExact * counted) << c.spec;
        for (const int64_t off : offsets) {
            ASSERT_NE(off, INT64_MIN) << c.spec;
        }
    }
    // At the default rate of 1 the reads are misplaced as without the key, seed for seed.
    EXPECT_EQ(Offsets("sony561:demo,jitter=-2..3,shift=5,jitter-rate=1,shift-rate=1,seed=7", 40),
              Offsets("sony561:demo,jitter=-2..3,shift=5,seed=7", 40));
}

TEST(Positioning, DataBeforeTheDiscReadsAsZeros) {
    Drive d("sony561:demo,drift=-5");
    Result r = d.In(SonyRead(0, 10), 23520);
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + 5 * 2352),
              std::vector<uint8_t>(5 * 2352, 0));
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin() + 5 * 2352, r.data.end()),
              DiscBytes(*Demo(), 0, 5 * 588));
}

TEST(ReadFailures, ErrorsAndBusyComeAtTheirRatesAndRepeat) {
    auto outcomes = [](const std::string& spec) {
        Drive d(spec);
        std::string s;
        for (int i = 0; i < 400; ++i) {
            Result r = d.In(SonyRead(2000, 2), 2 * 2352);
            if (r.status == emu::SCSI_BUSY)
                s += 'B';
            else if (r.Good())
                s += '.';
            else {
                EXPECT_EQ(r.Sense(), "3/11");
                s += 'E';
            }
        }
        return s;
    };
    std::string a = outcomes("sony561:demo,errors=0.25,busy=0.1,seed=3");
    long errors = std::count(a.begin(), a.end(), 'E'), busy = std::count(a.begin(), a.end(), 'B');
    EXPECT_GT(errors, 60);
    EXPECT_LT(errors, 120);
    EXPECT_GT(busy, 20);
    EXPECT_LT(busy, 65);
    EXPECT_EQ(outcomes("sony561:demo,errors=0.25,busy=0.1,seed=3"), a);
    EXPECT_EQ(outcomes("sony561:demo"), std::string(400, '.'));
}

TEST(ReadLimits, LargestTransferAndReadSpeed) {
    Drive d("sony561:demo,maxblocks=10");
    EXPECT_EQ(d->MaxTransferBytes(), 23520u);
    EXPECT_TRUE(d.In(SonyRead(0, 10), 23520).Good());
    EXPECT_EQ(d.In(SonyRead(0, 11), 11 * 2352).Sense(), "5/24");

    Drive fast("sony561:demo");
    EXPECT_EQ(fast->MaxTransferBytes(), 65536u);
    fast.In(SonyRead(0, 27), 27 * 2352);
    EXPECT_EQ(fast.Clock().NowMicros(), 0);  // as fast as possible: no waiting

    Drive slow("sony561:demo,speed=2");
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(slow.In(SonyRead(i * 15, 15), 15 * 2352).Good());
    EXPECT_EQ(slow.Clock().NowMicros(), 1'000'000);  // 150 blocks at 2x: one second
}

TEST(DiscEvents, EjectAndChangeAfterReadsOrTime) {
    Drive e("sony561:demo,eject-after=3");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(e.In(SonyRead(0, 1), 2352).Good());
    EXPECT_EQ(e.None(kTestUnitReady).Sense(), "2/3A");

    Drive c("sony561:demo,change-after=2,change-to=demo-mixed");
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(c.In(SonyRead(0, 1), 2352).Good());
    EXPECT_EQ(c.In(ReadToc(4), 4).Sense(), "6/28");
    Result toc = c.In(ReadToc(4), 4);
    ASSERT_TRUE(toc.Good());
    EXPECT_EQ(toc.data[3], 8);  // the mixed disc has eight tracks

    Drive t("sony561:demo,change-after=1.5s");
    EXPECT_TRUE(t.None(kTestUnitReady).Good());
    t.Clock().Advance(1'500'000);
    EXPECT_EQ(t.None(kTestUnitReady).Sense(), "6/28");
    EXPECT_TRUE(t.None(kTestUnitReady).Good());
}

}  // namespace
