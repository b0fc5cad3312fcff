// Copies that fail or are stopped, and what they leave: no failed or stopped save or rip changes
// a file that was there before it, and every rip's log says of each track what its file holds.
// Each row is a fault seen in trials: a drive losing its disc or its driver process, a rip into
// the folder of the image it reads, a signal, a full disk, a damaged image, a drive that
// misplaces reads, names too long for the file system.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/RipTestUtil.h"

namespace {

using namespace riptest;

constexpr const char* kDisc = "sony561:demo,minutes=1,tracks=3";

// A shell function that waits (up to a minute) until the command in $1 succeeds.
constexpr const char* kWaitFor =
    "wait_for() { i=0; while ! eval \"$1\"; do i=$((i+1)); [ $i -gt 6000 ] && return 1; "
    "sleep 0.01; done; }; ";

// The condition that a copy is under way in folder: its hidden work file holds a megabyte.
std::string Writing(const fs::path& folder) {
    return "[ -n \"$(find " + Quote(folder.string()) +
           " -maxdepth 1 -name '.*trell-*' -size +1024k)\" ]";
}

// What a rip's log says of each track: its file and CRC-32, or that it was not copied.
struct LoggedTrack {
    std::string file;
    std::string crc;  // empty: not copied
};

std::map<int, LoggedTrack> LoggedTracks(const std::string& log) {
    std::map<int, LoggedTrack> tracks;
    std::istringstream in(log);
    std::string line;
    int current = 0;
    while (std::getline(in, line)) {
        if (line.rfind("Track ", 0) == 0 && line.size() > 9 && line[8] == ':') {
            current = std::stoi(line.substr(6, 2));
        } else if (line.rfind("  File: ", 0) == 0) {
            tracks[current].file = line.substr(8);
        } else if (line.rfind("  Copy CRC-32: ", 0) == 0) {
            tracks[current].crc = line.substr(15, 8);
        }
    }
    return tracks;
}

// The files a CUE sheet names.
std::vector<std::string> SheetFiles(const std::string& sheet) {
    std::vector<std::string> files;
    std::istringstream in(sheet);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("FILE \"", 0) == 0) {
            files.push_back(line.substr(6, line.rfind('"') - 6));
        }
    }
    return files;
}

// A rip's log, sheet and files agree: every track the log calls copied has its file with the
// log's CRC-32, every other track has no file (the folder was empty before), and the sheet names
// exactly the copied tracks' files. Returns the log's verdict line.
std::string CheckRipAgreesWithItsFiles(const fs::path& folder) {
    const std::string log = ReadText(folder / "disc.log");
    EXPECT_FALSE(log.empty()) << "no log in " << folder;
    std::vector<std::string> copied;
    for (const auto& [n, t] : LoggedTracks(log)) {
        if (t.crc.empty()) {
            EXPECT_FALSE(fs::exists(folder / t.file)) << "track " << n << " was not copied";
        } else {
            EXPECT_TRUE(fs::exists(folder / t.file)) << t.file;
            if (fs::exists(folder / t.file)) {
                EXPECT_EQ(WaveCrc(folder / t.file), t.crc) << t.file;
            }
            copied.push_back(t.file);
        }
    }
    EXPECT_EQ(SheetFiles(ReadText(folder / "disc.cue")), copied);
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
    }
    const size_t at = log.rfind("\nVerdict: ");
    return at == std::string::npos ? "" : log.substr(at + 1, log.find('\n', at + 1) - at - 1);
}

class RipFaults : public TempFolderTest {};

TEST_F(RipFaults, NoFailedOrStoppedCopyChangesAFileThatWasThere) {
    const fs::path out = dir / "out";
    const std::string t = TrellCommand() + " --quiet";
    const std::string rip = t + " --emulate " + Quote(kDisc) + " rip --type wav ";
    // What each row starts from.
    auto wave = [&] {
        fs::create_directories(out);
        ASSERT_EQ(Sh(t + " --emulate " + Quote(kDisc) + " save --track 2 " +
                     Quote((out / "z.wav").string()))
                      .status,
                  0);
    };
    auto earlierRip = [&] { ASSERT_EQ(Sh(rip + Quote(out.string())).status, 0); };
    const std::string background = std::string(kWaitFor) + TrellCommand();
    const std::string quietly =
        " >" + Quote((dir / "stdout").string()) + " 2>" + Quote((dir / "stderr").string());
    struct Row {
        const char* name;
        std::function<void()> before;
        std::string command;
        const char* stdoutHas;  // null: nothing asked
        const char* stderrHas;
    } rows[] = {
        {"save: the disc is taken out during the copy", wave,
         TrellCommand() + " --emulate '" + kDisc + ",eject-after=20' save --track 2 " +
             Quote((out / "z.wav").string()) + quietly,
         "kept as it was; the copy is incomplete: Driver Error", "not ready"},
        {"save: the driver process is killed during the copy", wave,
         std::string(kWaitFor) + "TRELL_DRIVER_MODULE=zyldrvtk " + TrellCommand() + " --emulate '" +
             kDisc + ",speed=4' save --track 2 " + Quote((out / "z.wav").string()) + quietly +
             " & p=$!; wait_for " + Quote(Writing(out)) + " && kill -9 $(pgrep -P $p); wait $p",
         "kept as it was; the copy is incomplete: ", "killed by signal 9"},
        {"rip into the folder of the image it reads", earlierRip,
         TrellCommand() + " --emulate " + Quote("mmc:" + (out / "disc.cue").string()) +
             " rip --type wav " + Quote(out.string()) + quietly,
         nullptr, "this program is reading it"},
        {"re-rip stopped by SIGTERM", earlierRip,
         background + " --emulate '" + kDisc + ",speed=4' rip --type wav " + Quote(out.string()) +
             quietly + " & p=$!; wait_for " + Quote(Writing(out)) + " && kill -TERM $p; wait $p",
         "incomplete (", "kept the earlier"},
        {"re-rip killed by SIGKILL", earlierRip,
         background + " --emulate '" + kDisc + ",speed=4' rip --type wav " + Quote(out.string()) +
             quietly + " & p=$!; wait_for " + Quote(Writing(out)) + " && kill -KILL $p; wait $p",
         nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(out);
        row.before();
        const auto before = Snapshot(out, false);
        const Shell r = Sh(row.command);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(Snapshot(out, false) == before) << "a file changed";
        const std::string said = ReadText(dir / "stdout");
        const std::string complained = ReadText(dir / "stderr");
        if (row.stdoutHas != nullptr) {
            EXPECT_NE(said.find(row.stdoutHas), std::string::npos) << said;
        }
        if (row.stderrHas != nullptr) {
            EXPECT_NE(complained.find(row.stderrHas), std::string::npos) << complained;
        }
    }
}

// A save that ends early with no file before it leaves what it copied, a valid shorter file,
// and says so.
TEST_F(RipFaults, AnIncompleteSaveWithoutAnEarlierFileKeepsWhatItCopied) {
    const fs::path wav = dir / "z.wav";
    const Shell r = Sh(TrellCommand() + " --emulate '" + kDisc +
                       ",eject-after=20' save --track 2 " + Quote(wav.string()) + " 2>/dev/null");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("(incomplete: Driver Error: The device is not ready"), std::string::npos)
        << r.out;
    const std::string bytes = ReadText(wav);
    ASSERT_GT(bytes.size(), 44u);
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(
            static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
            static_cast<uint8_t>(bytes[at + 2]) << 16 |
            static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
    };
    EXPECT_EQ(le32(40), bytes.size() - 44) << "the header counts what the file holds";
}

TEST_F(RipFaults, EveryVerdictInALogMatchesWhatTheFilesHold) {
    // An image whose track 2 is a FLAC file damaged in its middle.
    const fs::path image = dir / "image";
    ASSERT_EQ(
        Sh(TrellCommand() + " --quiet --emulate " + Quote(kDisc) + " rip " + Quote(image.string()))
            .status,
        0);
    {
        const fs::path flac = image / "02 - Track 02.flac";
        std::string bytes = ReadText(flac);
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 4000; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        std::ofstream(flac, std::ios::binary) << bytes;
    }
    struct Row {
        const char* name;
        std::string drive;
        const char* limit;  // ulimit -f, 512-byte blocks; null: none
        int status;
        const char* verdict;
    } rows[] = {
        {"a good drive", kDisc, nullptr, 0, "Verdict: not verified"},
        {"the disc taken out after track 1", std::string(kDisc) + ",eject-after=90", nullptr, 1,
         "Verdict: incomplete (tracks 02, 03: Driver Error: The device is not ready"},
        {"a damaged file in the image", "mmc:" + (image / "disc.cue").string(), nullptr, 1,
         "Verdict: incomplete (track 02: "},
        {"a disk too full for track 2", kDisc, "7800", 1, "Verdict: incomplete (track 02: "},
        {"a drive that misplaces every read", std::string(kDisc) + ",shift=1..200", nullptr, 1,
         "Verdict: copied with unconfirmed pieces (track 01 at "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        const std::string limit = row.limit ? std::string("ulimit -f ") + row.limit + "; " : "";
        const Shell r =
            Sh(limit + TrellCommand() + " --emulate " + Quote(row.drive) + " rip --type wav " +
               Quote(out.string()) + " 2>" + Quote((dir / "stderr").string()));
        EXPECT_EQ(r.status, row.status) << ReadText(dir / "stderr");
        const std::string verdict = CheckRipAgreesWithItsFiles(out);
        EXPECT_EQ(verdict.rfind(row.verdict, 0), 0u) << verdict;
        // The closing line says the same.
        EXPECT_NE(r.out.find(verdict.substr(std::min<size_t>(9, verdict.size()))),
                  std::string::npos)
            << r.out;
        if (row.limit) {
            EXPECT_NE(verdict.find((out / "02 - Track 02.wav").string() + ": "), std::string::npos)
                << "the error names the file: " << verdict;
        }
    }
}

// A rip is a copy of the disc's audio: the options that change it, and the types a CUE sheet
// cannot name, are refused before anything is read.
TEST_F(RipFaults, ConversionsAndTypesNoSheetNamesAreRefused) {
    const struct {
        const char* args;
        const char* reason;
    } rows[] = {
        {"--amplify 300", "--amplify converts it"},
        {"--trim", "--trim converts it"},
        {"--rate 22050", "--rate converts it"},
        {"--channels mix", "--channels converts it"},
        {"--bits 8", "--bits converts it"},
        {"--type mov", "not mov"},
        {"--type voc", "not voc"},
        {"--no-clobber", "does not apply"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        const fs::path out = dir / "out";
        const Shell r = Sh(TrellCommand() + " --emulate " + Quote(kDisc) + " rip " + row.args +
                           " " + Quote(out.string()) + " 2>&1");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find(row.reason), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
    const std::string help = Sh(TrellCommand() + " rip --help").out;
    EXPECT_EQ(help.find("--no-clobber"), std::string::npos) << help;
    EXPECT_EQ(help.find("--amplify"), std::string::npos) << help;
}

// Even when nobody reads its standard output to the end, a rip ends with its log.
TEST_F(RipFaults, ARipWhoseReaderLeavesStillWritesItsLog) {
    const fs::path out = dir / "out";
    Sh(TrellCommand() + " --emulate " + Quote(kDisc) + " rip --type wav " + Quote(out.string()) +
       "/ 2>/dev/null | head -1");
    EXPECT_EQ(CheckRipAgreesWithItsFiles(out), "Verdict: not verified");
}

}  // namespace

namespace {

using namespace riptest;

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

class RipNames : public TempFolderTest {};

// Names from the disc too long for the file system, or with characters a sheet cannot quote,
// still give a rip: the names are cut on a character boundary, the sheet reads back.
TEST_F(RipNames, LongNamesAreCutAndEveryNameReadsBack) {
    const fs::path image = dir / "image";
    fs::create_directories(image);
    std::ofstream(image / "a.bin", std::ios::binary) << std::string(600 * 2352, '\x21');
    std::string disc;  // 260 characters, each of two bytes in UTF-8
    for (int i = 0; i < 260; ++i)
        disc += "\xC3\xA9";
    const std::string track = std::string(253, 'x') + "\xC3\xA9\xC3\xA9";  // é across the cut
    std::ofstream(image / "a.cue", std::ios::binary)
        << "TITLE \"" << disc << "\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \""
        << track << "\"\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"AC\\DC\\\"\n"
        << "    INDEX 01 00:04:00\n";
    const fs::path out = dir / "out";
    const Shell r = Sh(TrellCommand() + " --emulate " + Quote("mmc:" + (image / "a.cue").string()) +
                       " rip --type wav " + Quote(out.string() + "/") + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("//"), std::string::npos) << "one slash: " << r.out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out))
        names.push_back(e.path().filename().string());
    ASSERT_EQ(names.size(), 4u);
    std::string sheet;
    for (const std::string& name : names) {
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(ValidUtf8(name)) << name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".cue")
            sheet = name;
    }
    EXPECT_EQ(sheet.size(), 254u) << "cut to 127 characters and the extension";
    EXPECT_TRUE(fs::exists(out / ("01 - " + std::string(246, 'x') + ".wav")));
    EXPECT_TRUE(fs::exists(out / "02 - AC\\DC\\.wav"));
    if (Have("cueprint")) {
        const Shell printed = Sh("cueprint -d '%N\\n' -t '%t\\n' " + Quote((out / sheet).string()));
        EXPECT_EQ(printed.status, 0) << printed.out;
        EXPECT_EQ(printed.out, "2\n" + track + "\nAC\\DC\n");
    }
    // The emulator's own reader takes the sheet back as the disc it came from.
    const Shell back =
        Sh(TrellCommand() + " --emulate " + Quote("mmc:" + (out / sheet).string()) + " toc 2>&1");
    EXPECT_EQ(back.status, 0) << back.out;
    EXPECT_NE(back.out.find("Lead-out   00:10:00"), std::string::npos) << back.out;
}

// The longest name the file system takes is saved: the temporary name beside it is short.
TEST_F(RipNames, SaveTakesTheLongestNameTheFolderTakes) {
    const fs::path wav = dir / (std::string(250, 'n') + ".wav");
    const Shell r = Sh(TrellCommand() + " --quiet --emulate 'sony561:demo,minutes=1,tracks=3' " +
                       "save " + Quote(wav.string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(wav));
}

TEST_F(RipNames, ABadReadOffsetInTheDeviceIniNamesTheFileAndKey) {
    for (const char* value : {"abc", "5000", "12x"}) {
        SCOPED_TRACE(value);
        const fs::path ini = dir / "dev.ini";
        std::ofstream(ini) << "[ReadOffset]\nTOSHIBA CD-ROM XM-3401TA3593=" << value << "\n";
        const fs::path out = dir / "out";
        const Shell r =
            Sh(TrellCommand() + " --emulate 'toshiba3401:demo,minutes=1,tracks=3' " +
               "--device-ini " + Quote(ini.string()) + " rip " + Quote(out.string()) + " 2>&1");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(ini.string() + ": [ReadOffset] TOSHIBA CD-ROM XM-3401TA3593 = '" +
                             value + "' is not a read offset"),
                  std::string::npos)
            << r.out;
        EXPECT_FALSE(fs::exists(out));
    }
}

// A last track shorter than the five blocks AccurateRip leaves out at the disc's end has no
// AccurateRip checksum, and the log says so.
TEST_F(RipNames, ALastTrackTooShortForAccurateRipIsSaidSo) {
    const fs::path image = dir / "image";
    fs::create_directories(image);
    std::ofstream(image / "a.bin", std::ios::binary) << std::string(303 * 2352, '\x21');
    std::ofstream(image / "a.cue") << "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n"
                                      "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                      "    INDEX 01 00:04:00\n";
    const fs::path out = dir / "out";
    const Shell r =
        Sh(TrellCommand() + " --quiet --emulate " + Quote("mmc:" + (image / "a.cue").string()) +
           " rip --type wav " + Quote(out.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string log = ReadText(out / "disc.log");
    const size_t track2 = log.find("Track 02:");
    ASSERT_NE(track2, std::string::npos) << log;
    EXPECT_NE(log.find("(none: the track is no longer than the five blocks AccurateRip leaves out",
                       track2),
              std::string::npos)
        << log;
}

TEST_F(RipNames, ASaveListOfOneRangeSaysRange) {
    const fs::path list = dir / "one.vur";
    std::ofstream(list) << "1\n150\t300\n";
    const Shell r = Sh(TrellCommand() + " --emulate 'sony561:demo,minutes=1,tracks=3' save-list " +
                       Quote(list.string()) + " " + Quote((dir / "s.wav").string()) + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("one.vur: 1 range\n"), std::string::npos) << r.out;
}

}  // namespace
