// A scratched disc: damaged blocks that read back wrong by chance, unreadable ones that read back
// wrong every time, and the C2 error pointers a current drive gives for them (with the misses
// and false flags of real drives), all repeatable from the seed.
#include <algorithm>
#include <set>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

std::vector<uint8_t> Truth(int32_t block, uint32_t blocks = 1) {
    return DiscBytes(*Demo(), block * 588LL, blocks * 588);
}

// READ CD of audio with the error field: 1 (294 bytes of C2 pointers), 2 (296: and the block
// error byte and a pad byte).
std::vector<uint8_t> ReadWithC2(int32_t block, uint32_t count, uint8_t field = 1) {
    return ReadCd(static_cast<uint32_t>(block), count, 1, static_cast<uint8_t>(0x10 | field << 1));
}

// One block as read with C2 pointers: which bytes differ from the disc, which are flagged.
struct Read {
    std::vector<uint8_t> audio;
    std::vector<bool> wrong, flagged;
    size_t Wrong() const {
        return static_cast<size_t>(std::count(wrong.begin(), wrong.end(), true));
    }
};

Read ReadBlock(Drive& d, int32_t block) {
    Result r = d.In(ReadWithC2(block, 1), 2352 + 294);
    EXPECT_TRUE(r.Good()) << r.Sense();
    Read out;
    if (r.data.size() != 2352 + 294)
        return out;
    const std::vector<uint8_t> truth = Truth(block);
    out.audio.assign(r.data.begin(), r.data.begin() + 2352);
    for (size_t k = 0; k < 2352; ++k) {
        out.wrong.push_back(out.audio[k] != truth[k]);
        out.flagged.push_back((r.data[2352 + k / 8] >> (7 - k % 8)) & 1);
    }
    return out;
}

// Damaged blocks come back wrong in about the share of reads the rate says, differently each
// time, and exactly the wrong bytes are flagged; the blocks beside them read right and unflagged.
TEST(Damage, DamagedBlocksReadWrongByChanceAndC2FlagsExactlyTheWrongBytes) {
    struct Case {
        const char* spec;
        double rate;
    };
    const Case cases[] = {
        {"mmc:demo,damage=6000-6009,seed=4", 0.5},  // the default chance
        {"mmc:demo,damage=6000-6004+6005-6009,damage-rate=0.9,seed=4", 0.9},
        {"mmc:demo,damage=6000-6009,damage-rate=0.2,seed=5", 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        Drive d(c.spec);
        int wrongReads = 0, damagedReads = 0;
        for (int round = 0; round < 40; ++round) {
            std::set<std::vector<uint8_t>> seen;
            for (int32_t b = 5995; b < 6015; ++b) {
                const Read r = ReadBlock(d, b);
                ASSERT_EQ(r.audio.size(), 2352u);
                EXPECT_EQ(r.wrong, r.flagged) << "block " << b;
                const bool damaged = b >= 6000 && b <= 6009;
                if (!damaged) {
                    EXPECT_EQ(r.Wrong(), 0u) << "block " << b;
                    continue;
                }
                ++damagedReads;
                if (r.Wrong() > 0) {
                    ++wrongReads;
                    EXPECT_TRUE(seen.insert(r.audio).second) << "the same wrong bytes again";
                }
            }
        }
        const double share = static_cast<double>(wrongReads) / damagedReads;
        EXPECT_NEAR(share, c.rate, 0.08);
    }

    // A read of several blocks: each block's 2352 bytes, then its C2 pointers.
    Drive d("mmc:demo,unreadable=6003,seed=2");
    Result r = d.In(ReadWithC2(6000, 5), 5 * (2352 + 294));
    ASSERT_TRUE(r.Good()) << r.Sense();
    for (int i = 0; i < 5; ++i) {
        const uint8_t* block = r.data.data() + i * (2352 + 294);
        const std::vector<uint8_t> truth = Truth(6000 + i);
        size_t wrong = 0;
        for (size_t k = 0; k < 2352; ++k) {
            const bool bad = block[k] != truth[k];
            wrong += bad;
            EXPECT_EQ(bad, static_cast<bool>((block[2352 + k / 8] >> (7 - k % 8)) & 1))
                << "block " << 6000 + i << " byte " << k;
        }
        EXPECT_EQ(wrong > 0, i == 3) << "block " << 6000 + i;
    }
}

// Unreadable blocks are wrong on every read, every time differently; on the 1995 models too,
// which have no C2 pointers to say so.
TEST(Damage, UnreadableRangesAreWrongOnEveryRead) {
    for (const char* spec :
         {"mmc:demo,unreadable=7000-7002+7100", "sony561:demo,unreadable=7000-7002+7100"}) {
        SCOPED_TRACE(spec);
        Drive d(spec);
        const bool mmc = std::string(spec).rfind("mmc", 0) == 0;
        for (int32_t b : {6999, 7000, 7001, 7002, 7003, 7099, 7100, 7101}) {
            const bool unreadable = (b >= 7000 && b <= 7002) || b == 7100;
            std::set<std::vector<uint8_t>> seen;
            for (int round = 0; round < 20; ++round) {
                Result r = mmc ? d.In(ReadCd(static_cast<uint32_t>(b), 1), 2352)
                               : d.In(SonyRead(b, 1), 2352);
                ASSERT_TRUE(r.Good()) << r.Sense();
                EXPECT_EQ(r.data != Truth(b), unreadable) << "block " << b;
                seen.insert(r.data);
            }
            EXPECT_EQ(seen.size(), unreadable ? 20u : 1u) << "block " << b;
        }
    }
}

// The damage is on the disc, not at the address: a drive that reads two blocks late delivers the
// damaged block when asked for the one two before it.
TEST(Damage, DamageFollowsTheDiscUnderPositioningErrors) {
    Drive d("mmc:demo,drift=2,unreadable=6000");
    Result early = d.In(ReadWithC2(5998, 1), 2352 + 294);
    ASSERT_TRUE(early.Good());
    const std::vector<uint8_t> delivered = Truth(6000);
    size_t wrong = 0;
    for (size_t k = 0; k < 2352; ++k) {
        const bool bad = early.data[k] != delivered[k];
        wrong += bad;
        EXPECT_EQ(bad, static_cast<bool>((early.data[2352 + k / 8] >> (7 - k % 8)) & 1));
    }
    EXPECT_GT(wrong, 0u);
    Result at = d.In(ReadCd(6000, 1), 2352);
    EXPECT_EQ(at.data, Truth(6002));
    // Flags cover the wrong bytes of the block delivered, across a read that starts inside a
    // block: a drive with a sample shift.
    Drive shifted("mmc:demo,shift=100..100,unreadable=6001");
    Result r = shifted.In(ReadWithC2(6000, 2), 2 * (2352 + 294));
    ASSERT_TRUE(r.Good());
    const std::vector<uint8_t> truth = DiscBytes(*Demo(), 6000 * 588LL + 100, 2 * 588);
    for (int i = 0; i < 2; ++i)
        for (size_t k = 0; k < 2352; ++k) {
            const uint8_t* block = r.data.data() + i * (2352 + 294);
            const bool bad = block[k] != truth[i * 2352 + k];
            ASSERT_EQ(bad, static_cast<bool>((block[2352 + k / 8] >> (7 - k % 8)) & 1))
                << "block " << i << " byte " << k;
            if (bad) {  // only the bytes of block 6001 are wrong
                EXPECT_GE(i * 2352 + k, 2352u - 400);
                EXPECT_LT(i * 2352 + k, 2 * 2352u - 400);
            }
        }
}

// A random share of the disc's blocks is damaged: the same blocks for the same seed, read after
// read, others for another seed.
TEST(Damage, AShareOfTheBlocksIsDamaged) {
    auto damaged = [](const std::string& spec) {
        Drive d(spec);
        std::set<int32_t> blocks;
        for (int32_t b = 3000; b < 7000; b += 20) {
            Result r = spec.rfind("mmc", 0) == 0
                           ? d.In(ReadCd(static_cast<uint32_t>(b), 20), 20 * 2352)
                           : d.In(SonyRead(b, 20), 20 * 2352);
            EXPECT_TRUE(r.Good()) << r.Sense();
            const std::vector<uint8_t> truth = Truth(b, 20);
            for (int i = 0; i < 20; ++i)
                if (!std::equal(r.data.begin() + i * 2352, r.data.begin() + (i + 1) * 2352,
                                truth.begin() + i * 2352))
                    blocks.insert(b + i);
        }
        return blocks;
    };
    const std::set<int32_t> a = damaged("mmc:demo,damage-share=0.05,damage-rate=1,seed=9");
    EXPECT_GT(a.size(), 140u);
    EXPECT_LT(a.size(), 260u);
    EXPECT_EQ(damaged("sony561:demo,damage-share=0.05,damage-rate=1,seed=9"), a);
    EXPECT_NE(damaged("mmc:demo,damage-share=0.05,damage-rate=1,seed=10"), a);
}

// What real drives get wrong about C2: a share of the wrong bytes left unflagged, right bytes
// flagged at a rate; and the 296-byte layout's block error byte.
TEST(Damage, C2MissesFalseFlagsAndTheBlockErrorByte) {
    {
        Drive d("mmc:demo,unreadable=6000-6099,c2-miss=0.3,seed=3");
        size_t wrong = 0, missed = 0;
        for (int32_t b = 6000; b < 6100; ++b) {
            const Read r = ReadBlock(d, b);
            for (size_t k = 0; k < r.wrong.size(); ++k) {
                ASSERT_FALSE(r.flagged[k] && !r.wrong[k]) << "no false flags asked for";
                wrong += r.wrong[k];
                missed += r.wrong[k] && !r.flagged[k];
            }
        }
        ASSERT_GT(wrong, 5000u);
        EXPECT_NEAR(static_cast<double>(missed) / wrong, 0.3, 0.03);
    }
    {
        Drive d("mmc:demo,unreadable=6000-6019,c2-false=0.001,seed=3");
        size_t right = 0, falseFlags = 0;
        for (int32_t b = 5900; b < 6100; ++b) {
            const Read r = ReadBlock(d, b);
            for (size_t k = 0; k < r.wrong.size(); ++k) {
                ASSERT_TRUE(r.flagged[k] || !r.wrong[k]) << "no misses asked for";
                right += !r.wrong[k];
                falseFlags += !r.wrong[k] && r.flagged[k];
            }
        }
        EXPECT_NEAR(static_cast<double>(falseFlags) / right, 0.001, 0.0003);
    }
    // 296 bytes: the 294 of C2 pointers, their OR, a pad byte; the sub-channel after them.
    Drive d("mmc:demo,unreadable=6001,seed=3");
    std::vector<uint8_t> cdb = ReadWithC2(6000, 2, 2);
    cdb[10] = 2;
    Result r = d.In(cdb, 2 * (2352 + 296 + 16));
    ASSERT_TRUE(r.Good()) << r.Sense();
    Drive exact("mmc:demo");
    for (int i = 0; i < 2; ++i) {
        const uint8_t* c2 = r.data.data() + i * (2352 + 296 + 16) + 2352;
        uint8_t any = 0;
        for (int k = 0; k < 294; ++k)
            any |= c2[k];
        EXPECT_EQ(any != 0, i == 1);
        EXPECT_EQ(c2[294], any);
        EXPECT_EQ(c2[295], 0);
        std::vector<uint8_t> sub = ReadCd(static_cast<uint32_t>(6000 + i), 1, 0, 0);
        sub[10] = 2;
        EXPECT_EQ(std::vector<uint8_t>(c2 + 296, c2 + 312), exact.In(sub, 16).data);
    }
}

// C2 pointers are the mmc model's, on by default; without them READ CD refuses the error field
// and the capabilities page says so.
TEST(Damage, C2IsAnMmcCapability) {
    Drive on("mmc:demo"), off("mmc:demo,c2=off,unreadable=6000");
    EXPECT_EQ(ReadCapabilities(on) & 0x10, 0x10);
    EXPECT_EQ(ReadCapabilities(off) & 0x10, 0);
    EXPECT_EQ(ReadCapabilities(off) & 0x01, 0x01);
    EXPECT_EQ(off.In(ReadWithC2(6000, 1), 2352 + 294).Sense(), "5/24");
    EXPECT_EQ(off.In(ReadWithC2(6000, 1, 2), 2352 + 296).Sense(), "5/24");
    EXPECT_NE(off.In(ReadCd(6000, 1), 2352).data, Truth(6000));  // still damaged
}

// The same seed gives the same wrong bytes and flags in the same reads; another seed others.
TEST(Damage, RepeatsWithTheSeed) {
    auto reads = [](const std::string& spec) {
        Drive d(spec);
        std::vector<std::vector<uint8_t>> all;
        for (int i = 0; i < 30; ++i)
            all.push_back(d.In(ReadWithC2(6000 + i % 7, 3), 3 * (2352 + 294)).data);
        return all;
    };
    const std::string spec = "mmc:demo,damage=6000-6008,c2-miss=0.1,c2-false=0.0005,seed=";
    EXPECT_EQ(reads(spec + "21"), reads(spec + "21"));
    EXPECT_NE(reads(spec + "21"), reads(spec + "22"));
}

}  // namespace
