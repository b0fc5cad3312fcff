/*
 * Exercises the reading and editing of INI text, its saving to disk, and the device rows built
 * from it. Text goes in through SetText or Load, lookups and edits work in memory, and nothing
 * reaches the disk until Save. Edits are compared with the complete text, so a disturbed comment,
 * blank line or neighbouring key shows up. The cases that save use a folder of their own, and the
 * last ones pass the parsed text to DeviceTypeRows and check the fixed-size records it returns.
 */
#include "engine/profile/ProfileFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/profile/DeviceIni.h"

namespace {

namespace fs = std::filesystem;

// Holds the odd shapes the reader has to take: a comment, spaces inside the brackets and around
// the equals sign, a quoted value with spaces to keep, and a line without an equals sign.
const char* const kSample =
    "; settings\n"
    "[Other]\n"
    "Volume=7\n"
    "\n"
    "[ defaults ]\n"
    "  sampleRate = 22050  \n"
    "Title=\"  spaced  \"\n"
    "Odd\n"
    "\n"
    "[Last]\n"
    "x=1\n";

TEST(ProfileFile, FindsSectionsAndKeysInAnyCase) {
    CProfileFile p;
    p.SetText(kSample);
    // Volume stands only in [Other], so asking [Defaults] for it must fail: a search does not run
    // on into another section. Odd has no equals sign and counts as missing, not as an empty
    // value.
    struct Case {
        const char* section;
        const char* key;
        const char* expected;  // null: not found
    } cases[] = {
        {"Defaults", "SampleRate", "22050"}, {"DEFAULTS", "samplerate", "22050"},
        {"Defaults", "Title", "  spaced  "}, {"Other", "volume", "7"},
        {"Defaults", "Volume", nullptr},     {"Defaults", "Odd", nullptr},
        {"Missing", "x", nullptr},           {"Last", "x", "1"},
    };
    for (const Case& c : cases) {
        std::string value;
        const bool found = p.Find(c.section, c.key, value);
        EXPECT_EQ(found, c.expected != nullptr) << c.section << "/" << c.key;
        if (c.expected && found) {
            EXPECT_EQ(value, c.expected);
        }
    }
    EXPECT_EQ(p.GetString("Defaults", "Nothing", "<Error>"), "<Error>");
}

TEST(ProfileFile, ReadsIntegersAsTheWindowsFunctionDoes) {
    // Digits are read up to the first other character, so "0x10" gives 0, and the result wraps at
    // 32 bits: 4294967596 is 2^32 + 300 and gives 300.
    struct Case {
        const char* value;
        int32_t expected;
    } cases[] = {
        {"300", 300}, {"-1", -1},         {"+12", 12},         {"12abc", 12}, {"abc", 0},
        {"", 0},      {"4294967295", -1}, {"4294967596", 300}, {" 8 ", 8},    {"0x10", 0},
    };
    for (const Case& c : cases) {
        CProfileFile p;
        p.SetText(std::string("[S]\nk=") + c.value + "\n");
        // The default of 99 must not come out of any row: a key that is present but empty or not a
        // number gives 0, and the default is for a missing key alone.
        EXPECT_EQ(p.GetInt("S", "K", 99), c.expected) << c.value;
    }
    CProfileFile empty;
    EXPECT_EQ(empty.GetInt("S", "k", -1), -1);
}

TEST(ProfileFile, WritingAKeyKeepsEverythingElse) {
    CProfileFile p;
    p.SetText(kSample);
    // The new line takes the caller's spelling and drops the old indent and spaces, while the
    // section's header stays as it was.
    p.SetInt("DEFAULTS", "SAMPLERATE", 11025);  // replaced where it stands
    // The blank line before [Last] stays a separator: the key goes above it, right below Odd.
    p.SetString("defaults", "New", "v");        // added after the section's last line
    p.SetInt("Added", "ScrX", -1);              // a new section at the end
    EXPECT_EQ(p.Text(),
              "; settings\n"
              "[Other]\n"
              "Volume=7\n"
              "\n"
              "[ defaults ]\n"
              "SAMPLERATE=11025\n"
              "Title=\"  spaced  \"\n"
              "Odd\n"
              "New=v\n"
              "\n"
              "[Last]\n"
              "x=1\n"
              "\n"
              "[Added]\n"
              "ScrX=-1\n");
    EXPECT_EQ(p.GetInt("added", "scrx", 0), -1);
}

TEST(ProfileFile, ALineBreakAnywhereIsRefusedAndLeavesTheFileAsItWas) {
    // An accepted break would let a value, key or section name add lines of its own, such as a
    // [Defaults] header. The last row names a section that does not exist, so a refusal that came
    // after creating it would leave [New] behind.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "k", "a\nb"}, {"S", "k", "a\r\n[Defaults]"}, {"S", "k", "\r"},
        {"S", "k\nx", "v"}, {"S\n[T]", "k", "v"},          {"New", "k", "v\n"},
    };
    for (const Case& c : cases) {
        CProfileFile p;
        p.SetText("[S]\nk=old\n");
        EXPECT_FALSE(p.SetString(c.section, c.key, c.value)) << c.section << "/" << c.key;
        EXPECT_EQ(p.Text(), "[S]\nk=old\n") << c.section << "/" << c.key;
    }
}

TEST(ProfileFile, EveryValueReadsBackAsItWasWritten) {
    // Reading trims and takes off one pair of quotes; writing quotes what would be changed so.
    const char* values[] = {"plain", "\"Live\"", "  spaced  ", "\"\"", "\"",
                            "a\"b",  "\"half",   " x",         "",     "\"\"\"\""};
    for (const char* value : values) {
        CProfileFile p;
        ASSERT_TRUE(p.SetString("S", "k", value));
        CProfileFile back;
        back.SetText(p.Text());
        EXPECT_EQ(back.GetString("S", "k", "<missing>"), value) << p.Text();
    }
    CProfileFile p;
    p.SetString("S", "k", "plain");
    EXPECT_EQ(p.Text(), "[S]\nk=plain\n");  // nothing else is quoted
}

TEST(ProfileFile, DeletingTheLastKeyOfASectionRemovesTheSection) {
    CProfileFile p;
    p.SetText("[A]\nx=1\n\n[B]\ny=2\nz=3\n\n[C]\nw=4\n");
    EXPECT_TRUE(p.DeleteKey("b", "Y"));
    EXPECT_EQ(p.Text(), "[A]\nx=1\n\n[B]\nz=3\n\n[C]\nw=4\n");
    // z is the last key of B, so the header and the blank line after it go too, leaving one blank
    // line between A and C.
    EXPECT_TRUE(p.DeleteKey("B", "z"));
    EXPECT_EQ(p.Text(), "[A]\nx=1\n\n[C]\nw=4\n");
    // The return value tells whether there was a key to remove.
    EXPECT_FALSE(p.DeleteKey("B", "z"));
    EXPECT_FALSE(p.DeleteKey("A", "missing"));
    // C has no blank line after it, so the one that parted it from A stays at the end of the text.
    EXPECT_TRUE(p.DeleteKey("C", "w"));
    EXPECT_EQ(p.Text(), "[A]\nx=1\n\n");
}

class ProfileFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/trell-profile-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(ProfileFileOnDisk, SavesIntoNewFoldersAndReplacesTheFileWhole) {
    // Neither a nor a/b exists yet, so Load fails and Save has to make both folders.
    const std::string path = (m_dir / "a" / "b" / "zyl4w.ini").string();
    CProfileFile p;
    EXPECT_FALSE(p.Load(path));
    p.SetInt("Defaults", "Volume", 240);
    std::string error;
    ASSERT_TRUE(p.Save(path, error)) << error;
    // The second save goes over an existing file, where the first made a new one.
    p.SetInt("Defaults", "Volume", 12);
    ASSERT_TRUE(p.Save(path, error)) << error;

    CProfileFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Text(), "[Defaults]\nVolume=12\n");
    // Nothing of the temporary files is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "a" / "b"), fs::directory_iterator()),
              1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A file made by mkstemp starts as 0600; a saved file that kept such a mode could not be read
    // by other users.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(ProfileFileOnDisk, AFailedSaveLeavesTheOldFile) {
    const std::string path = (m_dir / "zyl4w.ini").string();
    std::ofstream(path) << "[Defaults]\nVolume=1\n";
    CProfileFile p;
    p.SetInt("Defaults", "Volume", 2);
    // More than the 1024 bytes allowed below, so the write is bound to fail partway.
    p.SetString("Defaults", "Padding", std::string(4096, 'x'));
    // The disk is full halfway through the new file: a file size limit makes the write fail
    // (for root too, whom a read-only folder would not stop).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    // Only the soft limit is lowered, as a process without privileges can raise it again up to the
    // hard one.
    small.rlim_cur = 1024;
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
    // write fail with an error that Save can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    const bool saved = p.Save(path, error);
    // Put back before the checks, since the limit holds for every file the process writes, a
    // redirected test report included.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    CProfileFile back;
    ASSERT_TRUE(back.Load(path));
    EXPECT_EQ(back.Text(), "[Defaults]\nVolume=1\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
        << "the temporary file is removed";
}

// A name as long as the field leaves no room for a terminator, so the length is bounded by the
// field's size.
std::string Identity(const KnownCDTypes& row) {
    return std::string(row.identity, strnlen(row.identity, sizeof row.identity));
}

TEST(DeviceIni, RowsMatchOnlyTheExactModelNames) {
    CProfileFile p;
    p.SetText(
        "[cdtypes]\n"
        "NumTypes=8\n"
        "1=SONY    CD-ROM CDU-8003,SONY561\n"
        "2=TOSHIBA ,TOSHIBA3401\n"
        "3=NEC,NEC3X \n"  // trailing space trimmed as the profile functions do
        "4=NEC, NEC3X\n"
        "5=TEAC,sony561\n"
        "7=NOCOMMA\n"
        "8=TRELL   EMU,MMC\n");
    // Each key from 1 to NumTypes gives a row in its place, good or not, so rows[i] belongs to key
    // i + 1.
    const std::vector<KnownCDTypes> rows = trell::DeviceTypeRows(p);
    ASSERT_EQ(rows.size(), 8u);
    // A bad row holds <Error>, type 0xFF and a length of 8, which takes in the terminator after
    // its seven characters. A space at the end of the identity is part of it, as in TOSHIBA with 8
    // characters, while one before the model name spoils the match.
    struct Expect {
        const char* identity;
        uint16_t length;
        uint8_t type;
    } expected[] = {
        {"SONY    CD-ROM CDU-8003", 23, 1},
        {"TOSHIBA ", 8, 2},
        {"NEC", 3, 3},
        {"<Error>", 8, 0xFF},  // a space before the model name
        {"<Error>", 8, 0xFF},  // lower case
        {"<Error>", 8, 0xFF},  // key 6 missing
        {"<Error>", 8, 0xFF},  // no comma
        {"TRELL   EMU", 11, 4},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Identity(rows[i]), expected[i].identity) << "row " << i + 1;
        EXPECT_EQ(rows[i].compareLength, expected[i].length) << "row " << i + 1;
        EXPECT_EQ(rows[i].modelType, expected[i].type) << "row " << i + 1;
    }
}

TEST(DeviceIni, LongIdentitiesAreCutToTheRecordAndNoCountGivesNoRows) {
    CProfileFile p;
    // The identity has 30 characters and is cut to 26; the model name is taken from after the
    // comma, so the cut does not touch it.
    p.SetText("[CDTypes]\nNumTypes=1\n1=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123,NEC3X\n");
    const std::vector<KnownCDTypes> rows = trell::DeviceTypeRows(p);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::string(rows[0].identity, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(rows[0].compareLength, 26);
    EXPECT_EQ(rows[0].modelType, 3);

    // SetText replaces what the object held, so the NumTypes of the first text is gone and key 1
    // alone gives nothing.
    p.SetText("[CDTypes]\n1=NEC,NEC3X\n");
    EXPECT_TRUE(trell::DeviceTypeRows(p).empty());
}

}  // namespace
