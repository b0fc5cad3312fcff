// The transport commands as a person uses them over an emulated drive, which plays PLAY AUDIO in
// real time: Preview with its status line, play line and volume, Pause and Resume, Set Start and
// Set Stop, Stop, Eject; View filling the waveform, stopped, and Eject and Exit during a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <wx/bmpbuttn.h>

#include "program/controls/Accessible.h"
#include "program/controls/DiscMap.h"
#include "program/controls/VolumeSlider.h"
#include "program/controls/WaveView.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;
using gui::Time;

// Drives the main frame through scripted user actions on an emulated drive and checks the status
// line, controls, drive volume, play line and waveform columns. A test opens a drive with Start,
// mostly picks a range with Select, then chains Do actions and Until conditions that steps.Run()
// works through in order. The step lambdas share locals captured by reference, so a value recorded
// in one step is compared in a later one or after the run. The exit tests must take what they
// still need from the view before the frame goes, and clear m_frame afterwards.
class Transport : public gui::FormTest {
  protected:
    // Where the waveform view (zoomed to the selection, so that a second is many columns) draws
    // the play line.
    int32_t PlayX() const { return View()->WaveView()->Model().playX; }
    wxString Status() const { return Text(IDC_STATUS); }
    // Hands the button event straight to the window's handlers instead of queueing it, so an
    // expectation on the next line already sees the effect. The id must belong to a window in the
    // frame, because the result of FindWindow is dereferenced unchecked.
    void Click(int id) {
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(m_frame->FindWindow(id));
        m_frame->FindWindow(id)->ProcessWindowEvent(click);
    }
    // The waveform's columns the view holds from its first audio column on.
    std::vector<_Viewdata> ViewColumns() const {
        const CWaveView* view = View()->WaveView();
        // This is dereferenced below, so the view must be showing at least one audio column.
        // Columns before it are left out, as they would never count as filled by a view of audio.
        const auto first = view->Model().FirstColumn(View()->GetToc());
        const std::vector<_Viewdata>& all = view->Columns();
        // Returns a copy, not a reference: a result kept from one moment can be compared with the
        // columns at a later one. visibleWidth is the exclusive end, so anything held beyond the
        // visible part is ignored.
        return std::vector<_Viewdata>(all.begin() + *first,
                                      all.begin() + view->Model().visibleWidth);
    }
    // What the engine computes for the range the view shows, into as many columns.
    std::vector<_Viewdata> EngineColumns() const {
        CCDTime first, last;
        View()->WaveView()->GetVisibleRange(first, last);
        // Sized from ViewColumns so that index i means the same column in both vectors. The zeroed
        // flags make a column the engine leaves untouched count as unfilled.
        std::vector<_Viewdata> columns(ViewColumns().size(), _Viewdata{0, 0});
        // A false result is the success case here, as with the other engine and drive calls
        // checked in these tests.
        EXPECT_FALSE(View()->Engine()->GetViewData(first, last, columns.data(),
                                                   static_cast<uint32_t>(columns.size())));
        return columns;
    }
    // Counts filled columns wherever they lie. It does not show that they are contiguous, so a
    // test that cares about this has to check the positions itself.
    static size_t Filled(const std::vector<_Viewdata>& columns) {
        return static_cast<size_t>(std::count_if(
            columns.begin(), columns.end(), [](auto& c) { return (c.flags & ViewFilled) != 0; }));
    }
};

bool Same(const _Viewdata& a, const _Viewdata& b) {
    return a.peaks == b.peaks && a.flags == b.flags;
}

TEST_F(Transport, APreviewShowsWhereItPlaysAndEndsAtTheRangeEndWithTheVolumeBack) {
    Start("sony561:demo");
    // Read before the slider is touched, since this is the value the drive must have again once
    // the preview is over.
    const uint16_t before = DriveVolume();
    View()->VolumeSlider()->SetPos(100);
    Select("00:04:00", "00:07:00");
    gui::Command(m_frame, ID_ZOOM);
    std::vector<int32_t> lines;
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("Previewing with the position",
               [&] { return Status().StartsWith("Previewing 00:0"); })
        .Do("during the preview",
            [&] {
                // The slider's 0 to 255 is spread over the drive's 16 bits: 100 * 257 = 25700, and
                // 255 * 257 would give exactly 65535.
                EXPECT_EQ(DriveVolume(), 100 * 257);
                EXPECT_FALSE(Enabled(IDC_PREV));
                EXPECT_TRUE(Enabled(IDC_STOP));
                EXPECT_TRUE(Enabled(IDC_STARTTIME)) << "the selection stays usable";
                EXPECT_FALSE(gui::Menu(m_frame, ID_PREVIEW).enabled);
                EXPECT_TRUE(gui::Menu(m_frame, ID_SETSTART).enabled);
                // The following wait reads lines[0], so this step has to come before it; the line
                // must then advance by more than 10 columns from here.
                lines.push_back(PlayX());
            })
        .Until("the play line moves", [&] { return PlayX() > lines[0] + 10; })
        .Until(
            "the end of the range ends it", [&] { return Status() == "Ready"; }, 15000);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(DriveVolume(), before);
    EXPECT_EQ(PlayX(), CDiscMapModel::NoPlay);
    EXPECT_EQ(View()->DiscMap()->Model().playX, CDiscMapModel::NoPlay);
    EXPECT_TRUE(Enabled(IDC_PREV));
    EXPECT_FALSE(Enabled(IDC_STOP));
    // The drive's volume and the user's setting are separate values: the drive is back at its
    // earlier one, while the setting keeps the slider's 100.
    EXPECT_EQ(View()->Settings().volume, 100);
}

TEST_F(Transport, PauseResumeSetStartSetStopAndTheRemainingTime) {
    Start("sony561:demo");
    Select("00:02:00", "01:20:00");
    gui::Command(m_frame, ID_ZOOM);
    // The range runs from 2 seconds to 1 minute 20, which is 78 seconds, so the time left starts
    // near 01:18 and matches "01:1". The elapsed time or the position would begin with 00:
    // instead.
    gui::Command(m_frame, ID_REMAINING);
    int32_t pausedAt = 0;
    uint64_t ticks = 0;
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("the time left", [&] { return Status().StartsWith("Previewing 01:1"); })
        .Do("pause",
            [&] {
                Click(IDC_PAUSE);
                EXPECT_EQ(controls::AccessibleName(m_frame->FindWindow(IDC_PAUSE)), "Resume");
            })
        .Until("paused, without a time", [&] { return Status() == "Previewing -- Paused"; })
        .Do("the play line",
            [&] {
                pausedAt = PlayX();
                // An unchanged play line means something only if the view has been ticking
                // meanwhile. The next wait lets the count grow by more than 7 before the line is
                // compared with pausedAt.
                ticks = View()->TickCount();
                gui::Screenshot(m_frame, "preview-paused");
            })
        .Until("a poll since", [&] { return View()->TickCount() > ticks + 7; })
        .Do("still paused, the line where it was",
            [&] {
                EXPECT_EQ(PlayX(), pausedAt);
                EXPECT_EQ(Status(), "Previewing -- Paused");
                EXPECT_TRUE(View()->StateFlags() & StatePreview);
                // The same button pauses and resumes, and its accessible name tells which comes
                // next, so a screen reader's user hears the change too.
                Click(IDC_PAUSE);
                EXPECT_EQ(controls::AccessibleName(m_frame->FindWindow(IDC_PAUSE)), "Pause");
            })
        .Until("playing again", [&] { return Status().StartsWith("Previewing 01:"); })
        .Until("a second on", [&] { return PlayX() > pausedAt + 3; })
        .Do("Set Start and Set Stop take the play position",
            [&] {
                gui::Screenshot(m_frame, "previewing");
                gui::Command(m_frame, ID_SETSTART);
                EXPECT_GT(Start(), Time("00:02:00"));
                const CCDTime start = Start();
                gui::Command(m_frame, ID_SETSTOP);
                // The drive may play on between the two commands, so the stop can be equal to the
                // start or slightly after it, but not before.
                EXPECT_GE(Stop(), start);
                // Ten seconds lies far below the old stop of 1 minute 20, so this shows that the
                // stop was really replaced by the play position.
                EXPECT_LT(Stop(), Time("00:10:00"));
                // The preview plays the two seconds before the new stop, up to it.
                EXPECT_EQ(View()->PlayEnd(), Stop());
            })
        .Until(
            "the new end ends it", [&] { return Status() == "Ready"; }, 10000);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
}

TEST_F(Transport, StopEndsAPreviewAndPutsTheVolumeBack) {
    Start("sony561:demo");
    const uint16_t before = DriveVolume();
    View()->VolumeSlider()->SetPos(30);
    gui::Steps steps;
    steps.Do("preview", [&] { gui::PostClick(m_frame, IDC_PREV); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("the slider during the preview",
            [&] {
                View()->VolumeSlider()->SetPos(200);
                // The slider acts on the drive at once during a preview: 200 * 257 = 51400. After
                // the stop the drive must return to the volume from before the preview, not to the
                // 30 set first.
                EXPECT_EQ(DriveVolume(), 200 * 257);
                Click(IDC_STOP);
            })
        .Until("stopped", [&] { return Status() == "Ready"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(DriveVolume(), before);
    EXPECT_EQ(View()->Settings().volume, 200);
}

TEST_F(Transport, EjectDuringAPreviewEndsItOpensTheTrayAndAnEmptyTrayOpensToo) {
    Start("sony561:demo");
    const uint16_t before = DriveVolume();
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("eject", [&] { gui::Command(m_frame, ID_EJECT); })
        .Until("the disc is out", [&] { return Status() == "No CD present"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(DriveVolume(), before);
    EXPECT_FALSE(Enabled(IDC_PREV));
    EXPECT_EQ(Text(IDC_STARTTIME), "");
    EXPECT_TRUE(gui::Menu(m_frame, ID_EJECT).enabled) << "an empty tray can be opened";
    gui::Command(m_frame, ID_EJECT);
    DriveButton(true);
    EXPECT_TRUE(gui::WaitFor([&] { return Status() == "Ready"; })) << Status().utf8_string();
}

TEST_F(Transport, ExitDuringAPreviewStopsTheDriveAndPutsItsVolumeBack) {
    Start("sony561:demo");
    const uint16_t before = DriveVolume();
    View()->VolumeSlider()->SetPos(10);
    CCDRom* const drive = View()->CurrentDrive();  // the engine's, kept after the program ends
    // Kept only to compare its address with the list of top-level windows. It must not be
    // dereferenced once the exit has been posted.
    wxWindow* const frame = m_frame;
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("exit", [&] { gui::Post(m_frame, ID_APP_EXIT); })
        .Until("the program has ended", [frame] {
            return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) ==
                   wxTopLevelWindows.end();
        });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    // The frame is destroyed by now, so the pointer is cleared to keep later fixture code from
    // using it.
    m_frame = nullptr;
    uint16_t volume = 0;
    uint32_t status = 0;
    EXPECT_FALSE(drive->GetCDVolume(volume));
    EXPECT_EQ(volume, before);
    EXPECT_FALSE(drive->GetCDStatus(status));
    EXPECT_FALSE(status & ZYL_STATUS_PLAYING);
    EXPECT_NE(m_env->ReadSettings().find("Volume=10"), std::string::npos);
}

TEST_F(Transport, ViewFillsTheWaveformWithWhatTheEngineComputes) {
    Start("sony561:demo,speed=8");
    Select("01:20:00", "01:32:00");
    bool gauge = false;
    gui::Steps steps;
    steps.Do("view", [&] { gui::Post(m_frame, ID_VIEWDATA); })
        .Until("viewing with the position", [&] { return Status().StartsWith("Viewing 01:"); })
        .Until("some columns", [&] { return Filled(ViewColumns()) > 20; })
        .Do("during the view",
            [&] {
                // Only whether the gauge exists is recorded, not its pointer, because it is gone
                // again when the view ends.
                gauge = m_frame->Progress() != nullptr;
                EXPECT_FALSE(Enabled(IDC_STARTTIME));
                EXPECT_FALSE(gui::Menu(m_frame, ID_DEVICE_FIRST).enabled);
                gui::Screenshot(m_frame, "viewing");
            })
        .Until("done", [&] { return Status() == "Ready"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_TRUE(gauge) << "a gauge shows the progress";
    EXPECT_EQ(m_frame->Progress(), nullptr);
    const std::vector<_Viewdata> shown = ViewColumns();
    const std::vector<_Viewdata> computed = EngineColumns();
    // Must hold before the loop, which indexes both vectors with the same i.
    ASSERT_EQ(shown.size(), computed.size());
    EXPECT_EQ(Filled(shown), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_TRUE(Same(shown[i], computed[i])) << "column " << i;
    }
}

TEST_F(Transport, StopDuringAViewKeepsTheColumnsFilledSoFar) {
    Start("sony561:demo,speed=2");
    Select("01:20:00", "01:40:00");
    std::vector<_Viewdata> atStop;
    uint64_t ticks = 0;
    gui::Steps steps;
    steps.Do("view", [&] { gui::Post(m_frame, ID_VIEWDATA); })
        .Until("some columns", [&] { return Filled(ViewColumns()) > 10; })
        .Do("stop", [&] { gui::Post(m_frame, IDC_STOP); })  // Esc
        .Until("stopped", [&] { return Status() == "Ready"; })
        .Do("what was filled",
            [&] {
                // Taken after the status is back to Ready. The wait that follows gives any late
                // data the chance to arrive, which would show up as a difference from this copy.
                atStop = ViewColumns();
                ticks = View()->TickCount();
            })
        .Until("a while later", [&] { return View()->TickCount() > ticks + 7; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    const size_t filled = Filled(atStop);
    EXPECT_GT(filled, 10u);
    EXPECT_LT(filled, atStop.size() / 2) << "the view ended early";
    const std::vector<_Viewdata> now = ViewColumns();
    ASSERT_EQ(now.size(), atStop.size());
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_TRUE(Same(now[i], atStop[i])) << "column " << i;
        // The count alone would accept gaps. With 14 filled columns, for example, exactly columns
        // 0 to 13 must carry the flag and column 14 onwards must not.
        EXPECT_EQ((now[i].flags & ViewFilled) != 0, i < filled) << "filled from the start on";
    }
    EXPECT_TRUE(Enabled(IDC_VIEW));
}

TEST_F(Transport, EjectDuringAViewWaitsForTheReadToEndAndOpensTheTray) {
    Start("sony561:demo,speed=2");
    Select("01:20:00", "01:40:00");
    gui::DialogAnswers answers;
    gui::Steps steps;
    steps.Do("view", [&] { gui::Post(m_frame, ID_VIEWDATA); })
        .Until("viewing", [&] { return Filled(ViewColumns()) > 5; })
        .Do("eject", [&] { gui::Command(m_frame, ID_EJECT); })
        .Until("the disc is out", [&] { return Status() == "No CD present"; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    // The streamed message is evaluated only when the expectation fails, and then seen has an
    // entry, so seen[0] is not read from an empty list.
    EXPECT_TRUE(answers.seen.empty()) << answers.seen[0].message.utf8_string();
    EXPECT_FALSE(View()->StateFlags() & StateOperationMask);
}

// Exit as the view begins (before its first yield the view is already busy) and while it reads:
// the read ends first, then the program, with its settings written.
class ExitDuringAView : public Transport, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitDuringAView, EndsTheReadThenTheProgram) {
    const bool atOnce = GetParam();
    Start("sony561:demo,speed=2");
    Select("01:20:00", "01:40:00");
    wxWindow* const frame = m_frame;
    CEngine* const engine = View()->Engine();  // it outlives the form
    const auto gone = [frame] {
        return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) ==
               wxTopLevelWindows.end();
    };
    gui::Steps steps;
    steps
        .Do("view",
            [&] {
                gui::Post(m_frame, ID_VIEWDATA);
                if (atOnce) {
                    // Queued right behind the view command, so the exit is already waiting when
                    // the view starts. The later exit step then posts nothing, and the wait
                    // between them passes immediately.
                    gui::Post(m_frame, ID_APP_EXIT);  // the view's first yield hands it over
                }
            })
        .Until("viewing", [&] { return atOnce || Filled(ViewColumns()) > 5; })
        .Do("exit",
            [&] {
                if (!atOnce) {
                    gui::Post(m_frame, ID_APP_EXIT);
                }
            })
        .Until("the program has ended", gone);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    m_frame = nullptr;
    EXPECT_NE(m_env->ReadSettings().find("Unit ID=0"), std::string::npos);
    // Where the engine's reading got to: nowhere when the exit came first, not to the end when
    // it came during the read.
    CCDTime reached;
    ASSERT_FALSE(engine->GetCopyProgress(reached));
    // The range is 01:20:00 to 01:40:00. An exit at once must leave the progress before its first
    // block, and one during the read at least five seconds short of its end.
    EXPECT_LT(reached, atOnce ? Time("01:20:00") : Time("01:35:00")) << reached.Text();
}

INSTANTIATE_TEST_SUITE_P(Exit, ExitDuringAView, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "AtOnce" : "WhileReading"; });

}  // namespace
