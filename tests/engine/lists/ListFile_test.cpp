/*
 * Checks that lists of time ranges survive reading and writing, in a text form of block numbers
 * and a binary form of fixed-width times, and that numbered file names are built as expected. The
 * helpers turn string pairs into a list and a list back into string pairs, so whole lists compare
 * in one step and failures print readable times. Damaged input is expected to keep the ranges
 * before the damage. The disk tests go through real files, while the others parse bytes in memory.
 */
#include "engine/lists/ListFile.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lists/NumberedName.h"

namespace {

using Ranges = std::vector<std::pair<std::string, std::string>>;

// SetTime returns 0 when it accepts the text. A bad literal is recorded as a failure, but the time
// is still returned.
CCDTime Time(const char* text) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(text), 0) << text;
    return t;
}

CCDTimeList MakeList(const Ranges& ranges) {
    CCDTimeList list;
    for (const auto& [start, stop] : ranges) {
        const CCDTime a = Time(start.c_str()), b = Time(stop.c_str());
        list.AddToList(&a, &b);
    }
    return list;
}

Ranges Contents(const CCDTimeList& list) {
    Ranges out;
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        // Starting from null lets an entry that was not delivered show up as "null" in the
        // comparison and not crash the test.
        const CCDTime* a = nullptr;
        const CCDTime* b = nullptr;
        list.GetAt(i, a, b);
        out.emplace_back(a ? a->Text() : "null", b ? b->Text() : "null");
    }
    return out;
}

// Parsing starts from a list that already holds four ranges, so an expected empty result also
// proves that the old contents were dropped.
Ranges Parse(const std::string& bytes) {
    CCDTimeList list = MakeList({{"00:10:00", "00:20:00"},
                                 {"01:00:00", "02:00:00"},
                                 {"03:00:00", "04:00:00"},
                                 {"05:00:00", "06:00:00"}});
    ParseListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
    return Contents(list);
}

class ListFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process ID and the test name keep parallel runs and neighbouring tests out of each
        // other's folder, which TearDown deletes whole.
        dir = std::filesystem::temp_directory_path() /
              ("trell-list-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(ListFileOnDisk, WritesTheTextFormAndReadsItBack) {
    const Ranges ranges = {{"00:02:00", "04:10:32"}, {"04:10:32", "08:00:00"}};
    const std::string path = dir / "two.vur";
    // An older, longer file is replaced, not overwritten in place.
    std::ofstream(path) << std::string(200, 'x');
    ASSERT_EQ(static_cast<int>(WriteListFile(path.c_str(), MakeList(ranges))), 0);

    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    // Times are minutes, seconds and frames at 75 frames a second: 04:10:32 is 250 * 75 + 32 =
    // 18782, and 08:00:00 is 480 * 75 = 36000.
    EXPECT_EQ(bytes.str(), "2\n150\t18782\n18782\t36000\n");

    CCDTimeList back = MakeList({{"00:10:00", "00:20:00"}});
    ASSERT_EQ(static_cast<int>(ReadListFile(path.c_str(), back)), 0);
    EXPECT_EQ(Contents(back), ranges);
}

TEST_F(ListFileOnDisk, MissingOrUnwritableFileIsAnErrorAndChangesNothing) {
    CCDTimeList list = MakeList({{"00:10:00", "00:20:00"}});
    const CZylFileErr read = ReadListFile((dir / "none.vur").c_str(), list);
    EXPECT_EQ(read.GetGeneralError(), 2u);
    EXPECT_NE(read.GetOSError(), 0u);
    EXPECT_EQ(Contents(list), (Ranges{{"00:10:00", "00:20:00"}}));

    // The parent folder does not exist, so the write fails whatever rights the user running the
    // test has.
    const CZylFileErr write = WriteListFile((dir / "no" / "such.vur").c_str(), list);
    EXPECT_EQ(write.GetGeneralError(), 2u);
}

TEST(ListFile, ReadsBothFormsAndStopsAtWhatItCannotRead) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string bytes;
        Ranges expected;
    };
    // A binary list is the tag, a two-byte count with the low byte first, then 16 bytes for each
    // range: two times of 8 characters with nothing between them. A range with only 12 of its 16
    // bytes is dropped whole. The s suffix keeps the zero bytes inside the literals.
    const Case cases[] = {
        {"text",
         "2\n150\t18782\n18782\t36000\n",
         {{"00:02:00", "04:10:32"}, {"04:10:32", "08:00:00"}}},
        {"carriage returns and spaces", "1\r\n150   300\r\n", {{"00:02:00", "00:04:00"}}},
        {"count larger than the lines",
         "5\n150\t300\n300\t450\n",
         {{"00:02:00", "00:04:00"}, {"00:04:00", "00:06:00"}}},
        {"empty line ends the list", "3\n150\t300\n\n300\t450\n", {{"00:02:00", "00:04:00"}}},
        {"line without two numbers ends the list",
         "3\n150\t300\n450\n600\t750\n",
         {{"00:02:00", "00:04:00"}}},
        {"count that is not a number", "x\n150\t300\n", {}},
        {"zero ranges in a short file", "0\n", {}},
        {"empty file", "", {}},
        {"count only up to a NUL", "1\0\n150\t300\n"s, {}},
        {"binary", "VURFILE\x01\x00"s + "00:02:0001:00:00", {{"00:02:00", "01:00:00"}}},
        {"binary count above the data",
         "VURFILE\x03\x00"s + "00:02:0001:00:00" + "01:00:0002:0",
         {{"00:02:00", "01:00:00"}}},
        {"binary time that does not parse",
         "VURFILE\x02\x00"s + "00:02:0001:00:00" + "00:02:00xx:00:00",
         {{"00:02:00", "01:00:00"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.bytes), c.expected) << c.what;
    }
}

// Whatever a read list holds survives being written in the text form and read again: the times
// at the top of the range above all (the binary form's texts reach 250:59:74; block numbers stop
// at 250:00:00). The last case is the input the list fuzzer found.
TEST(ListFile, EveryReadListSurvivesTheTextForm) {
    using namespace std::string_literals;
    // Times are cut every 8 bytes whatever they hold, so the second case splits into 00:00:00,
    // 250:0:12, 49:59:72 and 50:59:74. In the third, block 1129499 is 250:59:74, from (250 * 60 +
    // 59) * 75 + 74.
    const std::string cases[] = {
        "VURFILE\x01\x00"s + "250:00:0250:59:7",
        "VURFILE\x02\x00"s + "00:00:00250:0:1" + "249:59:7250:59:74",
        "2\n0\t1129499\n1125000\t1125001\n",
        "VURFILE\x02:0:2\x00"
        "00:9250:12:0001:2:00:00"s,
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        CCDTimeList list;
        ParseListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), list);
        // Two empty lists would compare equal and prove nothing.
        ASSERT_GT(list.GetListSize(), 0u);
        const std::string text = FormatListFile(list);
        CCDTimeList again;
        ParseListFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), again);
        ASSERT_EQ(again.GetListSize(), list.GetListSize()) << text;
        for (uint16_t i = 0; i < list.GetListSize(); ++i) {
            const CCDTime *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
            list.GetAt(i, a, b);
            again.GetAt(i, c, d);
            ASSERT_TRUE(a && b && c && d);
            EXPECT_EQ(std::string(a->Text()), c->Text());
            EXPECT_EQ(std::string(b->Text()), d->Text());
        }
    }
}

TEST(NumberedName, PadsTheTitleAndNumbersItsLastThreeCharacters) {
    struct Case {
        std::string path;
        unsigned index;
        std::string expected;
    };
    // The title grows by up to three characters but not past eight, then its last three give way
    // to the number: "song" becomes "song000", "mytrack" becomes "mytra001", and the nine
    // characters of "longname1" stay nine. A number above 999 is written in full and lengthens the
    // name. Only the last dot of the file name starts the extension, and dots in folder names do
    // not count.
    const Case cases[] = {
        {"/rec/song.wav", 0, "/rec/song000.wav"},   {"/rec/song.wav", 2, "/rec/song002.wav"},
        {"mytrack.wav", 1, "mytra001.wav"},         {"sixsix.aif", 7, "sixsi007.aif"},
        {"longname1.wav", 0, "longna000.wav"},      {"a.wav", 12, "a012.wav"},
        {"/song/song.wav", 0, "/song/song000.wav"}, {"/a.b/take", 3, "/a.b/take003"},
        {"song.old.wav", 4, "song.004.wav"},        {"x/song.wav", 1234, "x/song1234.wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumberedFileName(c.path, c.index), c.expected) << c.path << " " << c.index;
    }
}

}  // namespace
