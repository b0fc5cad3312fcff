// The read cache: a re-read of a cached block is served exactly as it was first delivered (the
// positioning error and the damage of that read included), read-ahead carries a stream on
// without new seeks, a read outside the cache seeks afresh, and FUA reads go past the cache
// where the drive honours them.
#include <algorithm>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

// Where a read's data came from (the music of track 2 is nowhere the same twice within the
// window).
int64_t Offset(const std::vector<uint8_t>& got, int32_t block) {
    return DemoOffset(got, block, 30);
}

// One block read as each model reads audio (the Toshiba in its audio density, the NEC in its
// audio mode, set before the first read).
struct ModelDrive {
    explicit ModelDrive(const std::string& model, const std::string& settings)
        : model(model), d(model + ":demo," + settings) {
        if (model == "toshiba3401")
            d.Out(ModeSelect6(12, 0x10), {0, 0, 0, 8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30});
        if (model == "nec500")
            d.Out({0xC5, 0x10, 0, 0, 0, 0, 0, 0, 12, 0},
                  {0, 0, 0, 0, 0x0F, 6, 0x20, 0, 0, 0, 0, 0});
    }
    std::vector<uint8_t> Read(int32_t block) {
        Result r;
        const uint32_t b = static_cast<uint32_t>(block);
        if (model == "mmc")
            r = d.In(ReadCd(b, 1), 2352);
        else if (model == "toshiba3401")
            r = d.In(LbaCdb(0x28, b, 1), 2352);
        else if (model == "nec500")
            r = d.In(LbaCdb(0xD4, b, 1), 2352);
        else
            r = d.In(SonyRead(block, 1), 2352);
        EXPECT_TRUE(r.Good()) << model << " block " << block << ": " << r.Sense();
        return r.data;
    }
    int64_t OffsetOf(int32_t block) { return Offset(Read(block), block); }
    std::string model;
    Drive d;
};

const char* const kModels[] = {"sony561", "toshiba3401", "nec500", "yamaha100", "mmc"};

// The positioning errors a drive without a cache makes in its first reads: the cached drive
// with the same seed draws the same, whether or not it uses them.
std::vector<int64_t> Uncached(const std::string& model, const std::string& settings,
                              const std::vector<int32_t>& blocks) {
    ModelDrive d(model, settings);
    std::vector<int64_t> v;
    for (int32_t b : blocks)
        v.push_back(d.OffsetOf(b));
    return v;
}

TEST(ReadCache, ReReadsReplayTheFirstDeliveryAndFarReadsSeekAfresh) {
    const std::string jitter = "jitter=-12..12,shift=-300..300,seed=6";
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        // Without a cache every read lands anew.
        const std::vector<int64_t> fresh = Uncached(model, jitter, {6000, 6000, 6000, 6000});
        ASSERT_NE(fresh[0], INT64_MIN);
        ASSERT_NE(fresh[0], fresh[1]) << "the seed must misplace the re-read differently";

        // With one: the re-read is the first read again; so is a read inside the read-ahead,
        // which continues the stream; a read before the cache, or past its end, seeks and lands
        // where that read's own error puts it.
        {
            ModelDrive d(model, jitter + ",cache=200");
            EXPECT_EQ(d.OffsetOf(6000), fresh[0]);
            EXPECT_EQ(d.OffsetOf(6000), fresh[0]) << "re-read from the cache";
            EXPECT_EQ(d.OffsetOf(6199), fresh[0]) << "the read-ahead's last block";
        }
        const std::vector<int64_t> seek = Uncached(model, jitter, {6000, 6200, 5999});
        {
            ModelDrive d(model, jitter + ",cache=200");
            EXPECT_EQ(d.OffsetOf(6000), fresh[0]);
            EXPECT_EQ(Offset(d.Read(6200), 6200), seek[1]) << "past the cache";
        }
        {
            ModelDrive d(model, jitter + ",cache=200");
            EXPECT_EQ(d.OffsetOf(6000), fresh[0]);
            EXPECT_EQ(Offset(d.Read(5999), 5999), seek[1]) << "before the cache";
        }
    }
}

// The cache keeps damage as it was read: the same wrong bytes and C2 pointers again, until a
// read elsewhere empties it; a sequential read stays in one stream.
TEST(ReadCache, DamageIsReplayedUntilTheCacheIsEmptied) {
    Drive d("mmc:demo,cache=100,unreadable=6000-6400,seed=8");
    const std::vector<uint8_t> cdb = ReadCd(6050, 1, 1, 0x12);
    const std::vector<uint8_t> first = d.In(cdb, 2352 + 294).data;
    ASSERT_EQ(first.size(), 2352u + 294);
    EXPECT_EQ(d.In(cdb, 2352 + 294).data, first);
    // Reading on: the window moves with the reads, and the old blocks leave it.
    for (int32_t b = 6051; b < 6300; b += 20)
        ASSERT_TRUE(d.In(ReadCd(static_cast<uint32_t>(b), 20), 20 * 2352).Good());
    EXPECT_NE(d.In(cdb, 2352 + 294).data, first);

    // A read of data blocks, of a play, or a disc change empty it too.
    Drive mixed("mmc:demo-mixed,cache=100,unreadable=6000-6400,seed=8");
    const std::vector<uint8_t> again = mixed.In(cdb, 2352 + 294).data;
    ASSERT_EQ(mixed.In(cdb, 2352 + 294).data, again);
    ASSERT_TRUE(mixed.In(ReadCd(10, 1, 0, 0xF8), 2352).Good());
    EXPECT_NE(mixed.In(cdb, 2352 + 294).data, again);
}

// FUA: READ(10) or READ(12) with the bit set drops what the cache holds before it is carried out,
// where the drive honours it (fua=on, the default); a drive that ignores it serves the cache.
// Models that read audio with READ(10) read the block itself so; the others send one of no
// blocks (the current models refuse READ(10) of audio blocks anyway).
TEST(ReadCache, FuaReadsGoPastTheCacheWhereHonoured) {
    const std::string jitter = "jitter=-12..12,shift=-300..300,seed=6";
    for (const char* model : {"toshiba3401", "sony561", "mmc"}) {
        for (const bool twelve : {false, true}) {
            for (const bool honoured : {true, false}) {
                SCOPED_TRACE(std::string(model) + (twelve ? " READ(12)" : " READ(10)") +
                             (honoured ? " fua=on" : " fua=off"));
                const std::vector<int64_t> fresh = Uncached(model, jitter, {6000, 6000});
                ModelDrive d(model, jitter + ",cache=200" + (honoured ? "" : ",fua=off"));
                EXPECT_EQ(d.OffsetOf(6000), fresh[0]);
                const bool audio = std::string(model) == "toshiba3401";
                const uint8_t n = audio ? 1 : 0;
                std::vector<uint8_t> fua =
                    twelve ? std::vector<uint8_t>{0xA8, 0x08, 0, 0, 0x17, 0x70, 0, 0, 0, n, 0, 0}
                           : std::vector<uint8_t>{0x28, 0x08, 0, 0, 0x17, 0x70, 0, 0, n, 0};
                Result r = d.d.In(fua, n * 2352u);
                ASSERT_TRUE(r.Good()) << r.Sense();
                // The block read with FUA is itself placed anew where the bit is honoured.
                const int64_t expected = honoured ? fresh[1] : fresh[0];
                if (audio)
                    EXPECT_EQ(Offset(r.data, 6000), expected);
                else
                    EXPECT_EQ(d.OffsetOf(6000), expected);
            }
        }
    }
    // READ(12) is a common command: its reserved bits are checked like READ(10)'s.
    Drive d("sony561:demo");
    EXPECT_EQ(d.In({0xA8, 0x01, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0}, 2048).Sense(), "5/24");
    EXPECT_EQ(d.In({0xA8, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0x80, 0}, 2048).Sense(), "5/24");
    EXPECT_EQ(d.In({0xA8, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0}, 2048).Sense(), "5/64");  // audio
}

}  // namespace
