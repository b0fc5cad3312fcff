// The CUE sheets `trell rip` writes are read back by the emulator's CUE reader to the disc they
// came from: the same audio tracks at the same places, and the same audio in every block.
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
                 {"demo-extra,minutes=1", ""}};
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
        // The rip holds the audio tracks, which end where the first session does.
        std::vector<const emu::DiscTrack*> audio;
        for (const emu::DiscTrack& t : d.tracks)
            if (!t.data)
                audio.push_back(&t);
        ASSERT_EQ(i.tracks.size(), audio.size());
        for (size_t n = 0; n < audio.size(); ++n) {
            EXPECT_EQ(i.tracks[n].number, audio[n]->number);
            EXPECT_EQ(i.tracks[n].start, audio[n]->start) << "track " << n + 1;
            EXPECT_FALSE(i.tracks[n].data);
        }
        EXPECT_EQ(i.leadOut, d.SessionLeadOut(1));
        for (int32_t b = 0; b < i.leadOut; b += 75) {
            const uint32_t n = static_cast<uint32_t>(std::min(75, i.leadOut - b));
            ASSERT_EQ(DiscBytes(*image, b * 588LL, n * 588), DiscBytes(*disc, b * 588LL, n * 588))
                << "blocks from " << b;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
