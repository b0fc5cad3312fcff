// Piecewise reading with re-synchronisation over a simulated drive whose positioning the test
// sets: consecutive pieces must join into exactly the disc's audio.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/disc/CDToc.h"
#include "engine/drives/PieceReader.h"
#include "engine/drives/Sony561CDRom.h"
#include "tests/engine/drives/FakeCDInterface.h"

namespace {

constexpr uint32_t B = CD_BLOCK_BYTES;

int g_yields = 0;
void CountYield() {
    g_yields++;
}

struct Rig {
    explicit Rig(uint32_t blocks, uint16_t readLength = 27)
        : io(fake::MakeDisc(blocks), readLength), drive(0, &io, openResult, CountYield) {
        CCDToc toc;
        drive.GetCDToc(toc);
        drive.PresyncOn();
        drive.SetAudioReadMode();
    }

    // Reads [from, to) piece by piece as the copy does and returns what was delivered.
    CZylErr ReadRange(uint32_t from, uint32_t to, std::vector<uint8_t>& out) {
        CCDBuffer buffer;
        for (uint32_t pos = from; pos < to;) {
            CZylErr result = drive.ReadAudioData(buffer, pos, io.readLength);
            if (result) {
                return result;
            }
            const uint32_t n = std::min(buffer.SyncTransferLength(), to - pos);
            EXPECT_GT(n, 0u);
            if (n == 0) {
                break;
            }
            const uint8_t* data = buffer.ReadBuffer() + buffer.SyncOffset();
            out.insert(out.end(), data, data + size_t{n} * B);
            pos += n;
        }
        return CZylCDRomErr();
    }

    CZylErr openResult;
    fake::FakeCDInterface io;
    CSony561CDRom drive;
};

// Where the delivered stream starts on the disc, in bytes (the first piece is a plain read, so
// it starts wherever the drive put it).
int64_t StreamOrigin(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& stream) {
    const void* hit = memmem(disc.data(), disc.size(), stream.data(), B);
    return hit ? static_cast<const uint8_t*>(hit) - disc.data() : -1;
}

// The disc's byte at a position; silence outside it, as a drive delivers past the lead-out.
uint8_t DiscByte(const std::vector<uint8_t>& disc, int64_t at) {
    return (at >= 0 && at < static_cast<int64_t>(disc.size())) ? disc[at] : 0;
}

// Index of the first byte where the stream leaves the disc, or -1 when it follows it throughout.
int64_t FirstDeparture(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& stream,
                       int64_t origin, int64_t silentFrom = INT64_MAX) {
    for (size_t i = 0; i < stream.size(); ++i) {
        const int64_t at = origin + static_cast<int64_t>(i);
        const uint8_t expected = at >= silentFrom ? 0 : DiscByte(disc, at);
        if (stream[i] != expected) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

struct Positioning {
    const char* name;
    // Frames relative to the requested start, from the read's start and a random source.
    int64_t (*offset)(uint32_t start, std::mt19937& random);
};

const Positioning kPositionings[] = {
    {"exact", [](uint32_t, std::mt19937&) { return int64_t{0}; }},
    {"one block early", [](uint32_t, std::mt19937&) { return int64_t{-588}; }},
    {"two blocks late", [](uint32_t, std::mt19937&) { return int64_t{2 * 588}; }},
    {"37 frames late", [](uint32_t, std::mt19937&) { return int64_t{37}; }},
    {"jitter of 8 frames",
     [](uint32_t, std::mt19937& r) { return int64_t{static_cast<int>(r() % 17) - 8}; }},
    {"jitter of 2 blocks",
     [](uint32_t, std::mt19937& r) { return int64_t{static_cast<int>(r() % 2353) - 1176}; }},
    {"growing drift", [](uint32_t start, std::mt19937&) { return int64_t{start / 7}; }},
    {"far jumps now and then",
     [](uint32_t, std::mt19937& r) { return int64_t{r() % 10 == 0 ? 30 * 588 : -3}; }},
};

TEST(ReadAudioData, PresyncJoinsPiecesIntoTheDiscWithoutGapOrRepetition) {
    for (const Positioning& p : kPositionings) {
        for (uint8_t substitute : {0, 1}) {
            SCOPED_TRACE(std::string(p.name) + (substitute ? ", last block substituted" : ""));
            Rig rig(1500);
            std::mt19937 random(7);
            rig.io.positioning = [&](uint32_t start, uint16_t) { return p.offset(start, random); };
            rig.drive.SetLastBlockSynFlag(substitute);
            std::vector<uint8_t> stream;
            // From block 100 up to the lead-out: more than fifty pieces.
            ASSERT_FALSE(rig.ReadRange(100, 1500, stream));
            ASSERT_EQ(stream.size(), size_t{1400} * B);
            const int64_t origin = StreamOrigin(rig.io.disc, stream);
            ASSERT_GE(origin, 0);
            // With substitution the drive never reads the block before the lead-out: the stream
            // goes silent where the drive's last read of the range ended.
            int64_t silentFrom = INT64_MAX;
            if (substitute) {
                const fake::Command& last = rig.io.reads.back();
                silentFrom = last.origin + int64_t{last.count} * B;
            }
            EXPECT_EQ(FirstDeparture(rig.io.disc, stream, origin, silentFrom), -1);
            for (const fake::Command& read : rig.io.reads) {
                EXPECT_LE(read.start + read.count, 1500u - substitute);
            }
        }
    }
}

TEST(ReadAudioData, PresyncOffReadsPlainPiecesThatDoNotJoinOnAnInexactDrive) {
    Rig exact(2000, 20);
    exact.drive.PresyncOff();
    std::vector<uint8_t> stream;
    ASSERT_FALSE(exact.ReadRange(1000, 1060, stream));
    ASSERT_EQ(exact.io.reads.size(), 3u);
    EXPECT_EQ(exact.io.reads[0].start, 1000u);
    EXPECT_EQ(exact.io.reads[1].start, 1020u);
    EXPECT_EQ(exact.io.reads[2].start, 1040u);
    EXPECT_EQ(FirstDeparture(exact.io.disc, stream, int64_t{1000} * B), -1);

    // A drive 5 frames off on alternate reads: the seams lose or repeat 5 frames.
    Rig inexact(2000, 20);
    inexact.drive.PresyncOff();
    int reads = 0;
    inexact.io.positioning = [&](uint32_t, uint16_t) { return int64_t{(reads++ % 2) ? 5 : 0}; };
    stream.clear();
    ASSERT_FALSE(inexact.ReadRange(1000, 1060, stream));
    EXPECT_EQ(FirstDeparture(inexact.io.disc, stream, int64_t{1000} * B), int64_t{20} * B);
}

TEST(ReadAudioData, OverlappedReadStartsEarlyAndMeasuresDrift) {
    Rig rig(3000);
    CCDBuffer buffer;
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1000, 27));
    EXPECT_EQ(buffer.SyncOffset(), 0u);
    EXPECT_EQ(buffer.SyncTransferLength(), 27u);

    // An exact drive: 3 blocks early, the tail sits in the second block read.
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1027, 27));
    EXPECT_EQ(rig.io.reads.back().start, 1024u);
    EXPECT_EQ(buffer.SyncOffset(), 3 * B);
    EXPECT_EQ(buffer.SyncTransferLength(), 24u);
    EXPECT_EQ(rig.drive.GetDrift(), 0);

    // A drive that now delivers one block early: drift 1, and the next read starts a block later.
    rig.io.positioning = [](uint32_t, uint16_t) { return int64_t{-588}; };
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1051, 27));
    EXPECT_EQ(rig.drive.GetDrift(), 1);
    const uint32_t next = 1051 + buffer.SyncTransferLength();
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, next, 27));
    EXPECT_EQ(rig.io.reads.back().start, next + 1 - 3);
}

TEST(ReadAudioData, SilentTailMatchesWhereExpectedElseAtTheFirstSilentBlock) {
    struct Case {
        const char* name;
        int64_t secondReadOffset;  // frames
        uint32_t syncOffset;
    };
    const Case cases[] = {
        // The read starts at 204, inside the silence: the tail is where it belongs.
        {"drive in place", 0, 3 * B},
        // The read delivers from 209 on: the expected place holds music, so the tail matches
        // the first silent block and the piece goes on with the music after the silence.
        {"drive five blocks late", 5 * 588, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(600);
        // Blocks 200 to 209 silent; the first read ends in the silence.
        std::memset(&rig.io.disc[200 * B], 0, 10 * B);
        CCDBuffer buffer;
        ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 180, 27));
        rig.io.positioning = [&](uint32_t, uint16_t) { return c.secondReadOffset; };
        ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 207, 27));
        EXPECT_EQ(buffer.SyncOffset(), c.syncOffset);
    }
}

TEST(ReadAudioData, RangeLimitsAndTheBlockBeforeTheLeadOut) {
    Rig rig(500);
    CCDBuffer buffer;
    CZylErr past = rig.drive.ReadAudioData(buffer, 501, 27);
    EXPECT_EQ(past.GetGeneralErrorClass(), ZYL_ERRCLASS_CDROM);
    EXPECT_EQ(past.GetGeneralError(), 2u);
    EXPECT_FALSE(rig.drive.ReadAudioData(buffer, 500, 27));
    EXPECT_EQ(buffer.SyncTransferLength(), 0u);
    EXPECT_TRUE(rig.io.reads.empty());

    // A plain read that would end at the lead-out: one block fewer, then a block of silence.
    rig.drive.SetLastBlockSynFlag(1);
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 490, 27));
    ASSERT_EQ(rig.io.reads.size(), 1u);
    EXPECT_EQ(rig.io.reads[0].count, 9u);
    ASSERT_EQ(buffer.SyncTransferLength(), 10u);
    EXPECT_EQ(std::memcmp(buffer.ReadBuffer(), &rig.io.disc[490 * B], 9 * B), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.ReadBuffer() + 9 * B, buffer.ReadBuffer() + 10 * B),
              std::vector<uint8_t>(B, 0));

    // Only the unreadable block asked for: nothing is read, one block of silence is delivered.
    rig.drive.SetAudioReadMode();
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 499, 27));
    EXPECT_EQ(rig.io.reads.size(), 1u);
    ASSERT_EQ(buffer.SyncTransferLength(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.ReadBuffer(), buffer.ReadBuffer() + B),
              std::vector<uint8_t>(B, 0));
}

// A read the drive reports good but that delivers no block is a failed attempt: nothing from
// before the module's buffer becomes the tail, and the next attempt's data is used.
TEST(ReadAudioData, AGoodReadOfNoBlocksIsAFailedAttempt) {
    struct Case {
        const char* name;
        bool presync;
        std::deque<uint16_t> deliveries;  // of the reads after the first piece
        bool succeeds;
    };
    const Case cases[] = {
        {"plain, once", false, {0}, true},
        {"overlapped, once", true, {0}, true},
        {"overlapped, three times", true, {0, 0, 0}, true},
        {"overlapped, every attempt", true, {0, 0, 0, 0}, false},
        {"plain, every attempt", false, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(3000);
        c.presync ? rig.drive.PresyncOn() : rig.drive.PresyncOff();
        CCDBuffer buffer;
        ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1000, 27));
        const uint32_t next = 1000 + buffer.SyncTransferLength();
        rig.io.deliveries = c.deliveries;
        const CZylErr result = rig.drive.ReadAudioData(buffer, next, 27);
        EXPECT_EQ(static_cast<bool>(result), !c.succeeds);
        if (!c.succeeds) {
            continue;
        }
        ASSERT_GT(buffer.SyncTransferLength(), 0u);
        EXPECT_EQ(std::memcmp(buffer.ReadBuffer() + buffer.SyncOffset(), &rig.io.disc[next * B],
                              size_t{buffer.SyncTransferLength()} * B),
                  0);
        // And the piece after it joins on.
        const uint32_t after = next + buffer.SyncTransferLength();
        ASSERT_FALSE(rig.drive.ReadAudioData(buffer, after, 27));
        EXPECT_EQ(std::memcmp(buffer.ReadBuffer() + buffer.SyncOffset(), &rig.io.disc[after * B],
                              size_t{buffer.SyncTransferLength()} * B),
                  0);
    }
}

// A short transfer from a drive that cannot read the block before the lead-out: the silence
// stands for that block only, never for the blocks the transfer left out.
TEST(ReadAudioData, ShortTransferBeforeTheSubstitutedBlockAddsNoSilence) {
    for (bool presync : {false, true}) {
        SCOPED_TRACE(presync ? "overlapped" : "plain");
        Rig rig(500);
        rig.drive.SetLastBlockSynFlag(1);
        presync ? rig.drive.PresyncOn() : rig.drive.PresyncOff();
        std::vector<uint8_t> stream;
        CCDBuffer buffer;
        ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 460, 20));
        stream.assign(buffer.ReadBuffer(), buffer.ReadBuffer() + 20 * B);
        // The read that would end at the lead-out delivers 4 of its blocks.
        rig.io.deliveries = {4};
        for (uint32_t pos = 480; pos < 500;) {
            ASSERT_FALSE(rig.drive.ReadAudioData(buffer, pos, 27));
            const uint32_t n = buffer.SyncTransferLength();
            ASSERT_GT(n, 0u);
            const uint8_t* data = buffer.ReadBuffer() + buffer.SyncOffset();
            stream.insert(stream.end(), data, data + size_t{n} * B);
            pos += n;
        }
        ASSERT_EQ(stream.size(), size_t{40} * B);
        std::vector<uint8_t> want(rig.io.disc.begin() + 460 * B, rig.io.disc.end());
        std::fill(want.end() - B, want.end(), 0);
        EXPECT_TRUE(stream == want)
            << "differs from block "
            << (std::mismatch(stream.begin(), stream.end(), want.begin()).first - stream.begin()) /
                   B;
    }
}

// Four failed attempts end a read; a BUSY answer is asked again without using up an attempt.
TEST(ReadAudioData, ReadErrorsAreRetriedFourTimes) {
    struct Case {
        std::deque<uint16_t> errors;
        uint32_t expectedError;
        size_t reads;  // reads after the first piece
    };
    const Case cases[] = {
        {{ZYLDRV_CHECK_CONDITION, ZYLDRV_BUSY, ZYLDRV_CHECK_CONDITION}, 0, 4},
        {{ZYLDRV_CHECK_CONDITION, ZYLDRV_NOT_READY, ZYLDRV_CHECK_CONDITION, ZYLDRV_CHECK_CONDITION},
         ZYLDRV_CHECK_CONDITION,
         4},
        {{ZYLDRV_CHECK_CONDITION, ZYLDRV_BUSY, ZYLDRV_NOT_READY, ZYLDRV_BUSY,
          ZYLDRV_CHECK_CONDITION, ZYLDRV_CHECK_CONDITION},
         ZYLDRV_CHECK_CONDITION,
         6},
    };
    for (const Case& c : cases) {
        for (uint8_t presync : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << c.errors.size() << " errors, presync " << int(presync));
            Rig rig(3000);
            std::vector<uint8_t> stream;
            ASSERT_FALSE(rig.ReadRange(1000, 1027, stream));
            if (!presync) {
                rig.drive.PresyncOff();
            }
            rig.io.readErrors = c.errors;
            CCDBuffer buffer;
            CZylErr result = rig.drive.ReadAudioData(buffer, 1027, 27);
            EXPECT_EQ(result.GetGeneralError(), c.expectedError);
            EXPECT_EQ(rig.io.reads.size(), 1 + c.reads);
            if (!result) {
                // The retry after the failed plain read is overlapped, and joins exactly.
                EXPECT_EQ(
                    std::memcmp(buffer.ReadBuffer() + buffer.SyncOffset(), &rig.io.disc[1027 * B],
                                buffer.SyncTransferLength() * size_t{B}),
                    0);
            } else {
                EXPECT_EQ(result.GetGeneralErrorClass(), ZYL_ERRCLASS_OSAPI);
            }
        }
    }
}

TEST(ReadAudioData, NoMatchAfterAllTriesIsResyncError) {
    Rig rig(3000);
    CCDBuffer buffer;
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1000, 27));
    // From now on the drive delivers from somewhere else entirely.
    rig.io.positioning = [](uint32_t start, uint16_t) {
        return int64_t{(2000 - int64_t{start}) * 588};
    };
    CZylErr result = rig.drive.ReadAudioData(buffer, 1027, 27);
    EXPECT_EQ(result.GetGeneralErrorClass(), ZYL_ERRCLASS_CDROM);
    EXPECT_EQ(result.GetGeneralError(), 1u);
    // The widened windows were tried: reads from 50 blocks before the place on.
    uint32_t earliest = UINT32_MAX;
    for (const fake::Command& read : rig.io.reads) {
        earliest = std::min(earliest, read.start);
    }
    EXPECT_EQ(earliest, 1027u - 50);

    // The failure kept the previous tail: once the drive behaves, the read joins again.
    rig.io.positioning = [](uint32_t, uint16_t) { return int64_t{0}; };
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1027, 27));
    EXPECT_EQ(std::memcmp(buffer.ReadBuffer() + buffer.SyncOffset(), &rig.io.disc[1027 * B], B), 0);
}

TEST(ReadAudioData, TransferTooLargeShrinksTheReadLength) {
    Rig rig(3000);
    rig.io.maxTransfer = 26;
    CCDBuffer buffer;
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1000, 27));
    ASSERT_EQ(rig.io.reads.size(), 2u);
    EXPECT_EQ(rig.io.reads[1].count, 26u);
    EXPECT_EQ(rig.io.reads[1].dataLength, 26 * B);
    ASSERT_EQ(rig.io.ioctls.size(), 1u);
    EXPECT_EQ(rig.io.ioctls[0], std::make_pair(uint32_t{ZYL_IOCTL_SETREADLENGTH}, uint16_t{26}));
    EXPECT_EQ(rig.drive.GetReadLength(), 26u);

    Rig tiny(3000, 3);
    tiny.io.maxTransfer = 0;
    CZylErr result = tiny.drive.ReadAudioData(buffer, 1000, 3);
    EXPECT_EQ(result.GetGeneralError(), uint32_t{ZYLDRV_TRANSFER_TOO_LARGE});
    EXPECT_EQ(tiny.io.reads.size(), 3u);
}

TEST(ReadAudioData, WaitsForTheReadYielding) {
    Rig rig(3000);
    rig.io.busyPolls = 3;
    g_yields = 0;
    CCDBuffer buffer;
    ASSERT_FALSE(rig.drive.ReadAudioData(buffer, 1000, 27));
    EXPECT_EQ(g_yields, 3);
}

}  // namespace

namespace {

// Exposes the search on a buffer and tail of the test's making.
class SearchProbe : public CSony561CDRom {
  public:
    explicit SearchProbe(fake::FakeCDInterface& io)
        : CSony561CDRom(0, &io, OpenResult(), nullptr) {}
    // Matches tail in the buffer, with the tail expected at byte `expected` of the data.
    uint8_t Search(CCDBuffer& buffer, const uint8_t* tail, int64_t expected = 0) {
        PieceReader::Tail& previous = Pieces().PreviousTail();
        std::memcpy(previous.bytes, tail, B);
        previous.expected = previous.usual = expected;
        previous.uniform = 0;
        return SyncCDData(buffer, 0, 0);
    }
    // Matches a tail of digital silence expected at byte `expected` of the data.
    uint8_t SearchSilence(CCDBuffer& buffer, int64_t expected) {
        PieceReader::Tail& previous = Pieces().PreviousTail();
        std::memset(previous.bytes, 0, B);
        previous.expected = previous.usual = expected;
        previous.uniform = 1;
        return SyncCDData(buffer, 0, 0);
    }

  private:
    static CZylErr& OpenResult() {
        static CZylErr result;
        return result;
    }
};

// The search as a plain loop over every sample-frame position whose 2352 bytes end before the
// data: the only match, or of several the one nearest to `expected` (the earlier of two as near).
int64_t NaiveMatch(const uint8_t* data, uint32_t blocks, const uint8_t* tail,
                   int64_t expected = 0) {
    int64_t best = -1;
    for (size_t p = 0; p + B < size_t{blocks} * B; p += 4) {
        const int64_t at = static_cast<int64_t>(p);
        if (std::memcmp(data + p, tail, B) == 0 &&
            (best < 0 || std::abs(at - expected) < std::abs(best - expected))) {
            best = at;
        }
    }
    return best;
}

TEST(SyncCDData, FindsTheFirstSampleFrameMatchLikeThePlainSearch) {
    fake::FakeCDInterface io(fake::MakeDisc(4), 27);
    SearchProbe probe(io);
    std::mt19937 random(11);
    constexpr uint32_t m = 27;
    std::vector<uint8_t> data(size_t{m} * B);
    CDBuffer record{data.data(), m, m};
    const std::vector<uint8_t> source = fake::MakeDisc(2, 99);
    const uint8_t* tail = source.data();

    struct Case {
        const char* name;
        std::vector<int64_t> plants;  // byte offsets where the tail is written, in order
        int64_t expected = 0;         // where the tail is expected
    };
    const Case cases[] = {
        {"aligned", {5 * B + 8}},
        {"aligned, expected elsewhere", {5 * B + 8}, 20 * B},
        {"off the frame grid first, then on it", {3 * B + 2, 9 * B + 12}},
        {"off the grid only", {4 * B + 1}},
        {"ending at the end of the data", {(m - 1) * B}},
        {"last candidate: nothing new follows", {(m - 1) * B - 4}},
        {"two on the grid, the first expected", {7 * B, 2 * B + 4}, 3 * B},
        {"two on the grid, the second expected", {7 * B, 2 * B + 4}, 6 * B},
        {"two on the grid, as near to both", {7 * B, 2 * B + 4}, 4 * B + B / 2 + 2},
        {"none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(random());
        }
        // Decoys sharing the tail's first words.
        std::memcpy(&data[B], tail, 64);
        std::memcpy(&data[11 * B + 4], tail, B - 4);
        for (int64_t at : c.plants) {
            std::memcpy(&data[static_cast<size_t>(at)], tail, B);
        }
        CCDBuffer buffer(&record);
        const int64_t expected = NaiveMatch(data.data(), m, tail, c.expected);
        const uint8_t found = probe.Search(buffer, tail, c.expected);
        if (expected < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        const uint32_t offset = static_cast<uint32_t>(expected) + B;
        const uint32_t whole = (offset + B - 1) / B;
        EXPECT_EQ(found, whole < m ? 1 : 0);
        if (found) {
            EXPECT_EQ(buffer.SyncOffset(), offset);
            EXPECT_EQ(buffer.SyncTransferLength(), m - whole);
        }
    }
}

TEST(SyncCDData, AgreesWithThePlainSearchOnSilenceAndPartialCopies) {
    fake::FakeCDInterface io(fake::MakeDisc(4), 27);
    SearchProbe probe(io);
    std::mt19937 random(5);
    constexpr uint32_t m = 12;
    std::vector<uint8_t> data(size_t{m} * B);
    CDBuffer record{data.data(), m, m};
    std::vector<uint8_t> tail(B);
    for (int trial = 0; trial < 300; ++trial) {
        // Quiet material: mostly silence with a few small samples, in the tail and the data.
        for (uint8_t& byte : tail) {
            byte = random() % 16 == 0 ? static_cast<uint8_t>(random() % 3) : 0;
        }
        for (uint8_t& byte : data) {
            byte = random() % 16 == 0 ? static_cast<uint8_t>(random() % 3) : 0;
        }
        // Copies of the tail, some cut short, at random byte positions.
        for (int copies = random() % 4; copies > 0; --copies) {
            const size_t at = random() % (data.size() - B);
            const size_t length = random() % 2 ? B : random() % B;
            std::memcpy(&data[at], tail.data(), length);
        }
        CCDBuffer buffer(&record);
        const int64_t near = static_cast<int64_t>(random() % (data.size() - B)) / 4 * 4;
        const int64_t expected = NaiveMatch(data.data(), m, tail.data(), near);
        const uint8_t found = probe.Search(buffer, tail.data(), near);
        const uint32_t whole = expected < 0 ? m : (static_cast<uint32_t>(expected) + B + B - 1) / B;
        ASSERT_EQ(found, whole < m ? 1 : 0) << trial;
        if (found) {
            ASSERT_EQ(buffer.SyncOffset(), static_cast<uint32_t>(expected) + B) << trial;
        }
    }
}

// A silent tail matches anywhere in a silent stretch: the match is the place nearest to where
// the tail is expected, clamped into the stretches that hold a whole block of silence, and none
// without an expected place.
TEST(SyncCDData, PlacesASilentTailNearestToWhereItIsExpected) {
    fake::FakeCDInterface io(fake::MakeDisc(4), 27);
    SearchProbe probe(io);
    constexpr uint32_t m = 12;
    std::vector<uint8_t> data(size_t{m} * B);
    CDBuffer record{data.data(), m, m};

    struct Case {
        const char* name;
        std::vector<std::pair<size_t, size_t>> silent;  // byte ranges [from, to) of silence
        int64_t expected;                               // where the tail is expected
        int64_t match;                                  // where it is matched, -1: nowhere
    };
    const Case cases[] = {
        {"expected inside the stretch", {{2 * B, 6 * B}}, 3 * B + 8, 3 * B + 8},
        {"expected past the stretch's last start", {{2 * B, 6 * B}}, 5 * B + 400, 5 * B},
        {"expected before the stretch", {{2 * B, 6 * B}}, B, 2 * B},
        {"between two stretches, the nearer wins", {{B, 3 * B}, {7 * B, 10 * B}}, 5 * B, 7 * B},
        {"between two stretches, the other nearer", {{B, 3 * B}, {8 * B, 10 * B}}, 4 * B, 2 * B},
        {"between two stretches, as near to both: the earlier",
         {{B, 3 * B}, {7 * B, 10 * B}},
         4 * B + B / 2,
         2 * B},
        {"a stretch shorter than a block", {{2 * B, 3 * B - 4}}, 2 * B, -1},
        {"no expected place", {{2 * B, 6 * B}}, -1, -1},
        {"the stretch ending the data: one block follows", {{9 * B, 12 * B}}, 11 * B, 10 * B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Audio that never repeats one sample frame for a block: odd, changing samples.
        for (size_t i = 0; i < data.size(); i += 2) {
            const uint16_t sample = static_cast<uint16_t>(2 * (i % 5000) + 1);
            std::memcpy(&data[i], &sample, 2);
        }
        for (const auto& [from, to] : c.silent) {
            std::memset(&data[from], 0, to - from);
        }
        CCDBuffer buffer(&record);
        const uint8_t found = probe.SearchSilence(buffer, c.expected);
        if (c.match < 0) {
            EXPECT_EQ(found, 0);
            continue;
        }
        ASSERT_EQ(found, 1);
        const uint32_t offset = static_cast<uint32_t>(c.match) + B;
        EXPECT_EQ(buffer.SyncOffset(), offset);
        EXPECT_EQ(buffer.SyncTransferLength(), m - (offset + B - 1) / B);
    }
}
}  // namespace
