// The main form as assistive tools and the keyboard meet it: every control named, the Tab order,
// where the keyboard starts; and the form at twice the scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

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

TEST_F(Form, EveryControlIsNamedAndTabVisitsTheRangeFirstThenTheCommands) {
    Start("sony561:demo");
    const int range[] = {IDC_STARTTRACK, IDC_STARTTIME, IDC_STARTSPIN, IDC_STOPTRACK, IDC_STOPTIME,
                         IDC_STOPSPIN,   IDC_DISCMAP,   IDC_WAVEVIEW,  IDC_LENGTH};
    const int commands[] = {IDC_PREV,   IDC_VIEW,  IDC_COPY, IDC_PLAY,   IDC_SAVE,  IDC_PLAYF,
                            IDC_ADDLST, IDC_PAUSE, IDC_STOP, IDC_QTSTOP, IDC_VOLUME};
    // Each visited control has a name of its own for assistive tools.
    std::set<wxString> names;
    for (const int* group : {std::begin(range), std::begin(commands)}) {
        const int* end = group == std::begin(range) ? std::end(range) : std::end(commands);
        for (const int* id = group; id != end; ++id) {
            const wxString name = controls::AccessibleName(m_frame->FindWindow(*id));
            EXPECT_FALSE(name.empty()) << *id;
            EXPECT_TRUE(names.insert(name).second) << "twice: " << name.utf8_string();
        }
    }
    // The Tab order: every control of the range before any command, the start-track list first.
    std::vector<int> order;
    for (wxWindow* child : View()->GetChildren()) {
        if (child->AcceptsFocus() || child->GetId() == IDC_QTSTOP) {
            order.push_back(child->GetId());
        }
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), IDC_STARTTRACK);
    const auto at = [&](int id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    for (int r : range) {
        for (int c : commands) {
            EXPECT_LT(at(r), at(c)) << r << " before " << c;
        }
    }
    EXPECT_EQ(controls::AccessibleName(m_frame->FindWindow(IDC_PAUSE)), "Pause");
    // The texts say what they show beside their own text.
    for (int id : {IDC_TITLE, IDC_TRACKS, IDC_SIZE, IDC_OPTIONS, IDC_STATUS}) {
        EXPECT_FALSE(controls::AccessibleDescription(m_frame->FindWindow(id)).empty()) << id;
    }
    // The custom controls are the ones on the form.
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
