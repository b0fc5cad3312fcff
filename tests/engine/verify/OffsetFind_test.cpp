// Finding the read offset from a response built here from the disc's own audio, over emulated
// drives with known offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/DriveSpec.h"
#include "engine/verify/Checksums.h"
#include "engine/verify/DiscIds.h"
#include "engine/verify/OffsetFind.h"
#include "tests/engine/verify/VerifyTestUtil.h"
#include "tests/robustness/EmulatedRig.h"

namespace {

uint32_t DirectBlockSum(const Bytes& samples, size_t first) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < 588; ++i) {
        const uint8_t* p = samples.data() + (first + i) * 4;
        // Each stereo frame is read as one little-endian 32-bit number and multiplied by its
        // position from 1 to 588; the sum wraps modulo 2^32. The top byte is cast first because
        // shifting it as an int could reach the sign bit.
        s += (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) * (i + 1);
    }
    return s;
}

TEST(SlidingBlockSums, EqualTheDirectSumAtEveryCorrection) {
    const int32_t range = 700;
    const Bytes samples = MakeAudio(588 + 2 * range + 10, 4);
    // Leaves room on both sides: at -700 the block starts at frame 3, and at +700 it covers frames
    // 1403 to 1990 of the 1998 made.
    const size_t first = range + 3;
    const std::vector<uint32_t> sums = ZylSlidingBlockSums(samples.data(), first, range);
    ASSERT_EQ(sums.size(), size_t{2 * range + 1});
    for (int32_t k : {-range, -699, -1, 0, 1, 333, range}) {
        // Index 0 belongs to correction -range, so correction 0 sits at index 700.
        EXPECT_EQ(sums[static_cast<size_t>(k + range)], DirectBlockSum(samples, first + k)) << k;
    }
}

// The response a database would serve for the emulated demo disc: per track the v2 checksum and
// the offset-finding checksum of the disc's own audio.
ZylArResponse ResponseFor(const CCDToc& toc, const ZylDiscIds& ids, uint8_t confidence) {
    // The audio is read from the disc directly and not through the drive, so the drive's offset
    // cannot enter the expected checksums.
    std::shared_ptr<emu::Disc> disc;
    std::string error;
    EXPECT_TRUE(emu::OpenDisc("demo", 1, disc, error));
    ZylArChunk chunk{ids.arId1, ids.arId2, ids.arCddb, {}};
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        const uint32_t start = toc.TrackBlock(static_cast<uint8_t>(n));
        // For the last track, n + 1 asks for the block where its audio ends.
        const uint32_t end = toc.TrackBlock(static_cast<uint8_t>(n + 1));
        std::vector<uint8_t> audio(size_t{end - start} * 2352);
        EXPECT_TRUE(
            disc->ReadFrames(int64_t{start} * 588, (end - start) * 588, audio.data(), error));
        // The first and last flags decide which frames count towards arV2; the sum over block 450
        // does not depend on them.
        CTrackChecksums sums(uint64_t{end - start} * 588, n == toc.FirstTrack(),
                             n == toc.LastTrack());
        sums.OnAudio(audio.data(), audio.size());
        chunk.tracks.push_back({confidence, sums.Sums().arV2, sums.Sums().arOffsetFind});
    }
    return ZylArResponse{{chunk}};
}

TEST(OffsetFind, FindsTheDrivesOffsetFromTheResponse) {
    for (int32_t offset : {0, 667, -1164, 6, 2999}) {
        robust::Rig rig(",offset=" + std::to_string(offset), "toshiba3401");
        ASSERT_TRUE(rig.Ready());
        ZylDiscIds ids;
        std::string error;
        ASSERT_TRUE(ZylComputeDiscIds(rig.toc, ids, error));
        const ZylArResponse response = ResponseFor(rig.toc, ids, 4);
        ZylOffsetFound found;
        ASSERT_FALSE(ZylFindReadOffset(*rig.engine, rig.toc, ids, response, found));
        EXPECT_TRUE(found.found) << offset;
        EXPECT_EQ(found.offset, offset);
        EXPECT_EQ(found.tracks, 7u) << offset;  // every track's block 450 agrees
        // Seven tracks with confidence 4 each.
        EXPECT_EQ(found.confidence, 28u) << offset;
        // The search reports the offset without leaving it set in the engine, which the second
        // search below reuses.
        EXPECT_EQ(rig.engine->GetReadOffset(), 0);
        // Two pressings of the same audio: each track counts once, the confidence of both.
        ZylArResponse two = response;
        two.chunks.push_back(ResponseFor(rig.toc, ids, 3).chunks[0]);
        ASSERT_FALSE(ZylFindReadOffset(*rig.engine, rig.toc, ids, two, found));
        EXPECT_EQ(found.offset, offset);
        EXPECT_EQ(found.tracks, 7u) << offset;
        // 7 * (4 + 3) = 49. The same found object is passed again, so its totals have to start
        // anew rather than add to the earlier 28.
        EXPECT_EQ(found.confidence, 49u) << offset;
    }
}

TEST(OffsetFind, NothingFoundForAnotherDiscOrOtherAudio) {
    robust::Rig rig(",offset=30");
    ASSERT_TRUE(rig.Ready());
    ZylDiscIds ids;
    std::string error;
    ASSERT_TRUE(ZylComputeDiscIds(rig.toc, ids, error));
    ZylArResponse response = ResponseFor(rig.toc, ids, 2);
    ZylArResponse other = response;
    // With another id1 the chunk belongs to a different disc and is ignored, although its
    // checksums would match. Finding nothing is not an error: the call succeeds and found stays
    // false.
    other.chunks[0].id1 += 1;
    ZylOffsetFound found;
    ASSERT_FALSE(ZylFindReadOffset(*rig.engine, rig.toc, ids, other, found));
    EXPECT_FALSE(found.found);
    for (ZylArEntry& e : response.chunks[0].tracks) {
        // Here the IDs match, but one flipped bit in each track's sum leaves no correction that
        // agrees.
        e.offsetFind ^= 0x100;
    }
    ASSERT_FALSE(ZylFindReadOffset(*rig.engine, rig.toc, ids, response, found));
    EXPECT_FALSE(found.found);
}

}  // namespace
