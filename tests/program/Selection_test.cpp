// The selection as a person edits it on the demo disc (tracks at 00:02:00, 01:20:00, 02:52:00,
// 03:56:00, 05:37:00, 07:03:00, 08:16:00, lead-out 10:02:00): typed times, relative to the
// chosen track or absolute, refused texts, Enter and Ctrl+Enter, the track lists, the clamping,
// drags on the disc map, the spin buttons' acceleration and the Edit menu with its Undo.
#include <gtest/gtest.h>

#include <vector>

#include <wx/msgdlg.h>

#include "program/controls/DiscMap.h"
#include "program/controls/SpinButton.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;
using gui::Time;

class Selecting : public gui::FormTest {
  protected:
    // Sends the keys that leave a typed time: Enter (Ctrl+Enter) or Tab.
    void Leave(bool enter, bool ctrl = false) {
        wxUIActionSimulator sim;
        sim.Char(enter ? WXK_RETURN : WXK_TAB, ctrl ? wxMOD_CONTROL : wxMOD_NONE);
    }
};

TEST_F(Selecting, TypedTimesAreTakenRelativeToTheChosenTrackOrAbsolute) {
    Start("sony561:demo");
    Choose(IDC_STOPTRACK, 7);   // "End"
    Choose(IDC_STARTTRACK, 2);  // track 3
    ASSERT_EQ(Selection(), "02:52:00-10:02:00");
    EXPECT_EQ(Text(IDC_STARTTIME), "00:00:00");

    Type(IDC_STARTTIME, "00:30:00");
    Leave(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Start() == Time("03:22:00"); })) << Selection();
    EXPECT_EQ(Text(IDC_STARTTIME), "00:30:00");
    EXPECT_EQ(Text(IDC_STARTTRACK), "track 3 ");
    EXPECT_EQ(Text(IDC_LENGTH), "06:40:00");
    EXPECT_EQ(wxWindow::FindFocus(), Edit(IDC_STARTTIME)) << "Enter keeps the focus";

    // Absolute times rewrite both edits at once; typed ones are taken from the disc's start.
    gui::Command(m_frame, ID_ABSOLUTE);
    EXPECT_EQ(Text(IDC_STARTTIME), "03:22:00");
    EXPECT_EQ(Text(IDC_STOPTIME), "10:02:00");
    Type(IDC_STOPTIME, "05:00:00");
    Leave(false);  // leaving the edit takes it as Enter does
    ASSERT_TRUE(gui::WaitFor([&] { return Stop() == Time("05:00:00"); })) << Selection();
    EXPECT_EQ(Text(IDC_STOPTRACK), "track 4 ");
    EXPECT_EQ(Text(IDC_LENGTH), "01:38:00");
    gui::Command(m_frame, ID_ABSOLUTE);
    EXPECT_EQ(Text(IDC_STARTTIME), "00:30:00");
    EXPECT_EQ(Text(IDC_STOPTIME), "01:04:00");

    // The length sets the stop from the start.
    Type(IDC_LENGTH, "00:01:00");
    Leave(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Stop() == Time("03:23:00"); })) << Selection();
    EXPECT_EQ(Text(IDC_SIZE), "176,400 Bytes");
    gui::Command(m_frame, ID_TRIM);
    EXPECT_EQ(Text(IDC_SIZE), "<=176,400 Bytes");
}

TEST_F(Selecting, ATextThatIsNoTimeIsRefusedAndTheEditShowsTheSelectionAgain) {
    Start("sony561:demo");
    struct Case {
        const char* text;
        const char* start;  // the selection's start afterwards; null: refused
    } cases[] = {
        {"1:2:3", "01:04:03"},  // short fields are fine, relative to track 1
        {"00:0a:00", nullptr},  // a letter
        {"00:60:00", nullptr},  // seconds above 59
        {"00:00:75", nullptr},  // frames above 74
        {"3:00", nullptr},      // a field missing
        {"", nullptr},
    };
    for (const Case& c : cases) {
        Select("00:10:00", "01:20:00");
        gui::DialogAnswers answers;
        answers.Answer(wxID_OK);
        Type(IDC_STARTTIME, c.text);
        Leave(true);
        if (c.start) {
            EXPECT_TRUE(gui::WaitFor([&] { return Start() == Time(c.start); }))
                << c.text << ": " << Selection();
            EXPECT_TRUE(answers.seen.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(gui::WaitFor([&] { return !answers.seen.empty(); })) << c.text;
        EXPECT_EQ(answers.seen[0].title, "ZYL4W") << c.text;
        EXPECT_EQ(answers.seen[0].message, "Invalid time -- use MM:SS:FF w/ leading 0s");
        EXPECT_EQ(Selection(), "00:10:00-01:20:00") << c.text;
        EXPECT_EQ(Text(IDC_STARTTIME), "00:08:00") << c.text;
    }
    // Leaving the edit with a refused text: the box comes once the focus has moved.
    gui::DialogAnswers answers;
    answers.Answer(wxID_OK);
    Type(IDC_STOPTIME, "99:99:99");
    Leave(false);
    ASSERT_TRUE(gui::WaitFor([&] { return answers.seen.size() == 1; }));
    EXPECT_EQ(Text(IDC_STOPTIME), "00:00:00");
    EXPECT_EQ(Selection(), "00:10:00-01:20:00");
}

// The clamping of a changed start or stop; times absolute.
TEST_F(Selecting, ChangesAreClampedToTheDiscAndToTheOtherEnd) {
    Start("sony561:demo-mixed");  // a data track first: the audio starts at track 2
    const CCDToc& toc = View()->GetToc();
    ASSERT_EQ(toc.FirstAudioTrack(), 2);
    const std::string first = toc.TrackTime(2)->Text();
    const std::string leadOut = toc.TrackTime(toc.LastTrack() + 1)->Text();
    struct Case {
        const char* what;
        const char* start;  // given, or null
        const char* stop;
        std::string selection;
    } cases[] = {
        {"start beyond the lead-out", "99:00:00", nullptr, "05:00:00-05:00:00"},
        {"start before the first audio track", "00:02:00", nullptr, first + "-05:00:00"},
        {"start after the stop", "06:00:00", nullptr, "05:00:00-05:00:00"},
        {"stop beyond the lead-out", nullptr, "99:00:00", "04:00:00-" + leadOut},
        {"stop before the first audio track", nullptr, "00:02:00", "04:00:00-04:00:00"},
        {"both beyond the lead-out", "99:00:00", "99:00:00", leadOut + "-" + leadOut},
        {"stop before the start", nullptr, "03:00:00", "04:00:00-04:00:00"},
        {"both inside", "04:30:00", "04:40:00", "04:30:00-04:40:00"},
    };
    for (const Case& c : cases) {
        Select("04:00:00", "05:00:00");
        const CCDTime start = c.start ? Time(c.start) : CCDTime();
        const CCDTime stop = c.stop ? Time(c.stop) : CCDTime();
        View()->SetSelection(c.start ? &start : nullptr, c.stop ? &stop : nullptr,
                             (c.start ? SelStartGiven : 0u) | (c.stop ? SelStopGiven : 0u), true,
                             true);
        EXPECT_EQ(Selection(), c.selection) << c.what;
        // The lists and the edits show the clamped selection.
        EXPECT_EQ(List(IDC_STARTTRACK)->GetSelection() + toc.FirstTrack(),
                  toc.GetTrackFromTime(Start()))
            << c.what;
        EXPECT_EQ(Text(IDC_LENGTH).utf8_string(), (Stop() - Start()).Text()) << c.what;
    }
}

TEST_F(Selecting, ChoosingTracksAndCtrlPreviewing) {
    Start("sony561:demo");
    Choose(IDC_STOPTRACK, 3);   // track 4
    Choose(IDC_STARTTRACK, 1);  // track 2
    EXPECT_EQ(Selection(), "01:20:00-03:56:00");
    Choose(IDC_STOPTRACK, 7);  // "End": the lead-out
    EXPECT_EQ(Selection(), "01:20:00-10:02:00");
    EXPECT_EQ(Text(IDC_STOPTIME), "00:00:00");
    EXPECT_EQ(Text(IDC_STOPTRACK), "End");
    Choose(IDC_STOPTRACK, 1);
    EXPECT_EQ(Selection(), "01:20:00-01:20:00");

    // Ctrl+Enter in the stop edit auditions the two seconds before the new stop; during that
    // preview a Ctrl change of the start plays the two seconds after it.
    wxUIActionSimulator sim;
    gui::Steps steps;
    steps
        .Do("type a stop",
            [&] {
                Type(IDC_STOPTIME, "00:30:00");
                Leave(true, true);
            })
        .Until("auditioning", [&] { return Text(IDC_STATUS).StartsWith("Previewing 01:4"); })
        .Do("the stop and the end of the preview",
            [&] {
                EXPECT_EQ(Selection(), "01:20:00-01:50:00");
                EXPECT_EQ(View()->PlayEnd(), Time("01:50:00"));
                sim.KeyDown(WXK_CONTROL);
            })
        .Until("Ctrl is down", [] { return wxGetKeyState(WXK_CONTROL); })
        .Do("a track with Ctrl",
            [&] {
                Choose(IDC_STARTTRACK, 0);
                sim.KeyUp(WXK_CONTROL);
                EXPECT_EQ(Selection(), "00:02:00-01:50:00");
                EXPECT_EQ(View()->PlayEnd(), Time("00:04:00"));
            })
        .Until("the audition ends", [&] { return Text(IDC_STATUS) == "Ready"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
}

TEST_F(Selecting, DraggingAMarkerOnTheDiscMapMovesTheSelection) {
    Start("sony561:demo");
    CDiscMap* map = View()->DiscMap();
    const CDiscMapModel& model = map->Model();
    const CCDToc& toc = View()->GetToc();
    const wxRect rect = map->GetScreenRect();
    const int32_t from = model.PixelOf(toc, Stop());
    const int32_t to = from + 120;
    const int y = rect.y + rect.height - 3;  // over the marker's flag
    wxUIActionSimulator sim;
    m_frame->Raise();
    sim.MouseMove(rect.x + CDiscMapModel::Margin + from + 2, y);
    ASSERT_TRUE(gui::WaitFor([&] { return model.Has(CDiscMapModel::OverMarker); }));
    sim.MouseDown();
    ASSERT_TRUE(gui::WaitFor([&] { return model.Has(CDiscMapModel::Dragging); }));
    for (int x = from; x <= to; x += 20) {
        sim.MouseMove(rect.x + CDiscMapModel::Margin + x + 2, y);
        gui::Drain();
    }
    sim.MouseUp();
    ASSERT_TRUE(gui::WaitFor([&] { return !model.Has(CDiscMapModel::Dragging); }));
    ASSERT_TRUE(gui::WaitFor([&] { return Stop() > Time("01:20:00"); })) << Selection();
    EXPECT_EQ(Stop(), model.TimeOf(toc, to));
    EXPECT_EQ(Text(IDC_STOPTRACK), wxString::Format("track %d ", toc.GetTrackFromTime(Stop())));
    EXPECT_EQ(Text(IDC_LENGTH), (Stop() - Start()).Text());
    EXPECT_EQ(Text(IDC_STOPTIME), View()->FormatSelectionTime(2));
    gui::Screenshot(m_frame, "selection-dragged");
}

TEST_F(Selecting, AHeldSpinButtonSpeedsUpAndAReleaseStartsAgainAtOneFrame) {
    Start("sony561:demo");
    // Each notification records the stop before the form moves it.
    std::vector<int32_t> before;
    View()->Bind(wxEVT_SCROLL_LINEDOWN, [&](wxScrollEvent& event) {
        int32_t block = 0;
        Stop().GetTime(block);
        before.push_back(block);
        event.Skip();
    });
    const wxRect spin = gui::ScreenRect(m_frame, IDC_STOPSPIN);
    const wxPoint right(spin.x + spin.width * 3 / 4, spin.y + spin.height / 2);
    wxUIActionSimulator sim;
    m_frame->Raise();
    sim.MouseMove(right);
    gui::Drain();
    sim.MouseDown();
    ASSERT_TRUE(gui::WaitFor([&] { return before.size() >= 140; }));
    sim.MouseUp();
    const auto* button = static_cast<CSpinButton*>(m_frame->FindWindow(IDC_STOPSPIN));
    ASSERT_TRUE(
        gui::WaitFor([&] { return button->Model().Held() == CSpinButtonModel::Half::None; }));
    int32_t last = 0;
    Stop().GetTime(last);
    before.push_back(last);
    for (size_t i = 0; i + 1 < before.size(); ++i) {
        const int32_t step = before[i + 1] - before[i];
        const int32_t expected = i < 35 ? 1 : i < 70 ? 15 : i < 130 ? 75 : 750;
        ASSERT_EQ(step, expected) << "notification " << i;
    }
    // One click: one frame.
    before.clear();
    sim.MouseClick();
    ASSERT_TRUE(gui::WaitFor([&] { return !before.empty(); }));
    gui::Drain();
    Stop().GetTime(last);
    EXPECT_EQ(last - before[0], 1);
}

TEST_F(Selecting, TheEditMenuWorksOnTheTimeEditsAndUndoGivesTheTextBack) {
    Start("sony561:demo");
    wxTextCtrl* edit = Edit(IDC_STARTTIME);
    ASSERT_TRUE(gui::FocusControl(m_frame, IDC_STARTTIME));
    edit->SetInsertionPoint(0);
    EXPECT_FALSE(gui::Menu(m_frame, ID_EDIT_CUT).enabled) << "nothing selected";
    EXPECT_FALSE(gui::Menu(m_frame, ID_EDIT_UNDO).enabled);
    edit->SetSelection(3, 5);
    EXPECT_TRUE(gui::Menu(m_frame, ID_EDIT_CUT).enabled);
    gui::Command(m_frame, ID_EDIT_CLEAR);
    EXPECT_EQ(edit->GetValue(), "00::00");
    EXPECT_TRUE(gui::Menu(m_frame, ID_EDIT_UNDO).enabled);
    gui::Command(m_frame, ID_EDIT_UNDO);
    EXPECT_EQ(edit->GetValue(), "00:00:00");
    EXPECT_FALSE(gui::Menu(m_frame, ID_EDIT_UNDO).enabled);

    // Cut from the length, paste into the start edit and leave it: the pasted time is taken.
    ASSERT_TRUE(gui::FocusControl(m_frame, IDC_LENGTH));
    Edit(IDC_LENGTH)->SelectAll();
    gui::Command(m_frame, ID_EDIT_CUT);
    EXPECT_EQ(Text(IDC_LENGTH), "");
    gui::Command(m_frame, ID_EDIT_UNDO);
    EXPECT_EQ(Text(IDC_LENGTH), "01:18:00");
    ASSERT_TRUE(gui::FocusControl(m_frame, IDC_STARTTIME));
    edit->SelectAll();
    ASSERT_TRUE(gui::WaitFor([&] { return gui::Menu(m_frame, ID_EDIT_PASTE).enabled; }));
    gui::Command(m_frame, ID_EDIT_PASTE);
    ASSERT_TRUE(gui::WaitFor([&] { return edit->GetValue() == "01:18:00"; }))
        << edit->GetValue().utf8_string();
    Leave(true);
    ASSERT_TRUE(gui::WaitFor([&] { return Start() == Time("01:20:00"); })) << Selection();
}

}  // namespace
