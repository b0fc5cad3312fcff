// READ TOC/PMA/ATIP format 5: a CUE image's titles and performers as CD-TEXT packs, each
// closed by its CRC; a disc without text, or a drive older than MMC, reports none.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "emulator/disc/CdText.h"
#include "tests/emulator/EmuTest.h"

using namespace emutest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> CdTextCdb(uint16_t allocation) {
    std::vector<uint8_t> cdb = ReadToc(allocation);
    cdb[2] = 5;
    return cdb;
}

TEST(CdText, CrcIsTheInvertedCcittSum) {
    // CRC-16 CCITT from 0 of "123456789" is 0x31C3; leading zero bytes leave it unchanged.
    uint8_t pack[18] = {0, 0, 0, 0, 0, 0, 0, '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(emu::CdTextCrc(pack), 0xCE3C);
}

TEST(CdText, PacksOfASheetsText) {
    const fs::path dir =
        fs::temp_directory_path() / ("trell-emu-cdtext-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.bin", std::ios::binary) << std::string(2 * 100 * 2352, '\0');
    std::ofstream(dir / "a.cue") << "PERFORMER \"Band\"\nFILE \"a.bin\" BINARY\n"
                                    "  TRACK 01 AUDIO\n    TITLE \"Opening Song\"\n"
                                    "    INDEX 01 00:00:00\n"
                                    "  TRACK 02 AUDIO\n    TITLE \"B\"\n    INDEX 01 00:01:00\n";
    Drive drive("mmc:" + (dir / "a.cue").string());
    Result r = drive.In(CdTextCdb(1000), 1000);
    fs::remove_all(dir);
    ASSERT_TRUE(r.Good()) << r.Sense();
    // TITLE: NUL (the disc has none) "Opening Son" | "g" NUL "B" NUL, then PERFORMER: "Band" NUL
    // NUL NUL.
    ASSERT_EQ(r.data.size(), 4u + 3 * 18);
    EXPECT_EQ(r.data[0] << 8 | r.data[1], 2 + 3 * 18);
    struct Pack {
        uint8_t type, track, sequence, position;
        std::string text;
    } packs[] = {
        {0x80, 0, 0, 0, std::string("\0Opening Son", 12)},
        {0x80, 1, 1, 11, std::string("g\0B\0\0\0\0\0\0\0\0\0", 12)},
        {0x81, 0, 2, 0, std::string("Band\0\0\0\0\0\0\0\0", 12)},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint8_t* p = r.data.data() + 4 + i * 18;
        EXPECT_EQ(p[0], packs[i].type);
        EXPECT_EQ(p[1], packs[i].track);
        EXPECT_EQ(p[2], packs[i].sequence);
        EXPECT_EQ(p[3], packs[i].position);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 4), 12), packs[i].text);
        EXPECT_EQ(p[16] << 8 | p[17], emu::CdTextCrc(p));
    }
    // The allocation length cuts the reply, the header still giving the whole length.
    Result cut = drive.In(CdTextCdb(22), 22);
    ASSERT_TRUE(cut.Good());
    EXPECT_EQ(cut.data.size(), 22u);
    EXPECT_EQ(cut.data[1], 2 + 3 * 18);
}

TEST(CdText, NoneWithoutTextOrOnOlderDrives) {
    for (const char* spec : {"mmc:demo", "toshiba3401:demo"}) {
        SCOPED_TRACE(spec);
        Drive drive(spec);
        Result r = drive.In(CdTextCdb(1000), 1000);
        EXPECT_FALSE(r.Good());
        EXPECT_EQ(r.Sense(), "5/24");
    }
}

}  // namespace
