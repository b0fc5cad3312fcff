// CUE sheets from tables of contents built here: flags from the control bits, the pregap of a
// first track that starts late, the catalogue; read back by cuetools where it is installed.
#include <gtest/gtest.h>

#include <string>

#include "engine/disc/CDToc.h"
#include "engine/rip/CueSheet.h"
#include "tests/engine/disc/TocFixture.h"
#include "tests/engine/verify/VerifyTestUtil.h"

namespace {

// Builds a disc of tracks 3000 blocks long, one for each control value, with the lead-out right
// behind the last. With two controls and a start of 33 the tracks begin at 33 and 3033 and the
// lead-out is at 6033.
CCDToc Toc(const std::vector<uint8_t>& controls, uint32_t firstStart, const char* upc) {
    std::vector<disc_test::Track> tracks;
    for (size_t i = 0; i < controls.size(); ++i) {
        tracks.push_back({firstStart + static_cast<uint32_t>(i) * 3000});
    }
    CDToc raw =
        disc_test::MakeToc(1, tracks, firstStart + static_cast<uint32_t>(controls.size()) * 3000);
    // The control bits are set in the finished table, before FillTOC reads it. The high four bits
    // hold the ADR value 1, the low four the control bits.
    for (size_t i = 0; i < controls.size(); ++i) {
        raw.entries[i].adrControl = static_cast<uint8_t>(0x10 | controls[i]);
    }
    CCDToc toc;
    toc.FillTOC(&raw, upc);
    return toc;
}

TEST(CueSheet, FlagsPregapCatalogueAndTitles) {
    // Control bits: 0x01 pre-emphasis, 0x02 copy permitted, 0x08 four channels.
    const CCDToc toc = Toc({0x00, 0x02, 0x01, 0x0B}, 33, "0724384960650");
    // The 33 blocks before track 1 become a pregap of 33 frames; at 75 frames a second, 75 blocks
    // would be 00:01:00. 0x0B is 0x08 + 0x02 + 0x01 and gives all three flags, in the order DCP,
    // 4CH, PRE. Double quotes in a title turn into single ones, an empty title leaves its line
    // out, and FLAC files are called WAVE.
    const std::string cue = ZylCueSheet(toc, FileTypeFlac, "Album \"X\"",
                                        {{1, "01 - A.flac", "A"},
                                         {2, "02 - B.flac", ""},
                                         {3, "03 - C.flac", ""},
                                         {4, "04 - D.flac", ""}});
    EXPECT_EQ(cue,
              "CATALOG 0724384960650\n"
              "TITLE \"Album 'X'\"\n"
              "FILE \"01 - A.flac\" WAVE\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"A\"\n"
              "    PREGAP 00:00:33\n"
              "    INDEX 01 00:00:00\n"
              "FILE \"02 - B.flac\" WAVE\n"
              "  TRACK 02 AUDIO\n"
              "    FLAGS DCP\n"
              "    INDEX 01 00:00:00\n"
              "FILE \"03 - C.flac\" WAVE\n"
              "  TRACK 03 AUDIO\n"
              "    FLAGS PRE\n"
              "    INDEX 01 00:00:00\n"
              "FILE \"04 - D.flac\" WAVE\n"
              "  TRACK 04 AUDIO\n"
              "    FLAGS DCP 4CH PRE\n"
              "    INDEX 01 00:00:00\n");
    // The text above is compared on every machine; this second look runs only where the tool is
    // installed.
    if (HaveProgram("cueconvert")) {
        TempDir dir;
        const std::string path = dir.Path("d.cue");
        WriteAll(path, Bytes(cue.begin(), cue.end()));
        int status = -1;
        const std::string toc2 = RunCommand("cueconvert -i cue -o toc " + path, &status);
        EXPECT_EQ(status, 0);
        // The same facts in the words of the toc format: DCP becomes COPY, and the pregap becomes
        // ZERO, a stretch of silence of the same length.
        for (const char* want : {"CATALOG \"0724384960650\"", "COPY", "PRE_EMPHASIS",
                                 "FOUR_CHANNEL_AUDIO", "ZERO 00:00:33"}) {
            EXPECT_NE(toc2.find(want), std::string::npos) << want << "\n" << toc2;
        }
    }
}

TEST(CueSheet, FileTypeWordsAndNoCatalogueWithoutANumber) {
    // With control 0, start 0 and an empty number the sheet must hold no FLAGS, PREGAP or CATALOG
    // line, which comparing the complete text proves.
    const CCDToc toc = Toc({0}, 0, "");
    struct Row {
        ZylFileType type;
        const char* word;
    } rows[] = {{FileTypeWave, "WAVE"},
                {FileTypeAiff, "AIFF"},
                {FileTypeRaw, "BINARY"},
                {FileTypeFlac, "WAVE"}};
    for (const Row& r : rows) {
        const std::string cue = ZylCueSheet(toc, r.type, "", {{1, "x", ""}});
        EXPECT_EQ(cue, "FILE \"x\" " + std::string(r.word) +
                           "\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }
    // Thirteen zeros count as no number, just like an empty string.
    EXPECT_EQ(
        ZylCueSheet(Toc({0}, 0, "0000000000000"), FileTypeWave, "", {{1, "x", ""}}).find("CATALOG"),
        std::string::npos);
}

}  // namespace

namespace {

// What a rip that could not copy every track writes first, a data track's place, and names no
// reader may take for something else: a trailing backslash would escape the closing quote in
// readers that take \" for a quote.
TEST(CueSheet, RemarksDataTracksAndStringsEveryReaderTakes) {
    // The disc has three tracks, but the sheet is given entries for 1 and 3 only, so track numbers
    // must come from the entries and not from their position.
    std::vector<disc_test::Track> tracks = {{0, true}, {3000}, {6000}};
    CDToc raw = disc_test::MakeToc(1, tracks, 9000);
    CCDToc toc;
    toc.FillTOC(&raw, nullptr);
    // Both backslashes at the end of the title go, not only the last: one left behind would still
    // escape the quote. Those inside a name stay. The data track is BINARY though the type passed
    // is WAVE, since its entry brings its own mode.
    const std::string cue =
        ZylCueSheet(toc, FileTypeWave, "AC\\DC\\\\",
                    {{1, "01 - Data track.bin", "", "", "MODE1/2048"},
                     {3, "03 - Two \"Words\".wav", "Back\\slash\\"}},
                    "", {"This rip is incomplete: the sheet leaves out track 02"});
    EXPECT_EQ(cue,
              "REM This rip is incomplete: the sheet leaves out track 02\n"
              "TITLE \"AC\\DC\"\n"
              "FILE \"01 - Data track.bin\" BINARY\n"
              "  TRACK 01 MODE1/2048\n"
              "    INDEX 01 00:00:00\n"
              "FILE \"03 - Two 'Words'.wav\" WAVE\n"
              "  TRACK 03 AUDIO\n"
              "    TITLE \"Back\\slash\"\n"
              "    INDEX 01 00:00:00\n");
    if (HaveProgram("cueprint")) {
        TempDir dir;
        const std::string path = dir.Path("d.cue");
        WriteAll(path, Bytes(cue.begin(), cue.end()));
        int status = -1;
        const std::string printed = RunCommand("cueprint -d '%T\\n' -t '%t\\n' " + path, &status);
        EXPECT_EQ(status, 0) << printed;
        // The disc title comes first, then a line for each track; the empty line is track 01,
        // which has no title.
        EXPECT_EQ(printed, "AC\\DC\n\nBack\\slash\n");
    }
}

}  // namespace
