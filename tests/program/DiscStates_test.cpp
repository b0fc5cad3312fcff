// What the form shows for each state of the drive and its disc, and that it follows every change
// the timer's polling finds: a disc without audio, a disc of one track, a disc taken out during a
// preview (playing or paused), a disc changed while nothing runs, an Enhanced CD's data track in
// the selection, and the names of the disc's tracks. (A drive switch that fails while its box is
// up: Drives_test.)
#include <gtest/gtest.h>

#include <fstream>

#include <wx/msgdlg.h>

#include "engine/names/TitleStore.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;
using gui::Time;

class DiscStates : public gui::FormTest {
  protected:
    wxString Status() const { return Text(IDC_STATUS); }
    // The controls a person chooses and acts with, enabled or all greyed.
    void ExpectControls(bool enabled, const char* when) {
        for (int id : {IDC_PREV, IDC_VIEW, IDC_STARTTIME, IDC_STOPTIME, IDC_LENGTH, IDC_STARTTRACK,
                       IDC_STOPTRACK, IDC_DISCMAP, IDC_WAVEVIEW, IDC_STARTSPIN, IDC_STOPSPIN}) {
            EXPECT_EQ(Enabled(id), enabled) << when << ": control " << id;
        }
        for (int id : {ID_PREVIEW, ID_VIEWDATA, ID_ZOOM, ID_STEREO, ID_RATE22, ID_TRIM}) {
            EXPECT_EQ(gui::Menu(m_frame, id).enabled, enabled) << when << ": command " << id;
        }
    }
};

TEST_F(DiscStates, ADiscWithoutAudioSelectsTheWholeDiscAndGreysEveryDiscCommand) {
    Start("sony561:demo-data", "No audio tracks");
    EXPECT_EQ(Selection(), "00:02:00-10:02:00");
    EXPECT_EQ(Text(IDC_TRACKS), "1 Track  10:02:00");
    ExpectControls(false, "no audio");
    EXPECT_TRUE(gui::Menu(m_frame, ID_EJECT).enabled);
    EXPECT_EQ(Text(IDC_SIZE), "");
    gui::Screenshot(m_frame, "disc-without-audio");
}

TEST_F(DiscStates, ADiscOfOneTrack) {
    Start("sony561:demo,tracks=1,minutes=2");
    EXPECT_EQ(Text(IDC_TRACKS), "1 Track  02:02:00");
    EXPECT_EQ(Selection(), "00:02:00-02:02:00");
    EXPECT_EQ(List(IDC_STOPTRACK)->GetCount(), 2u);  // the track and "End"
    ExpectControls(true, "one track");
}

TEST_F(DiscStates, ADiscTakenOutDuringAPreviewEndsItPlayingOrPaused) {
    Start("sony561:demo");
    const uint16_t volume = DriveVolume();
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("the disc is taken out", [&] { DriveButton(false); })
        .Until("the next poll", [&] { return Status() == "No CD present"; })
        .Do("no disc",
            [&] {
                EXPECT_FALSE(View()->StateFlags() & StatePreview);
                EXPECT_EQ(DriveVolume(), volume);
                ExpectControls(false, "taken out while playing");
                EXPECT_EQ(Text(IDC_STARTTIME), "");
                EXPECT_EQ(Text(IDC_TRACKS), "");
                EXPECT_FALSE(Enabled(IDC_STOP));
                DriveButton(true);
            })
        .Until("back", [&] { return Status() == "Ready"; })
        .Do("preview again", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("pause", [&] { gui::PostClick(m_frame, IDC_PAUSE); })
        .Until("paused", [&] { return Status() == "Previewing -- Paused"; })
        .Do("the disc is taken out", [&] { DriveButton(false); })
        .Until("the next poll", [&] { return Status() == "No CD present"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_FALSE(View()->StateFlags() & (StatePreview | StatePaused));
    EXPECT_EQ(DriveVolume(), volume);
    ExpectControls(false, "taken out while paused");
    EXPECT_FALSE(Enabled(IDC_PAUSE));
}

TEST_F(DiscStates, ADiscChangedWhileIdleIsReadAgain) {
    Start("sony561:demo");
    Choose(IDC_STOPTRACK, 7);
    Choose(IDC_STARTTRACK, 4);
    ASSERT_EQ(Selection(), "05:37:00-10:02:00");
    // Out and in again between two polls: the drive reports the disc changed.
    DriveButton(false);
    DriveButton(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Selection() == "00:02:00-01:20:00"; })) << Selection();
    EXPECT_TRUE(gui::WaitFor([&] { return Status() == "Ready"; }));
    EXPECT_EQ(Text(IDC_STARTTRACK), "track 1 ");
    ExpectControls(true, "changed");
}

TEST_F(DiscStates, ARangeOverTheDataTrackOfAnEnhancedCdIsNeitherPlayedNorRead) {
    Start("mmc:demo-extra");   // seven audio tracks, then a data track in a second session
    Choose(IDC_STOPTRACK, 8);  // "End": the lead-out, past the data track
    for (int command : {ID_PREVIEW, ID_VIEWDATA}) {
        gui::DialogAnswers answers;
        answers.Answer(wxID_OK);
        gui::Command(m_frame, command);
        ASSERT_EQ(answers.seen.size(), 1u) << command;
        EXPECT_EQ(answers.seen[0].title, "Trell");
        EXPECT_TRUE(answers.seen[0].message.EndsWith("this selection: range covers data track 8"))
            << answers.seen[0].message.utf8_string();
        EXPECT_EQ(View()->StateFlags() & StateOperationMask, 0u) << command;
        EXPECT_EQ(Status(), "Ready");
    }
}

TEST_F(DiscStates, TheTrackListsAndTheTitleShowTheUsersNamesElseTheDiscsOwn) {
    // An MMC drive reports the titles of a CUE sheet as CD-TEXT. Three tracks of two seconds.
    m_env = std::make_unique<gui::TestEnvironment>("");
    const std::string dir = m_env->RuntimeDir();
    std::ofstream(dir + "/a.bin", std::ios::binary) << std::string(450 * 2352, '\x21');
    std::ofstream(dir + "/a.cue", std::ios::binary)
        << "TITLE \"Caf\xE9 Album\"\nPERFORMER \"The Band\"\nFILE \"a.bin\" BINARY\n"
           "  TRACK 01 AUDIO\n    TITLE \"A First Song\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Second\"\n    INDEX 01 00:02:00\n"
           "  TRACK 03 AUDIO\n    INDEX 01 00:04:00\n";
    setenv("TRELL_EMULATE", ("mmc:" + dir + "/a.cue").c_str(), 1);
    Launch();
    EXPECT_EQ(Text(IDC_TITLE), wxString::FromUTF8("Caf\xC3\xA9 Album"));
    const wxChoice* list = List(IDC_STARTTRACK);
    ASSERT_EQ(list->GetCount(), 4u);
    EXPECT_EQ(list->GetString(0), "A First Song");
    EXPECT_EQ(list->GetString(1), "Second");
    EXPECT_EQ(list->GetString(2), "track 3 ");
    EXPECT_EQ(List(IDC_STOPTRACK)->GetString(1), "Second");

    // Names a user gave the disc come first, name by name.
    CTitleStore store(m_env->SettingsFile());
    ZylNameChanges mine;
    mine.title = "My Album";
    mine.tracks[2] = "Mine";
    std::string error;
    ASSERT_TRUE(store.WriteNames(View()->GetToc(), mine, error)) << error;
    DriveButton(false);  // read again
    DriveButton(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Text(IDC_TITLE) == "My Album"; }))
        << Text(IDC_TITLE).utf8_string();
    EXPECT_EQ(list->GetString(0), "A First Song");
    EXPECT_EQ(list->GetString(1), "Mine");
    EXPECT_EQ(list->GetString(2), "track 3 ");
}

}  // namespace
