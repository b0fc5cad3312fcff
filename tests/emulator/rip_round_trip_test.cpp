// The CUE sheets `trell rip` writes are read back by the emulator's CUE reader to the disc they
// came from: the same tracks at the same places (a mixed-mode disc's data track too; an Enhanced
// CD's data session is no part of a rip), and the same audio and data in every block.
#include <cstdlib>
#include <filesystem>

#include "emulator/disc/CueImage.h"
#include "tests/emulator/EmuTest.h"

using namespace emutest;
namespace fs = std::filesystem;

namespace {

TEST(RipRoundTrip, TheRipsSheetReadsBackToTheDiscsTracksAndAudio) {
    const fs::path dir =
        fs::temp_directory_path() / ("trell-rip-cue-" + std::to_string(::getpid()));
    const struct {
        const char* disc;
        const char* format;
    } cases[] = {{"demo,minutes=1", ""},
                 {"demo,minutes=1", " --type wav"},
                 {"demo,minutes=1", " --type raw"},
                 {"demo,minutes=1", " --type aiff"},
                 {"demo-extra,minutes=1", ""},
                 {"demo-mixed,minutes=1", " --type wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.disc) + c.format);
        fs::remove_all(dir);
        const std::string cmd = std::string(TRELL_BIN_DIR) +
                                "/trell --quiet --emulate 'mmc:" + c.disc + "' rip '" +
                                dir.string() + "'" + c.format + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string error;
        std::shared_ptr<emu::Disc> disc;
        ASSERT_TRUE(emu::ParseDiscSpec(c.disc, disc, error)) << error;
        std::shared_ptr<emu::Disc> image = emu::OpenCueImage((dir / "disc.cue").string(), error);
        ASSERT_TRUE(image) << error;
        const emu::DiscLayout &d = disc->Layout(), &i = image->Layout();
        // The rip holds the tracks up to the last audio track, which ends where the first
        // session does.
        std::vector<const emu::DiscTrack*> kept;
        for (const emu::DiscTrack& t : d.tracks)
            kept.push_back(&t);
        while (!kept.empty() && kept.back()->data)
            kept.pop_back();
        ASSERT_EQ(i.tracks.size(), kept.size());
        for (size_t n = 0; n < kept.size(); ++n) {
            EXPECT_EQ(i.tracks[n].number, kept[n]->number);
            EXPECT_EQ(i.tracks[n].start, kept[n]->start) << "track " << n + 1;
            EXPECT_EQ(i.tracks[n].data, kept[n]->data) << "track " << n + 1;
        }
        EXPECT_EQ(i.leadOut, d.SessionLeadOut(1));
        for (int32_t b = 0; b < i.leadOut; b += 75) {
            const uint32_t n = static_cast<uint32_t>(std::min(75, i.leadOut - b));
            std::vector<uint8_t> back = DiscBytes(*image, b * 588LL, n * 588);
            std::vector<uint8_t> was = DiscBytes(*disc, b * 588LL, n * 588);
            // A data block is copied as its user data: the image builds its sector around it.
            for (uint32_t k = 0; k < n; ++k) {
                const emu::DiscTrack* t = d.TrackOf(b + static_cast<int32_t>(k));
                if (t && t->data) {
                    for (size_t at : {size_t{0}, size_t{2064}}) {
                        const size_t from = k * 2352 + at, to = from + (at == 0 ? 16 : 288);
                        std::fill(back.begin() + from, back.begin() + to, 0);
                        std::fill(was.begin() + from, was.begin() + to, 0);
                    }
                }
            }
            ASSERT_EQ(back, was) << "blocks from " << b;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
