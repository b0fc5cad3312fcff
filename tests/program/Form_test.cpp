// The main form as assistive tools and the keyboard meet it: every control named, the Tab order,
// where the keyboard starts; and the form at twice the scale.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/bmpbuttn.h>

#include "program/controls/Accessible.h"
#include "program/controls/DiscMap.h"
#include "program/controls/SpinButton.h"
#include "program/controls/VolumeSlider.h"
#include "program/controls/WaveView.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;

class Form : public gui::FormTest {};

TEST_F(Form, EveryControlIsNamedAndTabVisitsThemInOrder) {
    Start("sony561:demo");
    // The Tab order: the range, then what to do with it, then the transport.
    const std::vector<std::pair<int, const char*>> order = {
        {IDC_STARTTRACK, "Start track"},
        {IDC_STARTTIME, "Start time"},
        {IDC_STARTSPIN, "Move the start"},
        {IDC_STOPTRACK, "Stop track"},
        {IDC_STOPTIME, "Stop time"},
        {IDC_STOPSPIN, "Move the stop"},
        {IDC_DISCMAP, "Disc map"},
        {IDC_WAVEVIEW, "Waveform view"},
        {IDC_LENGTH, "Selection length"},
        {IDC_PREV, "Preview"},
        {IDC_VIEW, "View"},
        {IDC_COPY, "Copy to the clipboard"},
        {IDC_PLAY, "Play the clipboard"},
        {IDC_SAVE, "Save to a file"},
        {IDC_PLAYF, "Play a file"},
        {IDC_ADDLST, "Add to the list"},
        {IDC_PAUSE, "Pause"},
        {IDC_STOP, "Stop"},
        {IDC_QTSTOP, "Stop the movie"},
        {IDC_VOLUME, "Volume"},
    };
    std::vector<int> visited;
    for (wxWindow* child : View()->GetChildren()) {
        for (const auto& [id, name] : order) {
            if (child->GetId() == id) {
                visited.push_back(id);
            }
        }
    }
    std::vector<int> expected;
    for (const auto& [id, name] : order) {
        expected.push_back(id);
        EXPECT_EQ(controls::AccessibleName(m_frame->FindWindow(id)), name) << id;
    }
    EXPECT_EQ(visited, expected);
    // The texts say what they show beside their own text.
    for (int id : {IDC_TITLE, IDC_TRACKS, IDC_SIZE, IDC_OPTIONS, IDC_STATUS}) {
        EXPECT_FALSE(controls::AccessibleDescription(m_frame->FindWindow(id)).empty()) << id;
    }
    // The custom controls are the ones on the form, with their roles.
    EXPECT_NE(dynamic_cast<CDiscMap*>(m_frame->FindWindow(IDC_DISCMAP)), nullptr);
    EXPECT_NE(dynamic_cast<CWaveView*>(m_frame->FindWindow(IDC_WAVEVIEW)), nullptr);
    EXPECT_NE(dynamic_cast<CVolumeSlider*>(m_frame->FindWindow(IDC_VOLUME)), nullptr);
    EXPECT_NE(dynamic_cast<CSpinButton*>(m_frame->FindWindow(IDC_STOPSPIN)), nullptr);
    EXPECT_EQ(controls::AccessibleRoleName(m_frame->FindWindow(IDC_VOLUME)), "slider");
}

TEST_F(Form, TheKeyboardStartsAtTheStartTrackListAndComesBackThereWithADisc) {
    Start("sony561:demo");
    EXPECT_EQ(wxWindow::FindFocus(), m_frame->FindWindow(IDC_STARTTRACK));
    // The disc goes (the list is greyed, the form takes the keyboard) and comes back.
    DriveButton(false);
    ASSERT_TRUE(gui::WaitFor([&] { return Text(IDC_STATUS) == "No CD present"; }));
    EXPECT_NE(wxWindow::FindFocus(), m_frame->FindWindow(IDC_STARTTRACK));
    DriveButton(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Text(IDC_STATUS) == "Ready"; }));
    EXPECT_EQ(wxWindow::FindFocus(), m_frame->FindWindow(IDC_STARTTRACK));
}

// GTK reads the scale when it starts: this test needs a process of its own (as ctest runs each).
TEST(FormAtTwiceTheScale, IsLaidOutAndDrawnAtTheScale) {
    if (wxTheApp) {
        GTEST_SKIP() << "the toolkit has started in this process at its own scale";
    }
    setenv("GDK_SCALE", "2", 1);
    if (!gui::EnsureApp()) {
        GTEST_SKIP() << "no X display";
    }
    gui::TestEnvironment env("sony561:demo");
    CMainFrame* frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(frame));
    EXPECT_TRUE(gui::WaitFor([&] { return gui::ControlText(frame, IDC_STATUS) == "Ready"; }));
    EXPECT_EQ(frame->GetContentScaleFactor(), 2.0);
    const CCDTime start = *frame->View()->GetToc().TrackTime(2);
    const CCDTime stop = *frame->View()->GetToc().TrackTime(4);
    frame->View()->SetSelection(&start, &stop, SelStartGiven | SelStopGiven, true, true);
    gui::Command(frame, ID_ZOOM);
    gui::Command(frame, ID_VIEWDATA);
    gui::Screenshot(frame, "hidpi");
    gui::CloseProgram(frame);
}

}  // namespace
