// The track checksums against independent implementations: zlib's CRC-32 and the AccurateRip
// checksums of whipper's accuraterip-checksum over a WAVE file of the same audio.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "engine/verify/Checksums.h"
#include "tests/engine/verify/VerifyTestUtil.h"

namespace {

ZylTrackSums SumsInPieces(const Bytes& audio, bool first, bool last, size_t piece) {
    CTrackChecksums sums(audio.size() / 4, first, last);
    for (size_t at = 0; at < audio.size(); at += piece) {
        sums.OnAudio(audio.data() + at, std::min(piece, audio.size() - at));
    }
    return sums.Sums();
}

uint32_t PeerChecksum(const std::string& wav, const char* version, int track, int tracks) {
    const std::string out = RunCommand("accuraterip-checksum " + std::string(version) + " " + wav +
                                       " " + std::to_string(track) + " " + std::to_string(tracks));
    return static_cast<uint32_t>(std::strtoul(out.c_str(), nullptr, 16));
}

TEST(Crc32, EqualsZlibForEveryLengthAndSplit) {
    const Bytes audio = MakeAudio(700, 3);
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 1000u, 2800u}) {
        const uLong expected = crc32(0, audio.data(), static_cast<uInt>(length));
        EXPECT_EQ(ZylCrc32(0, audio.data(), length), expected) << length;
        // Continued over two pieces at an odd split.
        const size_t cut = length / 3;
        EXPECT_EQ(ZylCrc32(ZylCrc32(0, audio.data(), cut), audio.data() + cut, length - cut),
                  expected)
            << length;
    }
}

TEST(TrackChecksums, CrcOfTheTrackAndOfItsNonZeroSamples) {
    // Zero samples throughout, then a stretch of several blocks without any: pieces without a
    // zero sample take another way to the same CRC.
    Bytes audio = MakeAudio(588 * 3 + 17, 5);
    Bytes dense = MakeAudio(588 * 6, 6);
    for (size_t i = 0; i + 2 <= dense.size(); i += 2) {
        if (dense[i] == 0 && dense[i + 1] == 0) {
            dense[i] = 1;
        }
    }
    audio.insert(audio.end(), dense.begin(), dense.end());
    Bytes nonZero;
    for (size_t i = 0; i + 2 <= audio.size(); i += 2) {
        if (audio[i] != 0 || audio[i + 1] != 0) {
            nonZero.push_back(audio[i]);
            nonZero.push_back(audio[i + 1]);
        }
    }
    ASSERT_LT(nonZero.size(), audio.size());
    // Pieces of odd sizes cut frames in two: nothing may be lost or counted twice.
    for (size_t piece : {audio.size(), size_t{2352}, size_t{1001}, size_t{3}}) {
        const ZylTrackSums s = SumsInPieces(audio, false, false, piece);
        EXPECT_EQ(s.crc, crc32(0, audio.data(), static_cast<uInt>(audio.size()))) << piece;
        EXPECT_EQ(s.crcNonZero, crc32(0, nonZero.data(), static_cast<uInt>(nonZero.size())))
            << piece;
        EXPECT_EQ(s.frames, audio.size() / 4);
    }
}

// The first and last track rules as rows: where a track sits on the disc decides which frames
// count, so each row is checked against the peer with the same position.
struct ArCase {
    const char* name;
    size_t frames;
    int track;
    int tracks;
};

class AccurateRipPeer : public ::testing::TestWithParam<ArCase> {};

TEST_P(AccurateRipPeer, V1AndV2EqualThePeerProgram) {
    if (!HaveProgram("accuraterip-checksum")) {
        GTEST_SKIP() << "accuraterip-checksum (whipper) is not installed";
    }
    const ArCase& c = GetParam();
    TempDir dir;
    const Bytes audio = MakeAudio(c.frames, static_cast<uint32_t>(c.frames));
    const std::string wav = dir.Path("track.wav");
    WriteAll(wav, WaveImage(audio));
    const ZylTrackSums s = SumsInPieces(audio, c.track == 1, c.track == c.tracks, 2352 * 5 + 4);
    EXPECT_EQ(s.arV1, PeerChecksum(wav, "--accuraterip-v1", c.track, c.tracks));
    EXPECT_EQ(s.arV2, PeerChecksum(wav, "--accuraterip-v2", c.track, c.tracks));
    if (c.frames > 588 * 10) {
        EXPECT_NE(s.arV1, s.arV2);  // else the two could not tell a v1 from a v2 sum
    }
}

INSTANTIATE_TEST_SUITE_P(
    Positions, AccurateRipPeer,
    ::testing::Values(ArCase{"middle", 588 * 30 + 100, 2, 3}, ArCase{"first", 588 * 30, 1, 3},
                      ArCase{"last", 588 * 30, 3, 3}, ArCase{"only", 588 * 30, 1, 1},
                      ArCase{"first_barely_longer_than_skip", 588 * 5 + 1, 1, 2},
                      ArCase{"last_barely_longer_than_skip", 588 * 5 + 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrackChecksums, SkipsExactlyTheFirstAndLastFramesAccurateRipLeavesOut) {
    // A frame counts with its position as multiplier; changing a frame that is left out must not
    // move the checksum, and changing the first or last frame that counts must.
    const size_t frames = 588 * 12;
    Bytes audio = MakeAudio(frames, 9);
    const ZylTrackSums base = SumsInPieces(audio, true, true, 4096);
    struct Row {
        size_t frame;  // 0-based
        bool counts;
    } rows[] = {{0, false},
                {2938, false},
                {2939, true},
                {frames - 2941, true},
                {frames - 2940, false},
                {frames - 1, false}};
    for (const Row& r : rows) {
        Bytes changed = audio;
        changed[r.frame * 4] ^= 0x01;
        const ZylTrackSums s = SumsInPieces(changed, true, true, 4096);
        EXPECT_EQ(s.arV1 != base.arV1, r.counts) << r.frame;
        EXPECT_EQ(s.arV2 != base.arV2, r.counts) << r.frame;
        EXPECT_NE(s.crc, base.crc) << r.frame;
    }
}

TEST(TrackChecksums, OffsetFindingChecksumCoversBlock450Alone) {
    const size_t frames = 588 * 452;
    const Bytes audio = MakeAudio(frames, 11);
    const ZylTrackSums s = SumsInPieces(audio, false, false, 2352 * 7);
    // By hand: block 450's frames, multiplied by their positions 1..588 within the block.
    uint32_t expected = 0;
    for (uint32_t i = 0; i < 588; ++i) {
        const size_t at = (450 * 588 + i) * 4;
        const uint32_t v = audio[at] | audio[at + 1] << 8 | audio[at + 2] << 16 |
                           static_cast<uint32_t>(audio[at + 3]) << 24;
        expected += v * (i + 1);
    }
    EXPECT_EQ(s.arOffsetFind, expected);
    EXPECT_EQ(SumsInPieces(MakeAudio(588 * 450, 11), false, false, 2352).arOffsetFind, 0u);
}

}  // namespace
