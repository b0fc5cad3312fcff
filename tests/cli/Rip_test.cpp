// trell rip and trell ids over emulated drives, checked with other programs: whipper's
// accuraterip-checksum and zlib for the checksums in the log, sha256sum for its signature, flac
// and ffprobe for the FLAC files, cuetools (cueprint, cueconvert) for the CUE sheet.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RipTestUtil.h"

namespace {

using namespace riptest;

// What the log says of each track: number -> field -> value.
using TrackFields = std::map<int, std::map<std::string, std::string>>;

// A string shorter than the prefix compares unequal instead of throwing, so empty and short log
// lines can be tested without a length check.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Reads the log in one pass, remembering the last track header seen; each field line is filed
// under that number. A field met before the first header lands under track 0, and a repeated field
// overwrites the earlier one. Lines of no known form are skipped. The tests look fields up with
// at(), so one the log lacks ends the test with an exception.
TrackFields ParseLog(const std::string& log) {
    TrackFields tracks;
    std::istringstream in(log);
    std::string line;
    int current = 0;
    while (std::getline(in, line)) {
        // The header has a two-digit number at columns 6 and 7 and its colon at column 8, as in
        // "Track 02: ...". The length test comes before the index, so a shorter line is never read
        // past its end.
        if (StartsWith(line, "Track ") && line.size() > 9 && line[8] == ':') {
            current = std::stoi(line.substr(6, 2));
        } else if (StartsWith(line, "  Copy CRC-32: ")) {
            // The substr offsets in these branches are the lengths of the labels: 15 here, 18 for
            // the v1 line, 8 for the file. A label reworded in the log needs both its prefix and
            // its number changed. Checksums are 8 hex digits, so whatever follows them on the line
            // is dropped.
            tracks[current]["crc"] = line.substr(15, 8);
        } else if (StartsWith(line, "  Test CRC-32: ")) {
            tracks[current]["test"] = line.substr(15, 8);
        } else if (StartsWith(line, "  AccurateRip v1: ")) {
            tracks[current]["v1"] = line.substr(18, 8);
            // Both versions stand on one line, so v2 is searched for and not taken at a fixed
            // column.
            tracks[current]["v2"] = line.substr(line.find("v2: ") + 4, 8);
        } else if (StartsWith(line, "  AccurateRip: ")) {
            tracks[current]["verdict"] = line.substr(15);
        } else if (StartsWith(line, "  File: ")) {
            tracks[current]["file"] = line.substr(8);
        }
    }
    return tracks;
}

// The three hex IDs of the AccurateRip disc ID `trell ids` shows, or none.
std::vector<std::string> ArIds(const std::string& out) {
    const std::string label = "AccurateRip disc ID:  ";
    const size_t at = out.find(label);
    // The ID is 3 + 1 + 8 + 1 + 8 + 1 + 8 = 30 characters, which puts the hex groups at 4, 13 and
    // 22. Asking for all 30 up front means a cut-off line gives an empty vector, which callers
    // catch by asserting a size of 3.
    if (at == std::string::npos || out.size() < at + label.size() + 30)
        return {};
    const std::string id = out.substr(at + label.size(), 30);  // NNN-XXXXXXXX-XXXXXXXX-XXXXXXXX
    return {id.substr(4, 8), id.substr(13, 8), id.substr(22, 8)};
}

// Each test works in a directory of its own, removed afterwards even when an ASSERT ended the test
// early. The process ID and the test name in its path keep test processes running side by side
// apart.
class Rip : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("trell-rip-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs trell; stderr is kept in `err`.
    Shell Trell(const std::string& args) {
        // The arguments go into a shell command as they are, so callers must quote paths and drive
        // specs themselves. Setting TRELL_EMULATE to nothing for this one command keeps a value in
        // the developer's environment from choosing the drive. Standard error goes to a file so
        // that the output holds standard output alone.
        Shell r = Sh("TRELL_EMULATE= " + std::string(TRELL_BIN_DIR) + "/trell --quiet " + args +
                     " 2>" + Quote((dir / "stderr").string()));
        // Each run replaces the text of the run before. In ASSERT_EQ(Trell(...).status, 0) << err
        // the message is built after the comparison, so it shows the errors of that very run.
        err = ReadText(dir / "stderr");
        return r;
    }

    fs::path dir;
    std::string err;
};

// The model comes before the colon, the disc and its options after it. Other numbers in these
// tests depend on this layout, among them the track count of 3, the 003 in the AccurateRip ID and
// the INI key 6ca0.
constexpr const char* kDisc = "sony561:demo,minutes=1,tracks=3";

TEST_F(Rip, WaveRipHasPeerChecksumsASignedLogAndACueSheetPeersRead) {
    const fs::path out = dir / "wav";
    const Shell r = Trell("--emulate " + Quote(kDisc) + " rip --type wav " + Quote(out.string()));
    ASSERT_EQ(r.status, 0) << err;
    const std::string log = ReadText(out / "disc.log");
    const TrackFields tracks = ParseLog(log);
    // Exactly three also means that no field stood before the first track header, since that would
    // have added an entry for track 0.
    ASSERT_EQ(tracks.size(), 3u) << log;
    for (const auto& [number, f] : tracks) {
        const fs::path wav = out / f.at("file");
        ASSERT_EQ(f.at("file"),
                  "0" + std::to_string(number) + " - Track 0" + std::to_string(number) + ".wav");
        // A plain PCM WAVE header is 12 + 24 + 8 = 44 bytes, so what is left is the audio alone,
        // which is what the log's CRC-32 covers. An extra chunk in the header would shift the data
        // and fail the comparison.
        const std::string data = ReadText(wav).substr(44);
        // Eight hex digits and the terminator. Upper case and zero padding must match the log, as
        // the two are compared as text.
        char crc[9];
        std::snprintf(
            crc, sizeof crc, "%08lX",
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        EXPECT_EQ(f.at("crc"), crc) << number;
        if (Have("accuraterip-checksum")) {
            // The tool needs the track's number and the number of tracks because AccurateRip
            // leaves out frames at the start of the first track and at the end of the last one.
            const std::string args = Quote(wav.string()) + " " + std::to_string(number) + " 3";
            EXPECT_EQ(Sh("accuraterip-checksum --accuraterip-v1 " + args).out, f.at("v1") + "\n");
            EXPECT_EQ(Sh("accuraterip-checksum --accuraterip-v2 " + args).out, f.at("v2") + "\n");
        }
        EXPECT_EQ(f.at("verdict"), "not checked (no response given)");
    }
    // The signature: the SHA-256 of everything before the last line.
    const Shell sum = Sh("head -n -1 " + Quote((out / "disc.log").string()) + " | sha256sum");
    // Taking everything from the last "SHA-256 " to the end of the log makes the comparison also
    // prove that nothing follows the signature.
    const std::string lastLine = log.substr(log.rfind("SHA-256 "));
    EXPECT_EQ(lastLine, "SHA-256 " + sum.out.substr(0, 64) + "\n");
    // The spaces are the padding of the SCSI inquiry fields: 8 characters of vendor, 16 of
    // product, then the revision.
    EXPECT_NE(log.find("Drive: SONY    CD-ROM CDU-561  1.8k (model SONY561)"), std::string::npos);
    EXPECT_NE(log.find("MusicBrainz disc ID: "), std::string::npos);

    if (Have("cueprint") && Have("cueconvert")) {
        const std::string cue = Quote((out / "disc.cue").string());
        // The doubled backslashes leave \n for cueprint to expand. The disc template prints the
        // track count once and the track template prints each number, which gives 3 and then 1, 2,
        // 3.
        const Shell printed = Sh("cueprint -d '%N\\n' -t '%n\\n' " + cue);
        EXPECT_EQ(printed.status, 0);
        EXPECT_EQ(printed.out, "3\n1\n2\n3\n");
        const Shell toc = Sh("cueconvert -i cue -o toc " + cue);
        EXPECT_EQ(toc.status, 0);
        EXPECT_NE(toc.out.find("CATALOG \"1234567890128\""), std::string::npos) << toc.out;
        // The 0 after each name is the start within that file: with one file per track, each track
        // begins at the start of its own.
        for (int n = 1; n <= 3; ++n) {
            EXPECT_NE(toc.out.find("FILE \"0" + std::to_string(n) + " - Track 0" +
                                   std::to_string(n) + ".wav\" 0"),
                      std::string::npos)
                << toc.out;
        }
    }
}

TEST_F(Rip, FlacRipDecodesToTheWaveRipsBytesWithItsTags) {
    if (!Have("flac") || !Have("ffprobe"))
        GTEST_SKIP() << "flac or ffprobe missing";
    ASSERT_EQ(Trell("--emulate " + Quote(kDisc) + " rip --type wav " + Quote((dir / "w").string()))
                  .status,
              0)
        << err;
    // No --type is given here: FLAC is what a plain rip writes.
    ASSERT_EQ(Trell("--emulate " + Quote(kDisc) + " rip " + Quote((dir / "f").string())).status, 0)
        << err;
    const std::string log = ReadText(dir / "f" / "disc.log");
    // The label is 21 characters long, and a MusicBrainz disc ID is a 20-byte SHA-1 in a Base64
    // form, which makes 28.
    const std::string discId = log.substr(log.find("MusicBrainz disc ID: ") + 21, 28);
    // The two rips took the same checksums.
    EXPECT_EQ(ParseLog(log), [&] {
        TrackFields w = ParseLog(ReadText(dir / "w" / "disc.log"));
        for (auto& [n, f] : w)
            f["file"].replace(f["file"].size() - 3, 3, "flac");
        return w;
    }());
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "0" + std::to_string(n) + " - Track 0" + std::to_string(n);
        const fs::path flac = dir / "f" / (name + ".flac");
        const fs::path raw = dir / (name + ".raw");
        // Raw output has no header, and little-endian signed samples are what a 16-bit WAVE file
        // holds, so the decoded file can be compared byte for byte with the wave data.
        ASSERT_EQ(Sh("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " +
                     Quote(raw.string()) + " " + Quote(flac.string()) + " 2>&1")
                      .status,
                  0);
        // The comparison sits inside EXPECT_TRUE, so a failure prints the track's name; EXPECT_EQ
        // would print megabytes of audio.
        EXPECT_TRUE(ReadText(raw) == ReadText(dir / "w" / (name + ".wav")).substr(44)) << name;
        const Shell tags =
            Sh("ffprobe -v error -show_entries format_tags -of flat " + Quote(flac.string()));
        EXPECT_NE(tags.out.find("TITLE=\"Track 0" + std::to_string(n) + "\""), std::string::npos)
            << tags.out;
        // ffprobe shows the FLAC tag TRACKNUMBER under its own name "track", which is why this one
        // is in lower case.
        EXPECT_NE(tags.out.find("track=\"" + std::to_string(n) + "\""), std::string::npos);
        EXPECT_NE(tags.out.find("TRACKTOTAL=\"3\""), std::string::npos);
        EXPECT_NE(tags.out.find("MUSICBRAINZ_DISCID=\"" + discId + "\""), std::string::npos)
            << tags.out;
    }
}

// A drive with read offset N ripped with --offset N has the disc's AccurateRip checksums: the
// frames the correction cannot read (past the disc's end for +N, before its start for -N) lie in
// what AccurateRip leaves out. The CRC-32 of the tracks in between is the disc's too.
TEST_F(Rip, OffsetCorrectionGivesTheDiscsChecksums) {
    ASSERT_EQ(
        Trell("--emulate " + Quote(kDisc) + " rip --type wav " + Quote((dir / "ref").string()))
            .status,
        0);
    const TrackFields reference = ParseLog(ReadText(dir / "ref" / "disc.log"));
    // Offsets count stereo sample frames, 588 to a block. The rows cover both signs and shifts of
    // more than one block. All stay below the five blocks, 2940 frames, that AccurateRip leaves
    // out at the disc's edges; a row beyond that could not expect equal checksums for tracks 1 and
    // 3.
    struct Row {
        int offset;
        const char* model;
    } rows[] = {{6, "sony561"}, {667, "toshiba3401"}, {-1164, "nec500"}, {30, "mmc"}};
    for (const Row& row : rows) {
        // The same number goes into the drive spec, where it shifts what the drive returns, and
        // into --offset, which has to undo it.
        const std::string spec = std::string(row.model) +
                                 ":demo,minutes=1,tracks=3,offset=" + std::to_string(row.offset);
        const fs::path out = dir / std::to_string(row.offset);
        ASSERT_EQ(Trell("--emulate " + Quote(spec) + " rip --type wav --offset " +
                        std::to_string(row.offset) + " " + Quote(out.string()))
                      .status,
                  0)
            << err;
        const TrackFields corrected = ParseLog(ReadText(out / "disc.log"));
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(corrected.at(n).at("v1"), reference.at(n).at("v1")) << row.offset << " " << n;
            EXPECT_EQ(corrected.at(n).at("v2"), reference.at(n).at("v2")) << row.offset << " " << n;
        }
        // Only track 2 has audio on both sides, so all of its shifted frames can be read. A CRC-32
        // leaves nothing out, so those of tracks 1 and 3 may differ at the disc's edges.
        EXPECT_EQ(corrected.at(2).at("crc"), reference.at(2).at("crc")) << row.offset;
        // Uncorrected, the same drive gives other checksums.
        if (row.offset == 667) {
            ASSERT_EQ(Trell("--emulate " + Quote(spec) + " rip --type wav " +
                            Quote((dir / "raw").string()))
                          .status,
                      0);
            EXPECT_NE(ParseLog(ReadText(dir / "raw" / "disc.log")).at(2).at("crc"),
                      reference.at(2).at("crc"));
        }
    }
    // The device INI names the drive's offset by its identity.
    const fs::path ini = dir / "dev.ini";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before trell starts. The key is vendor, product and revision run together; the product fills
    // all its 16 characters, so 3593 follows it without a space.
    std::ofstream(ini) << "[ReadOffset]\nTOSHIBA CD-ROM XM-3401TA3593=667\n";
    ASSERT_EQ(Trell("--emulate 'toshiba3401:demo,minutes=1,tracks=3,offset=667' --device-ini " +
                    Quote(ini.string()) + " rip --type wav " + Quote((dir / "ini").string()))
                  .status,
              0)
        << err;
    const std::string log = ReadText(dir / "ini" / "disc.log");
    EXPECT_NE(log.find("Read offset correction: +667 sample frames"), std::string::npos) << log;
    EXPECT_EQ(ParseLog(log).at(2).at("crc"), reference.at(2).at("crc"));
}

// An AccurateRip response built here: chunks of the disc's IDs with the entries given.
struct ArEntry {
    uint8_t confidence;
    uint32_t checksum;
};

// Appends one chunk: a count byte and three little-endian IDs, 13 bytes in all, then 9 bytes for
// each track. Two tracks make 13 + 2 x 9 = 31 bytes. Because it appends, several calls on one
// string build a response with several pressings.
void PutChunk(std::string& out, uint32_t id1, uint32_t id2, uint32_t cddb,
              const std::vector<ArEntry>& tracks) {
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(v >> (8 * i));
    };
    out += static_cast<char>(tracks.size());
    put32(id1);
    put32(id2);
    put32(cddb);
    for (const ArEntry& e : tracks) {
        out += static_cast<char>(e.confidence);
        put32(e.checksum);
        // The third field of an entry is the checksum of the track's key block. Only the offset
        // search needs it, so it is left at zero here.
        put32(0);
    }
}

TEST_F(Rip, AccurateRipVerdictsFromAResponse) {
    const fs::path ref = dir / "ref";
    ASSERT_EQ(Trell("--emulate " + Quote(kDisc) + " rip --type wav " + Quote(ref.string())).status,
              0);
    const TrackFields sums = ParseLog(ReadText(ref / "disc.log"));
    // Turns a checksum from the log back into a number, so that the responses below can be built
    // from the disc's real sums.
    auto sum = [&](int track, const char* version) {
        return static_cast<uint32_t>(std::stoul(sums.at(track).at(version), nullptr, 16));
    };
    // The IDs as trell ids shows them.
    const Shell ids = Trell("--emulate " + Quote(kDisc) + " ids");
    ASSERT_EQ(ids.status, 0) << err;
    const std::vector<std::string> m = ArIds(ids.out);
    ASSERT_EQ(m.size(), 3u) << ids.out;
    EXPECT_NE(ids.out.find("AccurateRip disc ID:  003-"), std::string::npos) << ids.out;
    const uint32_t id1 = std::stoul(m[0], nullptr, 16), id2 = std::stoul(m[1], nullptr, 16),
                   cddb = std::stoul(m[2], nullptr, 16);
    EXPECT_NE(ids.out.find("MusicBrainz lookup:   https://musicbrainz.org/cdtoc/"),
              std::string::npos);
    // The name under which AccurateRip keeps a disc's response holds the same three IDs in the
    // same order as the disc ID line, which confirms that ArIds cut them correctly.
    EXPECT_NE(ids.out.find("dBAR-003-" + std::string(m[0]) + "-" + std::string(m[1]) + "-" +
                           std::string(m[2]) + ".bin"),
              std::string::npos);

    struct Case {
        const char* name;
        std::string response;
        std::vector<std::string> verdicts;
        int status;
        const char* summary;
    };
    std::string accurate, mixed, other;
    // Two pressings: the matching entry with the higher confidence is reported.
    PutChunk(accurate, id1, id2, cddb, {{3, sum(1, "v1")}, {7, sum(2, "v2")}, {1, sum(3, "v2")}});
    // In this second pressing track 1 has the higher confidence, 9, but another checksum, so the 3
    // of the first one stands. Track 2 matches in both, and 7 wins over 2. Track 3 has an empty
    // entry that must not hide the match found before.
    PutChunk(accurate, id1, id2, cddb, {{9, 0x1234}, {2, sum(2, "v1")}, {0, 0}});
    // Track 2 differs from the true sum in a single bit and must count as no match. Track 3 has
    // the right sum with confidence 0, which counts as not in the database, not as a match. One
    // mismatch is enough to make the whole rip exit with 1.
    PutChunk(mixed, id1, id2, cddb, {{3, sum(1, "v2")}, {4, sum(2, "v2") ^ 1}, {0, sum(3, "v2")}});
    // The checksums are right but the first ID is off by one, so the chunk has to be passed over
    // however well its entries fit.
    PutChunk(other, id1 + 1, id2, cddb, {{3, sum(1, "v2")}, {4, sum(2, "v2")}, {5, sum(3, "v2")}});
    const Case cases[] = {
        {"accurate",
         accurate,
         {"accurate (confidence 3, v1)", "accurate (confidence 7, v2)",
          "accurate (confidence 1, v2)"},
         0,
         "Verdict: accurate"},
        {"mixed",
         mixed,
         {"accurate (confidence 3, v2)", "no match", "not in database"},
         1,
         "Verdict: copies differ (track 02: AccurateRip holds other audio)"},
        // Nothing in the response is of this disc: nothing proves the copies right or wrong.
        {"other disc",
         other,
         {"not in database", "not in database", "not in database"},
         0,
         "Verdict: not verified"},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "response.bin";
        std::ofstream(file, std::ios::binary) << c.response;
        const fs::path out = dir / c.name;
        const Shell r = Trell("--emulate " + Quote(kDisc) + " rip --type wav --accuraterip " +
                              Quote(file.string()) + " " + Quote(out.string()));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << err;
        const std::string log = ReadText(out / "disc.log");
        const TrackFields got = ParseLog(log);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(got.at(n).at("verdict"), c.verdicts[static_cast<size_t>(n - 1)])
                << c.name << " track " << n;
        }
        // The line breaks on both sides make this a match of the whole line, and "SHA-256 " after
        // it fixes the verdict's place directly before the signature.
        EXPECT_NE(log.find("\n" + std::string(c.summary) + "\nSHA-256 "), std::string::npos)
            << c.name << "\n"
            << log;
    }
}

TEST_F(Rip, DamagedResponseIsAClearErrorBeforeAnythingIsRead) {
    std::string whole;
    PutChunk(whole, 1, 2, 3, {{1, 2}, {3, 4}});
    // The whole chunk is 31 bytes. 7 bytes end inside the 13-byte header. 31 - 3 = 28 holds the
    // header, one entry of 9 and 6 bytes of the next, so 1 of 2 tracks. In the second chunk 20
    // bytes are a header and 7 bytes of an entry, so 0 of 2. Thirteen zero bytes are a complete
    // header with a count of 0.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "is empty"},
        {"cut in the header", whole.substr(0, 7), "chunk 1 is cut short in its header"},
        {"cut in a track", whole.substr(0, whole.size() - 3), "chunk 1 holds 1 of its 2 tracks"},
        {"second chunk cut", whole + whole.substr(0, 20), "chunk 2 holds 0 of its 2 tracks"},
        {"no tracks", std::string(13, '\0'), "chunk 1 holds no tracks"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "bad.bin";
        std::ofstream(file, std::ios::binary) << c.bytes;
        const fs::path out = dir / "out";
        const Shell r = Trell("--emulate " + Quote(kDisc) + " rip --accuraterip " +
                              Quote(file.string()) + " " + Quote(out.string()));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // The response has to be checked before the output directory is made. All cases share this
        // path, so a directory left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(out)) << c.name;
    }
    EXPECT_EQ(Trell("--emulate " + Quote(kDisc) + " rip --accuraterip " +
                    Quote((dir / "missing.bin").string()) + " " + Quote((dir / "o").string()))
                  .status,
              1);
    EXPECT_NE(err.find("cannot open the AccurateRip response"), std::string::npos) << err;
}

TEST_F(Rip, VerifyComparesTwoReadingsOfEachTrack) {
    // An exact drive: the two readings agree.
    const fs::path good = dir / "good";
    ASSERT_EQ(
        Trell("--emulate " + Quote(kDisc) + " rip --type wav --verify " + Quote(good.string()))
            .status,
        0)
        << err;
    // The map returned by ParseLog lives as long as the loop does, so binding references to its
    // entries is sound.
    for (const auto& [n, f] : ParseLog(ReadText(good / "disc.log"))) {
        EXPECT_EQ(f.at("test"), f.at("crc")) << n;
    }
    // A drive that positions at random without re-synchronisation: readings differ, the track is
    // read again three times, and the rip fails.
    const fs::path bad = dir / "bad";
    // The fixed seed makes the jitter the same on each run. --no-overlap is essential: with
    // overlapping reads the ripper could line the pieces up again and the copies might agree.
    const Shell r = Trell(
        "--emulate 'sony561:demo,minutes=1,tracks=3,jitter=-3..3,seed=5' rip "
        "--type wav --no-overlap --verify " +
        Quote(bad.string()));
    EXPECT_EQ(r.status, 1);
    const std::string log = ReadText(bad / "disc.log");
    EXPECT_NE(log.find("(the copies differ), read again 3 times"), std::string::npos) << log;
}

TEST_F(Rip, OffsetFindUsesTheResponsesKeyBlocks) {
    const fs::path ref = dir / "ref";
    ASSERT_EQ(Trell("--emulate " + Quote(kDisc) + " rip --type wav " + Quote(ref.string())).status,
              0);
    const std::string ids = Trell("--emulate " + Quote(kDisc) + " ids").out;
    const std::vector<std::string> m = ArIds(ids);
    ASSERT_EQ(m.size(), 3u) << ids;
    const TrackFields sums = ParseLog(ReadText(ref / "disc.log"));
    // Per track: its v2 checksum and, worked out here from the file, the checksum of its block
    // 450 alone with positions 1 to 588.
    std::string response;
    // The response is put together by hand because PutChunk writes zero for the key block
    // checksum, the very field this test is about. The layout is otherwise the same.
    response += static_cast<char>(3);
    for (uint32_t v : {static_cast<uint32_t>(std::stoul(m[0], nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(m[2], nullptr, 16))}) {
        for (int i = 0; i < 4; ++i)
            response += static_cast<char>(v >> (8 * i));
    }
    for (int n = 1; n <= 3; ++n) {
        const std::string data = ReadText(ref / sums.at(n).at("file")).substr(44);
        // The sum wraps at 32 bits, as AccurateRip's checksums do.
        uint32_t key = 0;
        for (uint32_t i = 0; i < 588; ++i) {
            // Block 450, counted from 0, lies 450 x 588 x 4 = 1058400 bytes into the audio, six
            // seconds from the track's start. The shortest track of this disc has 4500 - 3269 =
            // 1231 blocks, so the block is there in all three.
            const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + (450 * 588 + i) * 4;
            // The top byte is made unsigned before its shift: as an int, a byte of 0x80 or more
            // would overflow. That also makes the whole expression unsigned, so the product and
            // the sum wrap cleanly.
            key += (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) * (i + 1);
        }
        const uint32_t v2 = static_cast<uint32_t>(std::stoul(sums.at(n).at("v2"), nullptr, 16));
        // A confidence of 6 for each of the three tracks adds up to the 18 expected in the message
        // below.
        response += static_cast<char>(6);
        for (uint32_t v : {v2, key}) {
            for (int i = 0; i < 4; ++i)
                response += static_cast<char>(v >> (8 * i));
        }
    }
    const fs::path file = dir / "response.bin";
    std::ofstream(file, std::ios::binary) << response;
    const fs::path out = dir / "found";
    // Run through Sh and not through Trell, which adds --quiet: the test reads the message about
    // the found offset from standard output. The drive is of another model than the one that made
    // the reference and has an offset of -1164, which the command line does not pass on.
    const Shell r = Sh("TRELL_EMULATE= " + std::string(TRELL_BIN_DIR) +
                       "/trell --emulate 'mmc:demo,minutes=1,tracks=3,offset=-1164' rip --type wav "
                       "--offset find --accuraterip " +
                       Quote(file.string()) + " " + Quote(out.string()) + " 2>/dev/null");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Read offset found: -1164 sample frames (confidence 18 over 3 tracks)"),
              std::string::npos)
        << r.out;
    const std::string log = ReadText(out / "disc.log");
    EXPECT_NE(log.find("Read offset correction: -1164 sample frames"), std::string::npos);
    // The found offset must also be applied: the v2 sums in the response come from the reference
    // rip, so only corrected audio matches them.
    EXPECT_NE(log.find("\nVerdict: accurate\nSHA-256 "), std::string::npos) << log;

    // Without a response there is nothing to search with.
    EXPECT_EQ(
        Trell("--emulate " + Quote(kDisc) + " rip --offset find " + Quote(out.string())).status, 2);
}

TEST_F(Rip, NamedDiscGivesFileNamesTitlesAndTags) {
    // The demo disc of one minute and three tracks starts its tracks at blocks 0, 1500 and 3269
    // and its lead-out at 4500: its key is 1 + 3 x 9269 = 0x6ca0.
    const fs::path config = dir / "config";
    fs::create_directories(config / "zyl4w");
    // The sum 9269 is 0 + 1500 + 3269 + 4500, the lead-out included. The first section belongs to
    // another disc and would show up as the album "Wrong" if the key were ignored. Track 2 has no
    // name on purpose, to test the fallback "Track 02".
    std::ofstream(config / "zyl4w" / "zyl4w.ini")
        << "[Other]\nCDTitle=Wrong\n[6ca0]\nCDTitle=Demo Album\nTrack Number 1=Intro / Theme\n"
           "Track Number 3=Last \"one\"\n";
    const fs::path out = dir / "named";
    const Shell r = Sh("TRELL_EMULATE= XDG_CONFIG_HOME=" + Quote(config.string()) + " " +
                       std::string(TRELL_BIN_DIR) + "/trell --quiet --emulate " + Quote(kDisc) +
                       " rip " + Quote(out.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.out;
    // A sheet's strings hold no '"': the file a sheet names is named as the sheet writes it.
    for (const char* name : {"01 - Intro - Theme.flac", "02 - Track 02.flac",
                             "03 - Last 'one'.flac", "Demo Album.cue", "Demo Album.log"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
    const std::string cue = ReadText(out / "Demo Album.cue");
    EXPECT_NE(cue.find("TITLE \"Demo Album\"\n"), std::string::npos) << cue;
    EXPECT_NE(
        cue.find(
            "FILE \"03 - Last 'one'.flac\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"Last 'one'\"\n"),
        std::string::npos)
        << cue;
    if (Have("cueprint")) {
        // The sheet's title keeps the slash that the file name lost, while the double quotes are
        // single ones in both.
        EXPECT_EQ(
            Sh("cueprint -d '%T\\n' -t '%n %t\\n' " + Quote((out / "Demo Album.cue").string())).out,
            "Demo Album\n1 Intro / Theme\n2 Track 02\n3 Last 'one'\n");
    }
    if (Have("ffprobe")) {
        const std::string tags = Sh("ffprobe -v error -show_entries format_tags -of flat " +
                                    Quote((out / "01 - Intro - Theme.flac").string()))
                                     .out;
        EXPECT_NE(tags.find("ALBUM=\"Demo Album\""), std::string::npos) << tags;
        EXPECT_NE(tags.find("TITLE=\"Intro / Theme\""), std::string::npos) << tags;
    }
}

}  // namespace

namespace {

// Names can come from the image and from the user's INI, and are merged one by one: an INI that
// names the disc and one track leaves the other titles and the performers to the image.
TEST_F(Rip, CdTextOfACueImageNamesTheRipUnlessTheUserDid) {
    // Three tracks of two seconds at blocks 0, 150 and 300, lead-out 450: key 1 + 3 x 900.
    const fs::path image = dir / "image";
    fs::create_directories(image);
    // 450 blocks of 2352 bytes. The INDEX times below count 75 blocks to a second, so 00:02:00 is
    // block 150 and 00:04:00 is block 300.
    std::ofstream(image / "a.bin", std::ios::binary) << std::string(450 * 2352, '\x21');
    // The title is written in Latin-1, where \xE9 is one byte; the expected album has the same
    // letter as the two UTF-8 bytes C3 A9, so the names must have been converted.
    std::ofstream(image / "a.cue", std::ios::binary)
        << "TITLE \"Caf\xE9 Album\"\nPERFORMER \"The Band\"\nFILE \"a.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n    TITLE \"A First Song With A Long Title\"\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    PERFORMER \"Guest\"\n"
           "    INDEX 01 00:02:00\n"
           "  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n";
    const std::string spec = "mmc:" + (image / "a.cue").string();
    // The key is 1 + 3 x (0 + 150 + 300 + 450) = 2701 = 0xa8d, the section used in the second row.
    // A change to the track starts or the length of the image changes it.
    struct Row {
        const char* name;
        const char* folder;
        std::string ini;  // the user's names; empty: none
        std::vector<std::string> files;
        std::string album;
    } rows[] = {
        {"disc names",
         "cdtext",
         "",
         {"01 - A First Song With A Long Title.flac", "02 - Second.flac", "03 - Track 03.flac"},
         "Caf\xC3\xA9 Album"},
        {"the user's names win",
         "user",
         "[a8d]\nCDTitle=Mine\nTrack Number 2=My Second\n",
         {"01 - A First Song With A Long Title.flac", "02 - My Second.flac", "03 - Track 03.flac"},
         "Mine"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path config = dir / (std::string("config-") + row.folder);
        fs::create_directories(config / "zyl4w");
        std::ofstream(config / "zyl4w" / "zyl4w.ini") << row.ini;
        const fs::path out = dir / row.folder;
        const Shell r = Sh("TRELL_EMULATE= XDG_CONFIG_HOME=" + Quote(config.string()) + " " +
                           std::string(TRELL_BIN_DIR) + "/trell --quiet --emulate " + Quote(spec) +
                           " rip " + Quote(out.string()) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& file : row.files) {
            EXPECT_TRUE(fs::exists(out / file)) << file;
        }
        const std::string cue = ReadText(out / (row.album + ".cue"));
        // The performer line must follow the title directly in both rows, as the INI of the second
        // gives no performer to replace it.
        EXPECT_NE(cue.find("TITLE \"" + row.album + "\"\nPERFORMER \"The Band\"\n"),
                  std::string::npos)
            << cue;
        EXPECT_NE(cue.find("    PERFORMER \"Guest\"\n"), std::string::npos) << cue;
        // The search starts at the first "TRACK", past the disc's own lines. Track names are
        // written "Track", so they do not match it.
        EXPECT_EQ(cue.find("PERFORMER \"The Band\"", cue.find("TRACK")), std::string::npos)
            << "the disc's performer is not repeated for its tracks\n"
            << cue;
        const std::string log = ReadText(out / (row.album + ".log"));
        EXPECT_NE(log.find("Disc performer: The Band\n"), std::string::npos) << log;
        EXPECT_NE(log.find("  Performer: Guest\n"), std::string::npos) << log;
        if (Have("ffprobe")) {
            // Track 2 is the one with a performer of its own, so it shows the two roles apart: the
            // guest as artist, the band as album artist.
            const std::string tags = Sh("ffprobe -v error -show_entries format_tags -of flat " +
                                        Quote((out / row.files[1]).string()))
                                         .out;
            EXPECT_NE(tags.find("ALBUM=\"" + row.album + "\""), std::string::npos) << tags;
            EXPECT_NE(tags.find("ARTIST=\"Guest\""), std::string::npos) << tags;
            EXPECT_NE(tags.find("album_artist=\"The Band\""), std::string::npos) << tags;
        }
    }
}

}  // namespace
