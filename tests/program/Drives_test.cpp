// The "Device ID" menu and the choice of the current drive.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/msgdlg.h>

#include "engine/profile/ProfileFile.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// Checks which drives the device menu offers and which one the program makes current: at start, on
// a switch, and when a drive fails to open. The tests run a real main frame through the gui
// harness, send it menu commands and read back menu entries, controls and the view. A drive's menu
// ID is 34001 plus its index in the driver's list, so 34003 is unit 2. Settings and the variables
// that select the driver module must be in place before StartProgram, while
// TRELL_TEST_FAILING_DRIVES may also change as the program runs.
class Drives : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
    void TearDown() override { gui::CloseProgram(m_frame); }

    // Settings go to the file before the program starts, since they are meant for its start-up.
    // With an empty string the file is left as it is, which lets a test prepare its own and then
    // call this.
    void Start(const std::string& settings = "") {
        if (!settings.empty()) {
            m_env.WriteConfigFile("zyl4w/zyl4w.ini", settings);
        }
        m_frame = gui::StartProgram();
        ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    }

    // The order gives the units: the unknown model is 0, the Sony 1, the Toshiba 2. The unknown
    // one comes first so that a menu position and a unit index can't be mistaken for each other.
    gui::TestEnvironment m_env{"unknown:demo;sony561:demo;toshiba3401:demo"};
    CMainFrame* m_frame = nullptr;
};

TEST_F(Drives, TheMenuListsKnownDrivesUnderTheirIndexes) {
    Start();
    // The placeholder entry must be gone once start-up has filled the menu.
    wxMenuItem* placeholder = m_frame->GetMenuBar()->FindItem(ID_DEVICE_PLACEHOLDER);
    EXPECT_EQ(placeholder, nullptr);
    struct Entry {
        int id;
        const char* text;
        const char* prompt;
    } entries[] = {
        {34002, "0:1 SONY    CD-ROM CDU-561  ", "SCSI Device 2"},
        {34003, "0:2 TOSHIBA CD-ROM XM-3401TA", "SCSI Device 3"},
    };
    // Texts are compared with their padding: after "0:1 " come 8 characters of vendor and 16 of
    // product, hence the two spaces behind CDU-561. The prompt counts from one, so unit 1 reads
    // "SCSI Device 2".
    for (const Entry& e : entries) {
        const gui::MenuState item = gui::Menu(m_frame, e.id);
        ASSERT_TRUE(item.found) << e.id;
        EXPECT_EQ(item.text, e.text);
        EXPECT_EQ(item.help, e.prompt);
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_FALSE(gui::Menu(m_frame, 34001).found);  // the unknown model is not listed
    // No saved unit: the first listed drive is current.
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 1);
    EXPECT_NE(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_TRUE(gui::Menu(m_frame, 34002).checked);
    EXPECT_FALSE(gui::Menu(m_frame, 34003).checked);
    // The status changes only as events are handled, so it is polled; a failure here ends the test
    // before a picture of a half-ready form is taken.
    ASSERT_TRUE(gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "Ready"; }));
    gui::Screenshot(m_frame, "drives-demo-disc");
}

// A saved unit counts only if the menu lists it. Units 2 and 1 come back as saved; 0 is the
// unknown model and 200 is beyond the list, so both fall back to 1, the first listed drive.
TEST_F(Drives, TheSavedUnitIsChosenAgainWhenListed) {
    struct Case {
        int saved;
        int current;
    } cases[] = {{2, 2}, {1, 1}, {0, 1}, {200, 1}};
    for (const Case& c : cases) {
        m_frame = gui::StartProgram();
        gui::CloseProgram(m_frame);  // writes the screen size, so positions are kept
        // The file is loaded, changed in one value and saved, which keeps what the first run
        // wrote. This has to follow CloseProgram, because closing writes the settings too.
        CProfileFile settings;
        settings.Load(m_env.SettingsFile());
        settings.SetInt("Defaults", "Unit ID", c.saved);
        std::string error;
        ASSERT_TRUE(settings.Save(m_env.SettingsFile(), error));
        Start();
        EXPECT_EQ(m_frame->View()->CurrentUnit(), c.current) << c.saved;
        gui::CloseProgram(m_frame);
        CProfileFile back;
        back.Load(m_env.SettingsFile());
        // Closing saves the unit really in use, so a saved 200 is replaced by 1. The default of -1
        // tells a missing entry from any valid unit.
        EXPECT_EQ(back.GetInt("Defaults", "Unit ID", -1), c.current) << c.saved;
    }
}

TEST_F(Drives, SwitchingDrivesThroughTheMenu) {
    Start();
    gui::Command(m_frame, 34003);
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 2);
    EXPECT_NE(m_frame->View()->CurrentDrive(), nullptr);
    const uint32_t chosen = m_frame->View()->DriveList()[2].driveId;  // a packed record's field
    EXPECT_EQ(m_frame->View()->Engine()->GetCurrentDriveID(), chosen);
    EXPECT_TRUE(gui::Menu(m_frame, 34003).checked);
    EXPECT_FALSE(gui::Menu(m_frame, 34002).checked);

    // The entry of the current drive does nothing; the ID of an unlisted index neither.
    CCDRom* current = m_frame->View()->CurrentDrive();
    gui::Command(m_frame, 34003);
    EXPECT_EQ(m_frame->View()->CurrentDrive(), current);
    // The list has units 0 to 2, so 43 is out of range and must leave unit 2 current.
    m_frame->View()->SelectDrive(43);
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 2);

    // While an operation runs, every entry is greyed.
    m_frame->View()->BeginOperation(StateViewing);
    EXPECT_FALSE(gui::Menu(m_frame, 34002).enabled);
    EXPECT_FALSE(gui::Menu(m_frame, 34003).enabled);
    m_frame->View()->EndOperation(StateViewing);
    EXPECT_TRUE(gui::Menu(m_frame, 34002).enabled);
}

// Over a driver module whose drives fail to open when the test says so.
class FailingDrives : public ::testing::Test {
  protected:
    // The module is chosen by environment variable, so it has to be set before a test calls
    // StartProgram.
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        setenv("TRELL_DRIVER_MODULE", TRELL_TEST_DRIVES_MODULE, 1);
    }
    // The variables belong to the whole process and would reach later tests. Clearing them here
    // also covers a test that stopped early at an ASSERT. The program is closed first, while its
    // module settings still hold.
    void TearDown() override {
        gui::CloseProgram(m_frame);
        unsetenv("TRELL_DRIVER_MODULE");
        unsetenv("TRELL_TEST_FAILING_DRIVES");
        unsetenv("TRELL_TEST_DRIVES_OVER");
    }

    gui::TestEnvironment m_env{""};
    CMainFrame* m_frame = nullptr;
};

// A failed switch goes back to the drive used before. Unit 1 fails while unit 0 is current: one
// error box appears and unit 0 is open again. When unit 0 fails as well, the way back is closed
// too and the view ends with no drive.
TEST_F(FailingDrives, ADriveThatFailsToOpenLeavesThePreviousOneCurrent) {
    setenv("TRELL_TEST_FAILING_DRIVES", "1", 1);
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    ASSERT_TRUE(gui::Menu(m_frame, 34002).found);
    EXPECT_EQ(gui::Menu(m_frame, 34002).text, "0:5 SONY    CD-ROM CDU-561  ");
    ASSERT_NE(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 0);

    gui::DialogAnswers answers;
    gui::Command(m_frame, 34002);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].message.StartsWith("Driver Error: ")) << answers.seen[0].message;
    // The mask includes wxCANCEL to prove that bit is absent: the failed switch is only reported,
    // with no retry offered.
    EXPECT_EQ(answers.seen[0].style & (wxCANCEL | wxICON_STOP), wxICON_STOP);
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 0);
    EXPECT_NE(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_EQ(m_frame->View()->Engine()->GetCurrentDriveID(), 0u);
    EXPECT_TRUE(gui::Menu(m_frame, 34001).checked);

    // Now the previous drive fails too: both errors are shown, and no drive is left.
    setenv("TRELL_TEST_FAILING_DRIVES", "0,1", 1);
    gui::Command(m_frame, 34002);
    // The list of seen boxes goes on from the first switch: one box then, two now, one for each
    // drive that failed. The last, for the previous drive, has Cancel and the exclamation icon,
    // the form ShowErrorBox uses when a retry is possible.
    ASSERT_EQ(answers.seen.size(), 3u);
    EXPECT_EQ(answers.seen[2].style & (wxCANCEL | wxICON_EXCLAMATION),
              wxCANCEL | wxICON_EXCLAMATION);
    EXPECT_EQ(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_FALSE(m_frame->FindWindow(IDC_PREV)->IsEnabled());
    EXPECT_TRUE(
        gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "No CD present"; }));

    // A drive that opens can be chosen again.
    unsetenv("TRELL_TEST_FAILING_DRIVES");
    // Having no current drive must not block a later choice, so unit 2 opens from that state.
    gui::Command(m_frame, 34003);
    EXPECT_EQ(m_frame->View()->CurrentUnit(), 2);
    EXPECT_NE(m_frame->View()->CurrentDrive(), nullptr);
}

TEST_F(FailingDrives, WhenTheFirstChoiceFailsAtStartNoDriveIsCurrent) {
    setenv("TRELL_TEST_FAILING_DRIVES", "0,1,2", 1);
    // The answers are set up before the program starts, since the box comes from the start itself
    // and may appear only after WaitForStartUp returns.
    gui::DialogAnswers answers;
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    ASSERT_TRUE(gui::WaitFor([&] { return !answers.seen.empty(); }));
    EXPECT_EQ(answers.seen.size(), 1u);  // no previous drive to go back to
    EXPECT_EQ(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_TRUE(
        gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "No CD present"; }));
}

// The failing drives over the emulated ones, with discs: a failed switch shows its box while
// the program's timer goes on, and the form is as usable afterwards as before.
TEST_F(FailingDrives, AFailedSwitchLeavesTheFormAsUsableAsBefore) {
    // The failing module now passes through to the emulated one, and TRELL_EMULATE gives that one
    // two drives with the same disc.
    setenv("TRELL_TEST_DRIVES_OVER", TRELL_EMULATED_MODULE, 1);
    setenv("TRELL_EMULATE", "sony561:demo;sony561:demo", 1);
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    CMainView* view = m_frame->View();
    ASSERT_TRUE(gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "Ready"; }));
    // Both times are copied out of the table of contents, so that the checks after the switch
    // compare against values from before it.
    const CCDTime start = *view->GetToc().TrackTime(3);
    const CCDTime stop = *view->GetToc().TrackTime(5);
    view->SetSelection(&start, &stop, SelStartGiven | SelStopGiven, true, true);

    // The timer's own ticks, counted while the box holds the form's handling of them off.
    int timerEvents = 0;
    // A handler bound later runs before the form's own, and Skip passes the event on to it.
    // Without Skip the form would no longer get its ticks.
    view->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        ++timerEvents;
        event.Skip();
    });
    setenv("TRELL_TEST_FAILING_DRIVES", "1", 1);
    gui::DialogAnswers answers;
    bool shown = false;
    // The callback runs while the box is open, and the box is then answered with OK. At least nine
    // more ticks must arrive meanwhile, which shows that events are still handled behind it. The
    // flag proves that the callback ran at all.
    answers.ShowThen(
        [&](wxDialog*, const wxRect& box) {
            shown = true;
            const int before = timerEvents;
            EXPECT_TRUE(gui::WaitFor([&] { return timerEvents > before + 8; }));  // a poll's time
            gui::ScreenshotRect(box.Union(m_frame->GetScreenRect()), "error-box");
        },
        wxID_OK);
    gui::Command(m_frame, 34002);
    unsetenv("TRELL_TEST_FAILING_DRIVES");
    ASSERT_TRUE(shown);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].message.StartsWith("Driver Error: ")) << answers.seen[0].message;
    EXPECT_EQ(view->CurrentUnit(), 0);
    ASSERT_NE(view->CurrentDrive(), nullptr);
    EXPECT_TRUE(gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "Ready"; }));
    for (int id : {IDC_PREV, IDC_VIEW, IDC_STARTTIME, IDC_STARTTRACK, IDC_DISCMAP}) {
        EXPECT_TRUE(m_frame->FindWindow(id)->IsEnabled()) << id;
    }
    EXPECT_TRUE(gui::Menu(m_frame, ID_PREVIEW).enabled);
    EXPECT_EQ(std::string(view->GetToc().TrackTime(3)->Text()), start.Text());
    const CCDTime* now = nullptr;
    const CCDTime* end = nullptr;
    view->GetSelection(now, end);
    EXPECT_EQ(*now, start) << "the selection is kept";
    EXPECT_EQ(*end, stop);
    // The drive object made again for the old drive reads the disc.
    CCDTime first, last;
    first.SetTime(0, 4, 0);
    last.SetTime(0, 6, 0);
    // The columns start zeroed, so ViewFilled in the tenth can only come from this read, and shows
    // that the range was filled to its end. GetViewData returns false when it succeeds.
    _Viewdata columns[10] = {};
    EXPECT_FALSE(view->Engine()->GetViewData(first, last, columns, 10));
    EXPECT_TRUE(columns[9].flags & ViewFilled);
    unsetenv("TRELL_TEST_DRIVES_OVER");
}

// A drive of unknown model is treated like no drive: a greyed entry takes the place of the list,
// Eject is greyed and the size text stays empty.
TEST_F(FailingDrives, WithoutASupportedDriveTheDeviceMenuSaysSo) {
    setenv("TRELL_TEST_DRIVES_OVER", TRELL_EMULATED_MODULE, 1);
    setenv("TRELL_EMULATE", "unknown:demo", 1);
    gui::DialogAnswers answers;  // (no box: the module lists a drive, of no model we know)
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    const gui::MenuState none = gui::Menu(m_frame, ID_DEVICE_NONE);
    EXPECT_TRUE(none.found);
    EXPECT_EQ(none.text, "No supported drives");
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_FALSE(gui::Menu(m_frame, ID_EJECT).enabled);
    EXPECT_EQ(gui::ControlText(m_frame, IDC_SIZE), "");
    gui::Screenshot(m_frame, "no-drive");
    unsetenv("TRELL_TEST_DRIVES_OVER");
}

}  // namespace
