// The rip object without a front end, over emulated drives: its names, its read offset, its
// verdicts against what the files hold, its events, and that a rip that ends early leaves every
// earlier file as it was.
#include "engine/rip/Rip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "emulator/DriveSpec.h"
#include "engine/core/Engine.h"
#include "engine/names/CDNamesSource.h"
#include "engine/rip/RipFiles.h"
#include "engine/rip/RipLog.h"
#include "tests/engine/disc/TocFixture.h"
#include "tests/robustness/EmulatedRig.h"
#include "tests/support/RipTestUtil.h"

namespace {

namespace fs = std::filesystem;
using riptest::ReadText;
using riptest::WaveCrc;

// The names a user keeps, as a title store hands them out.
class FakeStore : public CCDNamesSource {
  public:
    // An empty title, or a track missing from the map, means that the user keeps no name for it.
    std::string title;
    std::map<uint8_t, std::string> tracks;
    bool LoadNames() override { return true; }
    bool SetDisc(const CCDToc&, uint32_t) override { return true; }
    bool Reserved(uint32_t) override { return false; }
    bool GetCDTitle(char* buffer, uint16_t size) override { return Put(title, buffer, size); }
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override {
        // count comes first because operator[] would add an empty entry for a track that is only
        // asked about.
        return tracks.count(track) && Put(tracks[track], buffer, size);
    }
    void Flush() override {}

  private:
    static bool Put(const std::string& text, char* buffer, uint16_t size) {
        // No name is a failure that leaves the buffer as it was, not a success with an empty
        // string.
        if (text.empty())
            return false;
        std::snprintf(buffer, size, "%s", text.c_str());
        return true;
    }
};

class RipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number and the test's name keep runs side by side apart; what an earlier run
        // left under the same name is cleared first.
        dir = fs::temp_directory_path() /
              ("trell-riptest-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Names the output folder without making it, so that a plan which creates anything can be
    // noticed. driveIdentity is also the key that the [ReadOffset] section of a device INI is
    // searched for.
    ZylRipSettings Settings(const std::string& folder) const {
        ZylRipSettings s;
        s.directory = (dir / folder).string();
        s.type = FileTypeWave;
        s.driveIdentity = "TRELL   EMU";
        s.driveModel = "SONY561";
        return s;
    }

    fs::path dir;
};

TEST(RipNames, EachNameComesFromTheFirstPlaceThatHasIt) {
    ZylDiscNames user, store, cdText;
    user.title = "Mine";
    user.SetTrackTitle(3, "My Three");
    store.title = "Stored";
    store.SetTrackTitle(1, "Stored One");
    store.SetTrackTitle(3, "Stored Three");
    cdText.title = "On the disc";
    cdText.performer = "The Band";
    cdText.SetTrackTitle(1, "Disc One");
    cdText.SetTrackTitle(2, "Disc Two");
    cdText.SetTrackPerformer(2, "Guest");
    // The order of the list is the order of precedence, and each field is settled by itself: the
    // title is the user's, while the performer, which only the last source has, still comes
    // through. Track 1 is "Stored One" over "Disc One", and track 4, which no source names, stays
    // empty.
    const ZylDiscNames names = ZylMergeNames({&user, &store, &cdText});
    EXPECT_EQ(names.title, "Mine");
    EXPECT_EQ(names.performer, "The Band");
    EXPECT_EQ(names.TrackTitle(1), "Stored One");
    EXPECT_EQ(names.TrackTitle(2), "Disc Two");
    EXPECT_EQ(names.TrackTitle(3), "My Three");
    EXPECT_EQ(names.TrackTitle(4), "");
    EXPECT_EQ(names.TrackPerformer(2), "Guest");
    EXPECT_EQ(names.TrackPerformer(3), "");
}

TEST(RipFiles, NamesAreFittedToTheFileSystem) {
    const std::string e = "\xC3\xA9";  // two bytes
    // The limit counts the bytes of the finished name, extension included: 20 leaves 16 for the
    // stem. Fifteen x's and a two-byte é make 17, so the é is dropped whole; fourteen and an é
    // make 16 and fit. The two flags after the limit turn on the Windows replacements and the
    // change of double quotes to single ones.
    const struct {
        const char* name;
        std::string in;
        ZylNameRules rules;
        std::string out;
    } rows[] = {
        {"as it is", "01 - A \"B\"", {}, "01 - A \"B\".wav"},
        {"slash and control characters", "a/b\tc\x7F", {}, "a-b c .wav"},
        {"a sheet's quotes", "a \"b\"", {255, false, true}, "a 'b'.wav"},
        {"Windows' characters", "a:b*c?<d>|e\\f. ", {255, true}, "a-b-c--d--e-f.wav"},
        {"cut to the limit", std::string(300, 'x'), {20}, std::string(16, 'x') + ".wav"},
        {"cut before a character", "xxxxxxxxxxxxxxx" + e, {20}, std::string(15, 'x') + ".wav"},
        {"a character that fits", "xxxxxxxxxxxxxx" + e, {20}, "xxxxxxxxxxxxxx" + e + ".wav"},
        {"nothing left", "..", {}, "_.wav"},
    };
    // In the Windows row each of the forbidden characters becomes a dash of its own, so "?<" gives
    // two, and the closing dot and space are dropped. Under the default rules a control character
    // becomes a space, which may stay right before the extension, and a name of dots alone is
    // replaced by an underscore.
    for (const auto& row : rows) {
        EXPECT_EQ(ZylFitFileName(row.in, "wav", row.rules), row.out) << row.name;
    }
    // A slash is added only where the folder does not end in one, so the root does not become a
    // double slash.
    EXPECT_EQ(ZylJoinPath("out/", "a.wav"), "out/a.wav");
    EXPECT_EQ(ZylJoinPath("out", "a.wav"), "out/a.wav");
    EXPECT_EQ(ZylJoinPath("/", "a.wav"), "/a.wav");
}

TEST_F(RipTest, ThePlanNamesTracksAndFilesAndTakesTheReadOffset) {
    robust::Rig rig("", "mmc");
    ASSERT_TRUE(rig.Ready());
    CZylRip rip(*rig.engine);
    FakeStore store;
    store.title = "Stored / Album";
    store.tracks[2] = "Second";
    ZylRipSettings s = Settings("named");
    s.titleStore = &store;
    // Track 1 is named by the settings, track 2 by the store and track 3 by neither, so the files
    // expected below show all three origins, "Track 03" being the fill-in.
    s.names.SetTrackTitle(1, "First");
    const fs::path ini = dir / "dev.ini";
    // An offset given in the settings wins over the INI's 667. An INI without this drive's
    // identity gives 0, the same as no INI, but a value that is refused fails the plan instead of
    // falling back to 0.
    const struct {
        const char* name;
        std::optional<int32_t> given;
        std::string ini;  // empty: no device INI
        bool ok;
        int32_t offset;
        std::string source;
    } rows[] = {
        {"given", 30, "[ReadOffset]\nTRELL   EMU=667\n", true, 30, "given"},
        {"from the INI", std::nullopt, "[ReadOffset]\nTRELL   EMU=+667\n", true, 667,
         "the device INI file " + ini.string()},
        {"not in the INI", std::nullopt, "[ReadOffset]\nOther=5\n", true, 0, "none known"},
        {"no INI", std::nullopt, "", true, 0, "none known"},
        {"a bad value", std::nullopt, "[ReadOffset]\nTRELL   EMU=-3001\n", false, 0, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        s.readOffset = row.given;
        s.deviceIni = row.ini.empty() ? "" : ini.string();
        // The stream closes at the end of the statement, before Plan reads the file. In the row
        // without an INI an empty file is still made, but the settings do not name it.
        std::ofstream(ini) << row.ini;
        ZylRipPlan plan;
        std::string error;
        ASSERT_EQ(rip.Plan(rig.toc, s, plan, error), row.ok) << error;
        if (!row.ok) {
            EXPECT_NE(error.find("[ReadOffset] TRELL   EMU = '-3001'"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(plan.readOffset, row.offset);
        EXPECT_EQ(plan.readOffsetSource, row.source);
        ASSERT_EQ(plan.tracks.size(), 7u);
        EXPECT_EQ(plan.tracks[0].file, "01 - First.wav");
        EXPECT_EQ(plan.tracks[1].file, "02 - Second.wav");
        EXPECT_EQ(plan.tracks[2].file, "03 - Track 03.wav");
        // The title keeps its slash; only the sheet's file name has it replaced, or the name would
        // point into another folder.
        EXPECT_EQ(plan.discTitle, "Stored / Album");
        EXPECT_EQ(plan.sheetPath, (dir / "named" / "Stored - Album.cue").string());
        EXPECT_FALSE(fs::exists(dir / "named")) << "a plan writes nothing";
    }
}

TEST_F(RipTest, APlanRefusesATypeNoSheetNamesAndAFileThisProgramReads) {
    robust::Rig rig("");
    ASSERT_TRUE(rig.Ready());
    CZylRip rip(*rig.engine);
    ZylRipPlan plan;
    std::string error;
    ZylRipSettings s = Settings("out");
    // A cue sheet has no word for this type, so it is refused while planning and not after a whole
    // disc has been read.
    s.type = FileTypeVoc;
    EXPECT_FALSE(rip.Plan(rig.toc, s, plan, error));
    EXPECT_NE(error.find("not voc"), std::string::npos) << error;
    s.type = FileTypeWave;
    fs::create_directories(dir / "out");
    // The name that the plan would give track 2 when no source has a title for it.
    const fs::path image = dir / "out" / "02 - Track 02.wav";
    std::ofstream(image) << "an image being read";
    // Has to stay open across the Plan call, since the refusal is for a file that this process is
    // reading.
    std::ifstream reading(image);
    EXPECT_FALSE(rip.Plan(rig.toc, s, plan, error));
    EXPECT_NE(error.find("this program is reading it"), std::string::npos) << error;
}

// A disc longer than libdiscid takes is still ripped; its MusicBrainz ID is left out, with a
// note in the log.
TEST_F(RipTest, ADiscOverNinetyMinutesIsPlanned) {
    robust::Rig rig("");
    ASSERT_TRUE(rig.Ready());
    CCDToc toc;
    // The lead-out is at 95 minutes of 60 seconds and 75 blocks: 427500, past the 405000 of ninety
    // minutes.
    const CDToc raw = disc_test::MakeToc(1, {{0}, {200000}}, 95 * 60 * 75);
    toc.FillTOC(&raw, nullptr);
    CZylRip rip(*rig.engine);
    ZylRipPlan plan;
    std::string error;
    ASSERT_TRUE(rip.Plan(toc, Settings("long"), plan, error)) << error;
    EXPECT_EQ(plan.ids.musicBrainz, "");
    // The refusal takes away only the MusicBrainz ID; the freedb ID still has its eight hex
    // digits.
    EXPECT_EQ(plan.ids.freedb.size(), 8u);
    // A result without any reading, with one entry for each planned track, is enough to get the
    // log's text without running the rip.
    ZylRipResult nothing;
    nothing.tracks.resize(plan.tracks.size());
    const std::string log = ZylRipLogText(plan, nothing);
    EXPECT_NE(log.find("MusicBrainz disc ID: none\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Note: No MusicBrainz disc ID: libdiscid refuses the table"),
              std::string::npos)
        << log;
}

// The AccurateRip response a database would serve for the demo disc of the rig.
ZylArResponse ResponseFor(const ZylRipPlan& plan, uint32_t spoilTrack) {
    // The audio comes straight from the emulated disc and not from a rip, and its sums are filed
    // under the plan's IDs, so an exact copy has to match them. The plan must be finished first,
    // because both the IDs and the track bounds are taken from it.
    std::shared_ptr<emu::Disc> disc;
    std::string error;
    EXPECT_TRUE(emu::OpenDisc("demo", 1, disc, error));
    ZylArChunk chunk{plan.ids.arId1, plan.ids.arId2, plan.ids.arCddb, {}};
    for (size_t i = 0; i < plan.tracks.size(); ++i) {
        const ZylRipTrackPlan& t = plan.tracks[i];
        // A block is 2352 bytes, or 588 stereo samples of 4 bytes; end is the first block past the
        // track, so end - start is its length.
        std::vector<uint8_t> audio(size_t{t.end - t.start} * 2352);
        EXPECT_TRUE(
            disc->ReadFrames(int64_t{t.start} * 588, (t.end - t.start) * 588, audio.data(), error));
        // AccurateRip leaves out samples at the very start and end of a disc, so the sums depend
        // on which track is first and which is last.
        CTrackChecksums sums(uint64_t{t.end - t.start} * 588, i == 0, i + 1 == plan.tracks.size());
        sums.OnAudio(audio.data(), audio.size());
        // spoilTrack counts from 1, and its checksum gets the lowest bit flipped so that it cannot
        // match. 0 equals no track number and spoils nothing.
        chunk.tracks.push_back({5, sums.Sums().arV2 ^ (i + 1 == spoilTrack ? 1u : 0u), 0});
    }
    return ZylArResponse{{chunk}};
}

// What a listener hears.
struct Recorder : CZylRipListener {
    // Kept as text such as "1 copy", with tracks counted from 1, while the listener is given an
    // index from 0.
    std::vector<std::string> phases;
    std::vector<ZylRipProgress> progress;
    size_t done = 0;
    void OnPhase(const ZylRipPlan&, size_t track, ZylRipPhase phase, unsigned attempt) override {
        phases.push_back(std::to_string(track + 1) + " " + ZylRipPhaseText(phase, attempt));
    }
    void OnProgress(const ZylRipPlan&, const ZylRipProgress& p) override { progress.push_back(p); }
    void OnTrackDone(const ZylRipPlan&, size_t, const ZylRipTrackResult&) override { ++done; }
};

TEST_F(RipTest, TheVerdictSaysWhatTheFilesProve) {
    // The first row's copy is good, but nothing confirms it, hence NotVerified. In the jitter row
    // overlap is off, so that misplaced samples reach the file, and the second reading brings the
    // difference out; the fixed seed keeps the outcome repeatable. The ejected disc still leaves
    // tracks 01 and 02 copied, as the detail starts at 03.
    struct Row {
        const char* name;
        const char* drive;  // the rig's settings
        bool overlap;
        bool verify;
        int response;  // 0: none; 1: the disc's; 2: with track 2 spoilt
        ZylRipVerdict verdict;
        const char* detail;  // the start of it
    } rows[] = {
        {"an exact drive", "", true, false, 0, ZylRipVerdict::NotVerified, ""},
        {"AccurateRip holds every track", "", true, false, 1, ZylRipVerdict::Accurate, ""},
        {"AccurateRip holds other audio", "", true, false, 2, ZylRipVerdict::CopiesDiffer,
         "track 02: AccurateRip holds other audio"},
        {"pieces no three reads place", ",shift=1..200", true, false, 0, ZylRipVerdict::Unconfirmed,
         "track 01 at "},
        {"two readings that differ", ",jitter=-3..3,seed=5", false, true, 0,
         ZylRipVerdict::CopiesDiffer, "track 01: the two readings differ"},
        {"the disc taken out", ",eject-after=100", true, false, 0, ZylRipVerdict::Incomplete,
         "tracks 03, 04, 05, 06, 07: Driver Error: The device is not ready"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        robust::Rig rig(row.drive);
        ASSERT_TRUE(rig.Ready());
        // Whatever the engine is set to translate, a rip copies the disc's audio as it is.
        rig.engine->SetCDDataTranslationParams(MixMono, 300, 22050, 8, 1);
        CZylRip rip(*rig.engine);
        ZylRipSettings s = Settings(row.name);
        s.overlap = row.overlap;
        s.verify = row.verify;
        ZylRipPlan plan;
        std::string error;
        ASSERT_TRUE(rip.Plan(rig.toc, s, plan, error)) << error;
        // Built after Plan because it needs the plan's IDs, and kept in a variable because the
        // plan holds only a pointer to it, which has to stay valid through Run.
        const ZylArResponse response = ResponseFor(plan, row.response == 2 ? 2 : 0);
        plan.accurateRip = row.response ? &response : nullptr;
        Recorder heard;
        const ZylRipResult result = rip.Run(plan, &heard);
        EXPECT_EQ(result.verdict, row.verdict) << result.VerdictText();
        // rfind from position 0 asks whether the detail starts with the text; an empty text
        // accepts whatever is there.
        EXPECT_EQ(result.detail.rfind(row.detail, 0), 0u) << result.detail;
        EXPECT_TRUE(result.logWritten);
        // In the log the SHA-256 line follows directly on the verdict, so both are looked for as
        // one piece.
        EXPECT_NE(result.log.find("\nVerdict: " + result.VerdictText() + "\nSHA-256 "),
                  std::string::npos);
        EXPECT_EQ(ReadText(plan.logPath), result.log);
        for (size_t i = 0; i < plan.tracks.size(); ++i) {
            const ZylRipTrackResult& r = result.tracks[i];
            const fs::path file = plan.tracks[i].path;
            // A copied track must have its file, a place in the sheet and a CRC that comes out the
            // same when worked out again from the file on disk. A track that was not copied has
            // neither file nor place in the sheet, but a reason. The row with the ejected disc
            // goes through both branches.
            if (r.state == ZylTrackState::Copied) {
                EXPECT_EQ(r.fate, ZylFileFate::Placed);
                ASSERT_TRUE(fs::exists(file)) << file;
                // Eight hex digits and the terminator.
                char crc[9];
                std::snprintf(crc, sizeof crc, "%08X", r.copy.crc);
                EXPECT_EQ(WaveCrc(file), crc) << file;
                EXPECT_NE(result.sheet.find(plan.tracks[i].file), std::string::npos);
            } else {
                EXPECT_FALSE(fs::exists(file)) << file;
                EXPECT_EQ(result.sheet.find(plan.tracks[i].file), std::string::npos);
                EXPECT_FALSE(r.reason.empty());
            }
        }
        // The engine is as it was.
        MixType mix;
        uint16_t amplify, bits;
        uint32_t rate;
        uint8_t trim;
        rig.engine->GetCDDataTranslationParams(mix, amplify, rate, bits, trim);
        EXPECT_EQ(amplify, 300);
        // Every planned track reports its end, those that could not be copied too.
        EXPECT_EQ(heard.done, plan.tracks.size());
    }
}

TEST_F(RipTest, EventsFollowEveryReadingToTheEnd) {
    robust::Rig rig("");
    ASSERT_TRUE(rig.Ready());
    CZylRip rip(*rig.engine);
    ZylRipSettings s = Settings("events");
    s.verify = true;
    ZylRipPlan plan;
    std::string error;
    ASSERT_TRUE(rip.Plan(rig.toc, s, plan, error)) << error;
    Recorder heard;
    const ZylRipResult result = rip.Run(plan, &heard);
    ASSERT_EQ(result.verdict, ZylRipVerdict::NotVerified) << result.VerdictText();
    std::vector<std::string> expected;
    // With verify on, a track is read twice in a row, and the next one starts only after the
    // second reading.
    for (size_t i = 1; i <= plan.tracks.size(); ++i) {
        expected.push_back(std::to_string(i) + " copy");
        expected.push_back(std::to_string(i) + " test");
    }
    EXPECT_EQ(heard.phases, expected);
    ASSERT_FALSE(heard.progress.empty());
    // The disc's progress may stand still but not fall, not even where the second reading goes
    // back to the start of a track.
    uint64_t before = 0;
    for (const ZylRipProgress& p : heard.progress) {
        EXPECT_GE(p.discDone, before);
        EXPECT_LE(p.trackDone, p.trackBlocks);
        before = p.discDone;
    }
    const ZylRipProgress& last = heard.progress.back();
    EXPECT_EQ(last.discDone, last.discBlocks);
    // Each block counts twice, once for each reading, from the start of the first track to the end
    // of the last.
    EXPECT_EQ(last.discBlocks, 2u * (plan.tracks.back().end - plan.tracks.front().start));
    EXPECT_GE(last.secondsLeft, 0.0);
    // The time left is an estimate, so it is held to a small tolerance and not to exactly zero.
    EXPECT_LT(last.secondsLeft, 0.01);
}

// A stop in the middle of a re-rip: the earlier rip's files, sheet and log stay as they were.
TEST_F(RipTest, AStoppedRipLeavesTheEarlierRipAsItWas) {
    robust::Rig rig("");
    ASSERT_TRUE(rig.Ready());
    CZylRip rip(*rig.engine);
    ZylRipPlan plan;
    std::string error;
    ASSERT_TRUE(rip.Plan(rig.toc, Settings("again"), plan, error)) << error;
    // The earlier rip runs to its end, so that there are finished files for the next one to
    // endanger.
    ASSERT_EQ(rip.Run(plan).verdict, ZylRipVerdict::NotVerified);
    // Maps each path to its content, for tracks, sheet and log alike, so that comparing two maps
    // catches a changed file as well as a missing or an extra one.
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(dir / "again"))
        before[e.path().string()] = ReadText(e.path());
    // Stopped in the third track's copy, as the yield callback of a front end would.
    struct StopIn : CZylRipListener {
        CZylRip* rip = nullptr;
        void OnProgress(const ZylRipPlan&, const ZylRipProgress& p) override {
            // Index 2 is the third track. Waiting for trackDone to pass 0 puts the stop in the
            // middle of a reading, which is what the detail below reports for track 03.
            if (p.track == 2 && p.trackDone > 0)
                rip->Stop();
        }
    } stopper;
    stopper.rip = &rip;
    // The same plan runs again, into the folder that now holds finished files. The stop arrives
    // from inside this call, through the listener.
    const ZylRipResult result = rip.Run(plan, &stopper);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.verdict, ZylRipVerdict::Incomplete);
    EXPECT_EQ(result.detail,
              "track 03: stopped while it was read; tracks 04, 05, 06, 07: the rip "
              "was stopped before it");
    // Track 01 had been read again by the time of the stop, yet its new file is not put in place.
    // The audio, sheet and log in the folder therefore all belong to the same rip.
    EXPECT_EQ(result.tracks[0].fate, ZylFileFate::KeptEarlier);
    EXPECT_FALSE(result.logWritten);
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(dir / "again"))
        after[e.path().string()] = ReadText(e.path());
    // Compared as a plain condition, since EXPECT_EQ would print the contents of entire audio
    // files on a failure.
    EXPECT_TRUE(after == before) << "an earlier file changed, or a work file is left";
}

}  // namespace
