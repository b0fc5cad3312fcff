// Start-up and exit of the desktop program: the frame and its form, the settings file, the
// device INI, and the Retry boxes when the driver module cannot be loaded.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>

#include "engine/profile/ProfileFile.h"
#include "program/App.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// The TestEnvironment is a local of the test bodies, so it is gone before TearDown closes the
// frame. A test that looks at the file as the exit leaves it must therefore close the program
// itself while its environment still lives.
class Startup : public ::testing::Test {
  protected:
    // A skip here leaves out the test body, but TearDown still runs and hands CloseProgram a null
    // frame.
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
    void TearDown() override { gui::CloseProgram(m_frame); }

    // Null until a test stores what StartProgram returns. A test whose window destroys itself must
    // set it back to null, because TearDown passes on whatever is here.
    CMainFrame* m_frame = nullptr;
};

// Parses settings text that was already read, so values can be asked for by section and key
// whatever the order of the lines.
CProfileFile Profile(const std::string& text) {
    CProfileFile p;
    p.SetText(text);
    return p;
}

TEST_F(Startup, FirstRunCentresTheWindowAndWritesEveryDefault) {
    gui::TestEnvironment env;
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    EXPECT_EQ(m_frame->GetTitle(), "Trell Version 1.11");
    EXPECT_EQ(m_frame->GetStatusBar()->GetFieldsCount(), 2);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "For Help, press F1");
    // Fixed size: no sizing border, no maximise box.
    EXPECT_FALSE(m_frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(m_frame->HasFlag(wxMAXIMIZE_BOX));

    // Two pixels of slack take up integer halving: a window 801 wide on a screen of 1280 starts at
    // 239, and 239 + 400 gives 639 against 640.
    const wxRect screen = wxDisplay(m_frame).GetGeometry();
    const wxRect window = m_frame->GetRect();
    EXPECT_NEAR(window.x + window.width / 2, screen.width / 2, 2);
    EXPECT_NEAR(window.y + window.height / 2, screen.height / 2, 2);
    gui::Screenshot(m_frame, "startup-first-run");

    // The file holds all 16 keys from the first run on, before the program ends.
    const CProfileFile saved = Profile(env.ReadSettings());
    // The last rows depend on the machine: the screen size and the window's corner are taken from
    // the running program, so the window must not move between measuring and reading the file.
    struct Key {
        const char* name;
        int32_t value;
    } keys[] = {
        {"SampleRate", 44100},  {"SampleSize", 16},
        {"MixType", 0},         {"Amplification", 100},
        {"Unit ID", 255},       {"Volume", 240},
        {"Flags", 0},           {"TrimSilence", 0},
        {"ScrX", screen.width}, {"ScrY", screen.height},
        {"LastX", window.x},    {"LastY", window.y},
        {"ListX", 32767},       {"ListY", 32767},
    };
    for (const Key& k : keys) {
        // The fallback -12345 equals none of the fixed values in the table, so a missing key fails
        // instead of passing as a default.
        EXPECT_EQ(saved.GetInt("Defaults", k.name, -12345), k.value) << k.name;
    }
    // Nothing else.
    const std::string text = env.ReadSettings();
    // An entry has one '=', so the number equals the rows of the table above. A new default needs
    // both a row there and a higher count here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 14) << text;
}

// The saved corner 37,41 is used when both ScrX and ScrY equal the present screen. One pixel of
// difference in either is enough to drop it, which is why width and height are varied separately.
TEST_F(Startup, TheSavedPositionCountsOnlyOnTheSameScreenSize) {
    const wxSize screen = wxGetDisplaySize();
    struct Case {
        int scrX, scrY;
        bool moved;
    } cases[] = {
        {screen.x, screen.y, true},
        {screen.x + 1, screen.y, false},
        {screen.x, screen.y - 1, false},
    };
    for (const Case& c : cases) {
        gui::TestEnvironment env;
        env.WriteConfigFile("zyl4w/zyl4w.ini", "[Defaults]\nScrX=" + std::to_string(c.scrX) +
                                                   "\nScrY=" + std::to_string(c.scrY) +
                                                   "\nLastX=37\nLastY=41\n");
        m_frame = gui::StartProgram();
        ASSERT_TRUE(gui::WaitForStartUp(m_frame));
        const wxPoint at = m_frame->GetPosition();
        EXPECT_EQ(at == wxPoint(37, 41), c.moved)
            << c.scrX << "x" << c.scrY << " at " << at.x << "," << at.y;
        // Closed inside the loop, while this round's environment exists, so that the next round
        // starts the program afresh with its own file.
        gui::CloseProgram(m_frame);
    }
}

TEST_F(Startup, SettingsKeepTheirWidthsAndTheFlagsGoToTheUpperHalf) {
    gui::TestEnvironment env;
    // The section is written "[defaults]" and the key "unit id" to show that names are matched
    // without regard to case. The numbers are chosen to be too wide for their fields.
    env.WriteConfigFile("zyl4w/zyl4w.ini",
                        "; kept\n[Titles]\nx=1\n[defaults]\nunit id=300\nVolume=65537\n"
                        "SampleSize=65544\nFlags=65539\nTrimSilence=257\nMixType=5\n"
                        "SampleRate=22050\nAmplification=-1\nScrX=1\nScrY=1\n");
    m_frame = gui::StartProgram();
    // The loaded values are checked right after the start, since unit 44 has given way to 0 by the
    // time the file is saved. The reference s belongs to the view and must not be used after
    // CloseProgram.
    const CMainView* view = m_frame->View();
    const CSettings& s = view->Settings();
    EXPECT_EQ(s.unitId, 44);  // 300 kept to 8 bits
    // 65537 is 0x10001 and 65544 is 0x10008, so cutting off the upper bits leaves 1 and 8.
    // TrimSilence 257 is 0x101 and keeps its low byte, 1; Amplification -1 becomes 65535 in 16
    // unsigned bits.
    EXPECT_EQ(s.volume, 1);
    EXPECT_EQ(s.sampleSize, 8);
    EXPECT_EQ(s.trimSilence, 1);
    EXPECT_EQ(s.amplification, 65535);
    EXPECT_EQ(s.mixType, 5u);
    EXPECT_EQ(s.sampleRate, 22050u);
    // 65539 is 0x10003; its low half, 3, moved up 16 bits gives 0x30000. The mask leaves the lower
    // state bits out of the comparison.
    EXPECT_EQ(view->StateFlags() & 0xFFFF0000u, 0x30000u);  // Flags 65539 keeps 3
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    gui::CloseProgram(m_frame);

    // "Unit ID" named no listed drive: the first listed one became current and is saved. The
    // other section and the comment stay.
    const std::string text = env.ReadSettings();
    const CProfileFile saved = Profile(text);
    EXPECT_EQ(saved.GetInt("Defaults", "Unit ID", -1), 0);
    // The way back: 0x30000 in the state is written as 3, not as the 65539 that was read.
    EXPECT_EQ(saved.GetInt("Defaults", "Flags", -1), 3);
    EXPECT_EQ(saved.GetInt("Defaults", "Volume", -1), 1);
    EXPECT_EQ(saved.GetInt("Titles", "x", -1), 1);
    // rfind from position 0 can match at the very start and nowhere else, so this asks whether the
    // comment is still the first line.
    EXPECT_EQ(text.rfind("; kept\n", 0), 0u) << text;
}

TEST_F(Startup, NoDriverModuleOffersRetryUntilCancelledThenRunsWithoutDrives) {
    gui::TestEnvironment env;
    // Set for the start alone and removed before the first ASSERT, so that a failing check cannot
    // leave the variable behind for later tests.
    setenv("TRELL_DRIVER_MODULE", "/nonexistent/libzyldrv-none.so", 1);
    gui::DialogAnswers answers;
    // The answers are used in order and must be queued before StartProgram, because the boxes come
    // up inside it. OK tries the module again, which fails again and brings the second box; Cancel
    // ends the loop.
    answers.Answer(wxID_OK);      // Retry
    answers.Answer(wxID_CANCEL);  // Cancel
    m_frame = gui::StartProgram();
    unsetenv("TRELL_DRIVER_MODULE");
    ASSERT_EQ(answers.seen.size(), 2u);
    for (const auto& box : answers.seen) {
        EXPECT_EQ(box.title, "Trell");
        EXPECT_TRUE(box.message.StartsWith("Driver Error: ")) << box.message;
        // The mask picks out three style bits and requires them all; other bits may be set without
        // failing the test.
        EXPECT_EQ(box.style & (wxOK | wxCANCEL | wxICON_EXCLAMATION),
                  wxOK | wxCANCEL | wxICON_EXCLAMATION);
    }
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    ASSERT_TRUE(
        gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "No CD present"; }));
    EXPECT_EQ(m_frame->View()->Interface(), nullptr);
    EXPECT_TRUE(m_frame->View()->DriveList().empty());
    EXPECT_EQ(m_frame->View()->CurrentDrive(), nullptr);
    EXPECT_FALSE(m_frame->FindWindow(IDC_PREV)->IsEnabled());
    EXPECT_FALSE(gui::Menu(m_frame, ID_EJECT).enabled);  // no drive to open
    EXPECT_EQ(gui::ControlText(m_frame, IDC_SIZE), "");
    // Counted again at the end: running on without drives must not bring a further box.
    EXPECT_EQ(answers.seen.size(), 2u);
}

TEST_F(Startup, ASecondStartDuringAStartUpBoxRaisesTheBoxNotAHalfBuiltWindow) {
    gui::TestEnvironment env;
    setenv("TRELL_DRIVER_MODULE", "/nonexistent/libzyldrv-none.so", 1);
    gui::DialogAnswers answers;
    // Starts as true and is cleared only inside the callback, so the test also fails when the
    // callback never runs.
    bool frameShown = true;
    answers.Act([&](wxDialog*) {
        // A second start asks while the interface's Retry box is up.
        CZyl4wuiApp::RaiseForSecondStart();
        frameShown = false;
        // Looks through the top-level windows for a main frame that is already visible. The cast
        // gives null for the box itself, which therefore does not count.
        for (wxWindow* w : wxTopLevelWindows) {
            frameShown = frameShown || (dynamic_cast<CMainFrame*>(w) && w->IsShown());
        }
        EXPECT_EQ(CZyl4wuiApp::ReadyFrame(), nullptr);
        return wxID_CANCEL;
    });
    m_frame = gui::StartProgram();
    unsetenv("TRELL_DRIVER_MODULE");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_FALSE(frameShown) << "the frame is not shown before its form is complete";
    EXPECT_EQ(CZyl4wuiApp::ReadyFrame(), m_frame);
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    // Once the form is complete, the same call must act on the frame: hidden first, it has to be
    // visible again afterwards.
    m_frame->Hide();
    CZyl4wuiApp::RaiseForSecondStart();
    EXPECT_TRUE(m_frame->IsShown());
}

TEST_F(Startup, TheDeviceIniNamesTheDriverModule) {
    gui::TestEnvironment env;
    env.WriteConfigFile("zyl4w/ZYL4WDEV.INI", "[Driver]\nModule=/nonexistent/libzyldrv-ini.so\n");
    gui::DialogAnswers answers;
    answers.Answer(wxID_CANCEL);
    // The path in the INI does not exist, so loading fails and the box appears. Cancel on this
    // first box leaves the program running with a null interface.
    m_frame = gui::StartProgram();
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_TRUE(answers.seen[0].message.StartsWith("Driver Error: ")) << answers.seen[0].message;
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    EXPECT_EQ(m_frame->View()->Interface(), nullptr);
}

TEST_F(Startup, NoRecognizedDriveIsReportedOnceWithOkOnly) {
    gui::TestEnvironment env("");
    gui::DialogAnswers answers;
    m_frame = gui::StartProgram();
    // Has to come before the count of boxes, since no box is due when a drive is listed.
    if (!m_frame->View()->DriveList().empty()) {
        GTEST_SKIP() << "this machine has a drive of its own";
    }
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].message, "Driver Error: There are no recognized drives");
    // wxCANCEL is in the mask but not in the expected value, which proves that the box offers no
    // Cancel.
    EXPECT_EQ(answers.seen[0].style & (wxOK | wxCANCEL | wxICON_STOP), wxOK | wxICON_STOP);
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    EXPECT_FALSE(gui::Menu(m_frame, ID_DEVICE_FIRST).found);
    EXPECT_EQ(m_frame->View()->CurrentDrive(), nullptr);
}

// The refused rows depart from the first one in a single point each: a blank after the comma,
// lower case, or SCSI-3 for SCSI-2. Unlike section and key names, these texts are compared
// exactly.
TEST_F(Startup, TheDeviceIniTeachesModelsAndRowsThatDifferMatchNothing) {
    struct Case {
        const char* row;
        bool listed;
    } cases[] = {
        {"TRELL   EMU SCSI-2,SONY561", true},
        {"TRELL   EMU SCSI-2,SONY561 ", true},  // trailing space trimmed by the profile reading
        {"TRELL   EMU SCSI-2, SONY561", false},
        {"TRELL   EMU SCSI-2,sony561", false},
        {"TRELL   EMU SCSI-3,SONY561", false},
    };
    for (const Case& c : cases) {
        gui::TestEnvironment env("unknown:demo");
        env.WriteConfigFile("zyl4w/ZYL4WDEV.INI",
                            std::string("[CDTypes]\nNumTypes=3\n3=") + c.row + "\n");
        gui::DialogAnswers answers;  // the no-drives box, when it comes
        m_frame = gui::StartProgram();
        ASSERT_TRUE(gui::WaitForStartUp(m_frame));
        EXPECT_EQ(gui::Menu(m_frame, ID_DEVICE_FIRST).found, c.listed) << c.row;
        EXPECT_EQ(m_frame->View()->CurrentDrive() != nullptr, c.listed) << c.row;
        gui::CloseProgram(m_frame);
    }
}

TEST_F(Startup, ClosingWhileAnOperationRunsWaitsForItsEnd) {
    gui::TestEnvironment env;
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    // A copy of the address, later only compared with the window list and never followed, as the
    // window may be gone by then.
    wxWindow* const frame = m_frame;
    m_frame->View()->BeginOperation(StateSaving);
    m_frame->Close();
    // A poll's worth of ticks later the window is still there: the exit waits.
    const uint64_t ticks = m_frame->View()->TickCount();
    // Waits for at least seven further ticks: from 100, the condition first holds at 107.
    ASSERT_TRUE(gui::WaitFor([&] { return m_frame->View()->TickCount() > ticks + 6; }));
    EXPECT_TRUE(m_frame->View()->StateFlags() & StateExitPending);
    EXPECT_NE(std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame),
              wxTopLevelWindows.end());
    EXPECT_TRUE(m_frame->IsBusy());
    // The operation ends: the timer repeats the exit and the window goes.
    m_frame->View()->EndOperation(StateSaving);
    EXPECT_TRUE(gui::WaitFor([frame] {
        return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) ==
               wxTopLevelWindows.end();
    }));
    // The window has destroyed itself, so TearDown must not be given the old address.
    m_frame = nullptr;
    EXPECT_NE(env.ReadSettings().find("Volume=240"), std::string::npos);
}

}  // namespace
