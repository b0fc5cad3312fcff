/*
 * Checks how a user's disc and track names are found, cut, written and refused in an INI file, and
 * how they are layered over the disc's own names. A table of contents is turned into a key, the
 * key in hexadecimal names the section, and names are answered only after SetDisc has picked that
 * section. Apart from the key table, the cases write a file, open a store on it, set the disc made
 * by ThreeTracks and compare buffers or the file's text. Writing is checked through a second store
 * too, so that a name held only in memory would not pass.
 */
#include "engine/names/TitleStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/disc/CDToc.h"
#include "engine/names/FallbackNames.h"
#include "tests/engine/disc/TocFixture.h"

namespace {

namespace fs = std::filesystem;

// Tracks at blocks 0, 100000 and 200000, lead-out at 250000: key 1 + 3 x 550000 = 0x192d51.
CCDToc ThreeTracks(uint8_t first = 1) {
    const CDToc raw = disc_test::MakeToc(first, {{0}, {100000}, {200000}}, 250000);
    return CCDToc(&raw, nullptr);
}

// Each case gets its own empty folder, which is removed with everything in it at the end; m_path
// names a file that does not exist until Write makes it.
class TitleStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X's, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/trell-titles-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        m_path = (m_dir / "zyl4w.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a store opens it. An existing file is replaced whole.
    void Write(const std::string& text) const { std::ofstream(m_path) << text; }
    std::string Read() const {
        std::ifstream in(m_path);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path m_dir;
    std::string m_path;
};

TEST(TitleStoreKey, IsOnePlusThreeTimesTheStartBlocksAndLeadOut) {
    struct Case {
        CDToc raw;
        uint32_t key;
        const char* section;
    } cases[] = {
        {disc_test::MakeToc(1, {{0}, {100000}, {200000}}, 250000), 1650001, "192d51"},
        // A data track counts like any other; numbering from 3 changes nothing.
        {disc_test::MakeToc(3, {{0, true}, {100000}, {200000}}, 250000), 1650001, "192d51"},
        {disc_test::MakeToc(1, {{0}}, 0), 1, "1"},
        {disc_test::MakeToc(1, {{150}, {16000}}, 21150), 1 + 3 * 37300, "1b51d"},
    };
    // Worked for the last row: 150 + 16000 + 21150 = 37300, times 3 plus 1 is 111901, or 1b51d.
    // The section name is lower-case hex without leading zeros, as the key 1 giving "1" shows.
    for (const Case& c : cases) {
        const CCDToc toc(&c.raw, nullptr);
        EXPECT_EQ(CTitleStore::DiscKey(toc), c.key);
        EXPECT_EQ(CTitleStore::SectionName(c.key), c.section);
    }
}

TEST_F(TitleStoreTest, ReadsTheDiscsSectionAndAnswersFromIt) {
    // The section is spelt in capitals here while SectionName gives 192d51, so the lookup has to
    // ignore case. Track 2 has no entry, and track 4 has one though the disc ends at 3.
    Write(
        "[Defaults]\nVolume=10\n\n[192D51]\nCDTitle=Demo Disc\nTrack Number 1=Intro\n"
        "Track Number 3=\"Finale\"\nTrack Number 4=not on the disc\n");
    CTitleStore store(m_path);
    char buffer[128] = "untouched";
    EXPECT_FALSE(store.GetCDTitle(buffer, sizeof buffer));  // no disc yet
    ASSERT_TRUE(store.SetDisc(ThreeTracks(), 0));
    EXPECT_EQ(store.Key(), 0x192d51u);
    ASSERT_TRUE(store.GetCDTitle(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Demo Disc");
    ASSERT_TRUE(store.GetTrackName(1, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Intro");
    // Reset so that a refused call can be seen to leave the caller's buffer alone.
    strcpy(buffer, "untouched");
    EXPECT_FALSE(store.GetTrackName(2, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(store.TrackName(3), "Finale");
    EXPECT_EQ(store.TrackName(4), "");  // past the disc's last track
    EXPECT_EQ(store.TrackName(0), "");

    // Another disc with the same starts and lead-out shares the names; a different one has none.
    CTitleStore other(m_path);
    other.SetDisc(ThreeTracks(), 0);
    EXPECT_EQ(other.Title(), "Demo Disc");
    // One start moved by a single block adds 3 to the key: 1650004, section 192d54, which the file
    // does not have.
    const CDToc shifted = disc_test::MakeToc(1, {{0}, {100000}, {200001}}, 250000);
    other.SetDisc(CCDToc(&shifted, nullptr), 0);
    EXPECT_EQ(other.Title(), "");
    EXPECT_EQ(other.TrackName(1), "");
}

TEST_F(TitleStoreTest, NamesAreCutToTheBufferNeverInsideACharacter) {
    const std::string ascii(200, 'a');
    std::string accented;
    for (int i = 0; i < 100; ++i) {
        accented += "\xC3\xA9";  // é, two bytes
    }
    Write("[192d51]\nCDTitle=" + ascii + "\nTrack Number 1=" + accented +
          "\nTrack Number 2=x\xC3\xA9\n");
    CTitleStore store(m_path);
    store.SetDisc(ThreeTracks(), 0);
    // The size counts the terminator. With 3 there is room for two bytes, so "x" and half an é are
    // cut back to "x"; with 4 the whole name fits. With 1 only the terminator fits, and the call
    // still succeeds with an empty string.
    struct Case {
        uint8_t track;  // 0: the title
        uint16_t size;
        std::string expected;
    } cases[] = {
        {0, 128, std::string(127, 'a')},
        {1, 128, accented.substr(0, 126)},  // 127 would end in half an é
        {1, 4, "\xC3\xA9"},
        {2, 3, "x"},
        {2, 4, "x\xC3\xA9"},
        {0, 1, ""},
    };
    for (const Case& c : cases) {
        // Filled with '#' and exactly as long as the size passed, so the end of the string has to
        // come from the store.
        std::vector<char> buffer(c.size, '#');
        ASSERT_TRUE(c.track == 0 ? store.GetCDTitle(buffer.data(), c.size)
                                 : store.GetTrackName(c.track, buffer.data(), c.size));
        EXPECT_EQ(std::string(buffer.data()), c.expected)
            << "track " << int(c.track) << " size " << c.size;
    }
}

TEST_F(TitleStoreTest, WritesTitleAndNamesAndAClearedNameRemovesItsEntry) {
    Write("[Defaults]\nVolume=10\n\n[192d51]\nTrack Number 2=Old Name\nTrack Number 3=Gone\n");
    CTitleStore store(m_path);
    store.SetDisc(ThreeTracks(), 0);
    // A track that is not in the map, here 2, keeps its entry; an empty text removes one, here 3.
    ZylNameChanges changes;
    changes.title = "\"Live\" at home";
    // Reading an INI value takes off one pair of surrounding quotes, so this name comes back whole
    // only if writing put another pair around it.
    changes.tracks[1] = "\"Quoted\"";
    changes.tracks[3] = "";
    std::string error;
    ASSERT_TRUE(store.WriteNames(ThreeTracks(), changes, error)) << error;
    // The store answers with the new names at once, and so does a fresh one from the file.
    EXPECT_EQ(store.TrackName(1), "\"Quoted\"");
    CTitleStore fresh(m_path);
    fresh.SetDisc(ThreeTracks(), 0);
    EXPECT_EQ(fresh.Title(), "\"Live\" at home");
    EXPECT_EQ(fresh.TrackName(1), "\"Quoted\"");
    EXPECT_EQ(fresh.TrackName(2), "Old Name");
    EXPECT_EQ(fresh.TrackName(3), "");
    EXPECT_EQ(Read().find("Gone"), std::string::npos) << Read();
    EXPECT_NE(Read().find("[Defaults]\nVolume=10\n"), std::string::npos) << Read();

    // Clearing everything removes the disc's section.
    ZylNameChanges clear;
    // Track 3 went in the first write, so the title and tracks 1 and 2 are the last entries the
    // section holds.
    clear.title = "";
    clear.tracks = {{1, ""}, {2, ""}};
    ASSERT_TRUE(store.WriteNames(ThreeTracks(), clear, error)) << error;
    EXPECT_EQ(Read().find("192d51"), std::string::npos) << Read();
}

TEST_F(TitleStoreTest, ControlCharactersAreRefusedAndNothingIsWritten) {
    const std::string before = "[192d51]\nCDTitle=Kept\n";
    Write(before);
    CTitleStore store(m_path);
    store.SetDisc(ThreeTracks(), 0);
    // A line break would start a new INI line. C2 85 is UTF-8 for U+0085, a control character
    // above ASCII, which a check for single bytes below 0x20 would miss.
    const char* refused[] = {"two\nlines", "cr\rhere", "tab\there",
                             "bell\x07",   "del\x7F",  "c1 \xC2\x85 next line"};
    for (const char* text : refused) {
        EXPECT_NE(CTitleStore::NameProblem(text), "") << text;
        ZylNameChanges changes;
        // A good title goes along with the bad track name: the refusal has to cover the whole set
        // before the file is touched.
        changes.title = "New";
        changes.tracks[2] = text;
        std::string error;
        EXPECT_FALSE(store.WriteNames(ThreeTracks(), changes, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Read(), before);
    }
    // C2 A0 shares its first byte with C2 85 above, so the whole character has to be judged: the
    // controls of that range end at U+009F.
    EXPECT_EQ(CTitleStore::NameProblem("Caf\xC3\xA9 \xC2\xA0 ok"), "");  // é and a no-break space
}

// A disc's own names, as CD-TEXT would give them.
class DiscText : public CCDNamesSource {
  public:
    bool LoadNames() override { return true; }
    bool SetDisc(const CCDToc&, uint32_t) override {
        ++sets;
        return true;
    }
    bool Reserved(uint32_t) override { return false; }
    bool GetCDTitle(char* buffer, uint16_t size) override {
        return Copy("Disc Title", buffer, size);
    }
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override {
        // Track 3 has no text here, so only the user's name can answer for it.
        return track <= 2 && Copy("Text " + std::to_string(track), buffer, size);
    }
    void Flush() override {}
    // Counts SetDisc calls, to show that the combined source hands the disc on to this one too,
    // and once.
    int sets = 0;

  private:
    static bool Copy(const std::string& text, char* buffer, uint16_t size) {
        snprintf(buffer, size, "%s", text.c_str());
        return true;
    }
};

TEST_F(TitleStoreTest, UserNamesComeFirstAndTheDiscsOwnFillTheRest) {
    Write("[192d51]\nTrack Number 2=Mine\nTrack Number 3=Also mine\n");
    CTitleStore store(m_path);
    DiscText text;
    CFallbackNames names(store, text);
    ASSERT_TRUE(names.SetDisc(ThreeTracks(), 0));
    EXPECT_EQ(text.sets, 1);
    char buffer[128];
    ASSERT_TRUE(names.GetCDTitle(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "Disc Title");
    // Track 2 has a name in both sources and the user's wins; track 1 has only the disc's and
    // track 3 only the user's. The null fills index 0, since tracks count from 1.
    const char* expected[] = {nullptr, "Text 1", "Mine", "Also mine"};
    for (uint8_t track = 1; track <= 3; ++track) {
        ASSERT_TRUE(names.GetTrackName(track, buffer, sizeof buffer)) << int(track);
        EXPECT_STREQ(buffer, expected[track]);
    }
    // Neither source has a name for track 4, so the combined source fails as well.
    EXPECT_FALSE(names.GetTrackName(4, buffer, sizeof buffer));
}

}  // namespace
