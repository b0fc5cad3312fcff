// CD-TEXT from a CUE image to the engine: the emulated drive answers READ TOC format 5 with the
// sheet's titles and performers in packs, and CCDTextNames reads them back through the driver
// module's pass-through. Damaged packs lose only the strings they carried parts of.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/disc/CdText.h"
#include "engine/core/Engine.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "engine/names/CDTextNames.h"

namespace fs = std::filesystem;

namespace {

// A three-track audio image of `sheetBody` (after its FILE line) in a fresh folder.
std::string WriteImage(const fs::path& dir, const std::string& sheetBody) {
    fs::create_directories(dir);
    std::ofstream(dir / "a.bin", std::ios::binary) << std::string(3 * 40 * 2352, '\x11');
    std::ofstream(dir / "a.cue", std::ios::binary) << "FILE \"a.bin\" BINARY\n" + sheetBody;
    return (dir / "a.cue").string();
}

const char* kTracks =
    "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 01 00:00:40\n"
    "  TRACK 03 AUDIO\n    INDEX 01 00:01:05\n";

// The names CCDTextNames reads from an emulated `model` drive holding the image.
struct Read {
    bool loaded = false;
    std::vector<std::string> titles, performers;  // disc, tracks 1 to 3
};
Read ReadNames(const std::string& model, const std::string& cue) {
    setenv("TRELL_EMULATE", (model + ":" + cue).c_str(), 1);
    Read read;
    CZylOSAPIErr interfaceResult;
    CSCSIInterface io(interfaceResult);
    EXPECT_FALSE(interfaceResult);
    CZylErr engineResult = interfaceResult;
    CEngine engine(engineResult, nullptr, &io, nullptr, 0);
    CDriveInf listed{}, info{};
    for (int more = engine.GetFirstDrive(listed); more; more = engine.GetNextDrive(listed))
        info = listed;
    CCDRom* drive = nullptr;
    engine.SetCurrentDrive(info.driveId, drive);
    EXPECT_TRUE(drive);
    CCDTextNames names(&io, info.driveId);
    read.loaded = names.LoadNames();
    for (uint8_t t = 0; t <= 3; ++t) {
        read.titles.push_back(names.Title(t));
        read.performers.push_back(names.Performer(t));
    }
    char buffer[8] = "keep";
    EXPECT_EQ(names.GetCDTitle(buffer, sizeof buffer), !names.Title(0).empty());
    if (!names.Title(0).empty())
        EXPECT_EQ(std::string(buffer), names.Title(0).substr(0, 7));  // cut to the buffer
    else
        EXPECT_STREQ(buffer, "keep");
    unsetenv("TRELL_EMULATE");
    return read;
}

class CDTextNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("trell-cdtext-" + std::to_string(getpid()));
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(CDTextNamesTest, SheetTitlesAndPerformersReachTheEngine) {
    const std::string longTitle = "A Title Long Enough To Fill Several Packs Of Twelve Bytes";
    struct Row {
        const char* name;
        std::string head;                                     // sheet lines before the tracks
        std::vector<std::pair<int, std::string>> trackLines;  // after TRACK n's line
        std::vector<std::string> titles, performers;          // expected, UTF-8
    } rows[] = {
        {"no text", "", {}, {"", "", "", ""}, {"", "", "", ""}},
        {"disc only",
         "TITLE \"Album\"\nPERFORMER \"Band\"\n",
         {},
         {"Album", "", "", ""},
         {"Band", "", "", ""}},
        {"tracks, a long one, Latin-1 and UTF-8",
         "TITLE \"Caf\xE9\"\n",
         {{1, "TITLE \"One\""},
          {2, "TITLE \"" + longTitle + "\""},
          {3, "TITLE \"Ni\xC3\xB1o\""},
          {2, "PERFORMER \"Someone\""}},
         {"Caf\xC3\xA9", "One", longTitle, "Ni\xC3\xB1o"},
         {"", "", "Someone", ""}},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string tracks;
        for (int t = 1; t <= 3; ++t) {
            tracks += "  TRACK 0" + std::to_string(t) + " AUDIO\n";
            for (const auto& [n, line] : row.trackLines)
                if (n == t)
                    tracks += "    " + line + "\n";
            const char* starts[] = {"", "00:00:00", "00:00:40", "00:01:05"};
            tracks += std::string("    INDEX 01 ") + starts[t] + "\n";
        }
        Read read = ReadNames("mmc", WriteImage(dir_ / std::to_string(i++), row.head + tracks));
        EXPECT_EQ(read.loaded, row.name != std::string("no text"));
        EXPECT_EQ(read.titles, row.titles);
        EXPECT_EQ(read.performers, row.performers);
    }
}

TEST_F(CDTextNamesTest, DriveWithoutCdTextGivesNoNames) {
    // A SCSI-2 drive knows no format 5: the same image has no names there.
    const std::string cue = WriteImage(dir_, "TITLE \"Album\"\n" + std::string(kTracks));
    Read read = ReadNames("toshiba3401", cue);
    EXPECT_FALSE(read.loaded);
    EXPECT_EQ(read.titles, std::vector<std::string>(4));
}

TEST(CDTextParse, DamagedPacksLoseOnlyTheirStrings) {
    emu::DiscLayout layout;
    for (uint8_t n = 1; n <= 3; ++n)
        layout.tracks.push_back({n, n * 1000, false, 0, 1});
    // Pack 0: "Album" NUL "First" NUL; pack 1: "Second, long"; pack 2: " title" NUL "Third" NUL.
    layout.titles = {"Album", "First", "Second, long title", "Third"};
    layout.performers = {"Band"};
    std::vector<uint8_t> packs = emu::BuildCdTextPacks(layout);
    ASSERT_EQ(packs.size() % emu::kCdTextPackBytes, 0u);
    std::vector<uint8_t> reply(4, 0);
    reply.insert(reply.end(), packs.begin(), packs.end());
    reply[0] = static_cast<uint8_t>((reply.size() - 2) >> 8);
    reply[1] = static_cast<uint8_t>(reply.size() - 2);

    CCDTextNames names(nullptr, 0);
    ASSERT_TRUE(names.Parse(reply.data(), reply.size()));
    EXPECT_EQ(names.Title(2), "Second, long title");
    EXPECT_EQ(names.Performer(0), "Band");

    struct Case {
        const char* name;
        size_t pack;  // whose text byte is flipped
        std::vector<std::string> titles;
    } cases[] = {
        {"first pack", 0, {"", "", "Second, long title", "Third"}},
        {"start of a long title", 1, {"Album", "First", "", "Third"}},
        {"end of a long title", 2, {"Album", "First", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = reply;
        damaged[4 + c.pack * emu::kCdTextPackBytes + 6] ^= 0x01;
        names.Parse(damaged.data(), damaged.size());
        for (uint8_t t = 0; t <= 3; ++t)
            EXPECT_EQ(names.Title(t), c.titles[t]) << int(t);
        EXPECT_EQ(names.Performer(0), "Band");
    }
    // A length beyond the buffer is bounded by it; a header alone holds nothing.
    std::vector<uint8_t> cut(reply.begin(), reply.begin() + 4 + emu::kCdTextPackBytes);
    EXPECT_TRUE(names.Parse(cut.data(), cut.size()));
    EXPECT_EQ(names.Title(0), "Album");
    EXPECT_EQ(names.Title(2), "");  // its string never ended
    EXPECT_FALSE(names.Parse(reply.data(), 4));
}

}  // namespace
