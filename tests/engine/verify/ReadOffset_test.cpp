// Read offset correction over emulated drives of each model: a drive with `offset=N` corrected by
// the same N yields the disc's own audio, with zeros only where the drive would have to read
// beyond the disc's start or end; and the checksums of a corrected copy equal those of the disc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/DriveSpec.h"
#include "engine/verify/AudioTap.h"
#include "engine/verify/Checksums.h"
#include "engine/verify/ReadOffset.h"
#include "tests/engine/files/FileTestUtil.h"
#include "tests/robustness/EmulatedRig.h"

namespace {

struct Collect : CAudioTap {
    std::vector<uint8_t> bytes;
    void OnAudio(const uint8_t* data, size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
};

// What a corrected copy of blocks [from, to) must hold: the disc's frames, and zeros for each
// frame whose uncorrected position lies outside the disc.
std::vector<uint8_t> Expected(int64_t from, int64_t to, int32_t offset) {
    std::shared_ptr<emu::Disc> disc;
    std::string error;
    EXPECT_TRUE(emu::OpenDisc("demo", 1, disc, error)) << error;
    const int64_t leadOutFrame = disc->Layout().leadOut * 588;
    std::vector<uint8_t> out(static_cast<size_t>(to - from) * CD_BLOCK_BYTES);
    std::string message;
    EXPECT_TRUE(disc->ReadFrames(from * 588, static_cast<uint32_t>((to - from) * 588), out.data(),
                                 message));
    for (int64_t f = from * 588; f < to * 588; ++f) {
        const int64_t source = f + offset;
        if (source < 0 || source >= leadOutFrame) {
            std::fill_n(out.begin() + (f - from * 588) * 4, 4, 0);
        }
    }
    return out;
}

struct Where {
    const char* name;
    int64_t from;  // blocks; negative counts back from the lead-out
    int64_t blocks;
};

constexpr Where kWheres[] = {{"start", 0, 40}, {"middle", 1500, 90}, {"end", -40, 40}};
constexpr int32_t kOffsets[] = {0, 6, 667, -1164, 30, 588, -588, 3000, -3000};
const char* const kModels[] = {"sony561", "toshiba3401", "nec500", "mmc"};

class OffsetTable : public ::testing::TestWithParam<const char*> {};

TEST_P(OffsetTable, CorrectedReadsAreTheDiscsOwnAudio) {
    for (int32_t offset : kOffsets) {
        robust::Rig rig(",offset=" + std::to_string(offset), GetParam());
        ASSERT_TRUE(rig.Ready());
        int32_t leadOut = 0;
        rig.toc.TrackTime(static_cast<uint8_t>(rig.toc.LastTrack() + 1))->GetTime(leadOut);
        for (const Where& w : kWheres) {
            const int64_t from = w.from >= 0 ? w.from : leadOut + w.from;
            CCDTime start, end;
            start.SetTime(static_cast<int32_t>(from));
            end.SetTime(static_cast<int32_t>(from + w.blocks));
            Collect tap;
            rig.engine->SetAudioTap(&tap);
            rig.engine->SetReadOffset(offset);
            const CZylErr tapped = rig.engine->TapRange(start, end);
            ASSERT_FALSE(tapped) << w.name << " " << offset << " class "
                                 << tapped.GetGeneralErrorClass() << " code "
                                 << tapped.GetGeneralError();
            const std::vector<uint8_t> expected = Expected(from, from + w.blocks, offset);
            ASSERT_EQ(tap.bytes.size(), expected.size()) << w.name << " " << offset;
            EXPECT_TRUE(tap.bytes == expected)
                << GetParam() << " " << w.name << " offset " << offset;
            rig.engine->SetAudioTap(nullptr);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, OffsetTable, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param); });

TEST(ReadOffset, UncorrectedDriveIsOffByItsOffsetAndSmallPiecesJoinExactly) {
    // Without the correction the audio is shifted by exactly the drive's offset; with it, pieces
    // of seven blocks (many re-cuts, each carrying a part block over) still join exactly.
    const int64_t from = 300, blocks = 60;
    {
        robust::Rig rig(",offset=30");
        ASSERT_TRUE(rig.Ready());
        Collect tap;
        rig.engine->SetAudioTap(&tap);
        CCDTime start, end;
        start.SetTime(from);
        end.SetTime(from + blocks);
        ASSERT_FALSE(rig.engine->TapRange(start, end));
        const std::vector<uint8_t> shifted = Expected(from, from + blocks + 1, 0);
        ASSERT_NE(std::count(shifted.begin(), shifted.end(), 0), static_cast<long>(shifted.size()));
        EXPECT_TRUE(std::equal(tap.bytes.begin() + 30 * 4, tap.bytes.end(), shifted.begin()));
        EXPECT_FALSE(tap.bytes == Expected(from, from + blocks, 0));
    }
    robust::Rig rig(",offset=-1164,maxblocks=7");
    ASSERT_TRUE(rig.Ready());
    Collect tap;
    rig.engine->SetAudioTap(&tap);
    rig.engine->SetReadOffset(-1164);
    CCDTime start, end;
    start.SetTime(from);
    end.SetTime(from + blocks);
    ASSERT_FALSE(rig.engine->TapRange(start, end));
    EXPECT_TRUE(tap.bytes == Expected(from, from + blocks, -1164));
}

TEST(ReadOffset, CorrectedCopyHasTheDiscsChecksums) {
    // The copy path's tap: a whole copy into a file sees the same audio as the disc holds.
    robust::Rig rig(",offset=667", "toshiba3401");
    ASSERT_TRUE(rig.Ready());
    const int64_t from = 700, blocks = 300;
    CTrackChecksums sums(blocks * 588, false, false);
    rig.engine->SetAudioTap(&sums);
    rig.engine->SetReadOffset(667);
    CCDTime start, end;
    start.SetTime(from);
    end.SetTime(from + blocks);
    TempDir dir;
    const std::string path = dir.Path("copy.wav");
    std::unique_ptr<CZylSndFile> file(rig.engine->GetFileObj(path.c_str(), FileTypeWave, 0));
    ASSERT_FALSE(rig.engine->CopyToFile(start, end, *file, nullptr, 0));
    file.reset();
    const std::vector<uint8_t> disc = Expected(from, from + blocks, 667);
    const Bytes written = ReadAll(path);
    ASSERT_EQ(written.size(), 44 + disc.size());
    EXPECT_TRUE(std::equal(disc.begin(), disc.end(), written.begin() + 44));
    CTrackChecksums reference(blocks * 588, false, false);
    reference.OnAudio(disc.data(), disc.size());
    EXPECT_EQ(sums.Sums().crc, reference.Sums().crc);
    EXPECT_EQ(sums.Sums().arV2, reference.Sums().arV2);
    EXPECT_EQ(sums.Sums().frames, uint64_t(blocks) * 588);
}

}  // namespace
