// No enabled command does nothing: every menu item and button that is enabled, with a disc in
// the drive and nothing running, is run, and each must show its effect or open a dialog. An
// enabled command this walk does not know fails it; so does one that changes nothing. During a
// preview, exactly the commands that act on it are enabled (their effects: Transport_test).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include <wx/bmpbuttn.h>
#include <wx/menu.h>

#include "program/controls/WaveView.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;
using gui::Time;

// Every command of the menus (no separators, no pop-ups) and every button of the form.
std::vector<int> MenuCommands(wxMenu* menu) {
    std::vector<int> ids;
    // Items of a nested menu are inserted where the pop-up stands, to any depth, so the result
    // keeps the order of the menus.
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu()) {
            const std::vector<int> inner = MenuCommands(item->GetSubMenu());
            ids.insert(ids.end(), inner.begin(), inner.end());
        } else if (!item->IsSeparator()) {
            ids.push_back(item->GetId());
        }
    }
    return ids;
}

class Commands : public gui::FormTest {
  protected:
    // The result is a snapshot: running a command afterwards can change what is enabled.
    // UpdateMenus comes first because the enabled state of menu items is otherwise refreshed only
    // when the interface gets round to it.
    std::vector<int> EnabledCommands() {
        std::vector<int> ids;
        wxMenuBar* bar = m_frame->GetMenuBar();
        bar->UpdateMenus();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
            for (int id : MenuCommands(bar->GetMenu(i))) {
                if (gui::Menu(m_frame, id).enabled) {
                    ids.push_back(id);
                }
            }
        }
        return ids;
    }
    // Bitmap buttons derive from wxButton, so the cast finds them as well. Only direct children of
    // the view are searched, and a hidden button does not count even if it is enabled.
    std::vector<int> EnabledButtons() {
        std::vector<int> ids;
        for (wxWindow* w : View()->GetChildren()) {
            if (dynamic_cast<wxButton*>(w) && w->IsShown() && w->IsEnabled()) {
                ids.push_back(w->GetId());
            }
        }
        return ids;
    }
    wxString Status() const { return Text(IDC_STATUS); }
};

// A table gives each command a way to prepare the state and a test of its effect; the walk then
// looks up every enabled command in it. Commands that would spoil the walk for the others are held
// back to the end.
TEST_F(Commands, EveryEnabledCommandHasAnEffect) {
    // Two drives are needed, since the drive commands are tested by switching from one to the
    // other.
    Start("sony561:demo;sony561:demo");
    CMainView* view = View();
    const CSettings& settings = view->Settings();
    gui::DialogAnswers answers;
    // A dialog counts as the effect when more boxes have been seen than before the command was
    // sent.
    const auto opened = [&](size_t before) { return answers.seen.size() > before; };

    struct Effect {
        std::function<void()> prepare;      // brings about a state the command changes
        std::function<bool(size_t)> shown;  // given the boxes seen before: has it acted?
        bool waits = false;                 // a long operation: posted, and ended afterwards
    };
    // A view fills the waveform's columns, which a change of scale has emptied before.
    const auto unzoom = [view] { view->WaveView()->ZoomTo(Time("00:02:00"), Time("00:12:00")); };
    // Column 10 stands for the whole waveform, so the view need not run to its end before it is
    // stopped.
    const auto filled = [view](size_t) {
        return (view->WaveView()->Columns()[10].flags & ViewFilled) != 0;
    };
    // The answer is queued before the command is sent, so the modal box it opens is closed again
    // and does not hold up the walk.
    const auto cancel = [&] { answers.Answer(wxID_CANCEL); };
    // The other command runs first, so the setting has to change to reach the expected value. For
    // ID_MIX, stereo sets mixType to 0 and the command must then make it 2. ID_TRIM is its own
    // opposite: preparing flips it, the run flips it back, and the check for 0 holds only if it
    // began there.
    const auto option = [&](int other, std::function<bool()> now) {
        return Effect{[this, other] { gui::Command(m_frame, other); },
                      [now](size_t) { return now(); }};
    };
    // A toggle has no fixed target, so the bit is noted beforehand and must differ afterwards. The
    // note is held by a shared pointer because the two lambdas are stored separately and outlive
    // this call.
    const auto flag = [&](uint32_t bit) {
        auto before = std::make_shared<bool>();
        return Effect{
            [view, bit, before] { *before = (view->StateFlags() & bit) != 0; },
            [view, bit, before](size_t) { return ((view->StateFlags() & bit) != 0) != *before; }};
    };
    // The other drive is selected first: for index 1, drive 0 is chosen and the command must bring
    // back 1. The arithmetic works for exactly two drives.
    const auto drive = [&](int index) {
        return Effect{[this, index] { View()->SelectDrive(1 - index); },
                      [this, index](size_t) { return View()->CurrentUnit() == index; }};
    };
    std::map<int, Effect> effects = {
        {ID_PREVIEW, {nullptr, [&](size_t) { return Status().StartsWith("Previewing"); }, true}},
        {IDC_PREV, {nullptr, [&](size_t) { return Status().StartsWith("Previewing"); }, true}},
        {ID_VIEWDATA, {unzoom, filled, true}},
        {IDC_VIEW, {unzoom, filled, true}},
        {ID_EJECT, {nullptr, [&](size_t) { return Status() == "No CD present"; }}},
        {ID_STEREO, option(ID_MIX, [&] { return settings.mixType == 0; })},
        {ID_MIX, option(ID_STEREO, [&] { return settings.mixType == 2; })},
        {ID_LEFT, option(ID_STEREO, [&] { return settings.mixType == 5; })},
        {ID_RIGHT, option(ID_STEREO, [&] { return settings.mixType == 6; })},
        {ID_RATE44, option(ID_RATE22, [&] { return settings.sampleRate == 44100; })},
        {ID_RATE22, option(ID_RATE44, [&] { return settings.sampleRate == 22050; })},
        {ID_RATE11, option(ID_RATE44, [&] { return settings.sampleRate == 11025; })},
        {ID_SIZE8, option(ID_SIZE16, [&] { return settings.sampleSize == 8; })},
        {ID_SIZE16, option(ID_SIZE8, [&] { return settings.sampleSize == 16; })},
        {ID_TRIM, option(ID_TRIM, [&] { return settings.trimSilence == 0; })},
        {ID_AMPLIFYOPT, {cancel, opened}},
        {ID_APP_ABOUT, {cancel, opened}},
        {ID_ABSOLUTE, flag(StateShowAbsolute)},
        {ID_REMAINING, flag(StateShowRemaining)},
        {ID_AUTOVIEW, flag(StateAutoView)},
        {ID_OVERLAP, flag(StateOverlapReads)},
        {ID_ZOOM,
         {[&] {
              // The selection runs from 30 to 40 seconds; the effect is judged by its start being
              // drawn within the first 40 pixels.
              const CCDTime a = Time("00:30:00");
              const CCDTime b = Time("00:40:00");
              view->SetSelection(&a, &b, SelStartGiven | SelStopGiven, true, true);
          },
          [&](size_t) {
              return view->WaveView()->Model().PixelOf(view->GetToc(), Time("00:30:00")) < 40;
          }}},
        {ID_DEVICE_FIRST, drive(0)},
        {ID_DEVICE_FIRST + 1, drive(1)},
    };

    // Runs one command from start to finish and leaves the program idle for the next. Failures are
    // recorded without ending the test, so one bad command does not hide those after it.
    const auto run = [&](int id, bool button) {
        SCOPED_TRACE(id);
        const auto found = effects.find(id);
        if (found == effects.end()) {
            ADD_FAILURE() << "enabled, with no known effect: " << id;
            return;
        }
        const Effect& e = found->second;
        if (e.prepare) {
            e.prepare();
        }
        // Counted after the preparation, so that a box opened by it is not taken for the command's
        // own.
        const size_t boxes = answers.seen.size();
        const auto send = [&] { button ? gui::PostClick(m_frame, id) : gui::Post(m_frame, id); };
        if (!e.waits) {
            send();
            EXPECT_TRUE(gui::WaitFor([&] { return e.shown(boxes); })) << "no effect";
            return;
        }
        // A long operation is stopped as soon as its effect shows. Waiting for "Ready" matters,
        // because the next command would otherwise meet a program still busy.
        gui::Steps steps;
        steps.Do("run", send)
            .Until("its effect", [&] { return e.shown(boxes); })
            .Do("stop", [&] { gui::Post(m_frame, IDC_STOP); })
            .Until("idle again", [&] { return Status() == "Ready"; });
        EXPECT_TRUE(steps.Run()) << steps.Failure();
    };

    // The list is taken once, before anything runs, so later changes of state cannot drop a
    // command from the walk.
    const std::vector<int> commands = EnabledCommands();
    for (int id : commands) {
        // Eject leaves no disc for the other commands to act on, and Exit destroys the frame.
        if (id != ID_APP_EXIT && id != ID_EJECT) {
            run(id, false);
        }
    }
    for (int id : EnabledButtons()) {
        run(id, true);
    }
    // Which commands those were: the transport's, the options', the drives' and the dialogs'.
    const std::set<int> walked(commands.begin(), commands.end());
    // Without these checks the walk would also pass if hardly anything were enabled.
    for (int id : {ID_PREVIEW, ID_VIEWDATA, ID_ZOOM, ID_EJECT, ID_AMPLIFYOPT, ID_DEVICE_FIRST}) {
        EXPECT_TRUE(walked.count(id)) << id;
    }
    // These have no entry in the table; they must be greyed in this state.
    for (int id : {ID_SAVEFILE, ID_COPYCLIP, ID_PLAYFILE, ID_NEWLIST, ID_EDITTITLES, ID_HELP_INDEX,
                   ID_SETSTART}) {
        EXPECT_FALSE(walked.count(id)) << "greyed: " << id;
    }

    // Eject, then Exit, last.
    run(ID_EJECT, false);
    // A copy of the pointer, used only for comparison, since the frame it points to is about to be
    // destroyed.
    wxWindow* const frame = m_frame;
    gui::Post(m_frame, ID_APP_EXIT);
    // Exit has taken effect once the frame is gone from wxWidgets' list of top-level windows.
    EXPECT_TRUE(gui::WaitFor([frame] {
        return std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) ==
               wxTopLevelWindows.end();
    }));
    // The window no longer exists, so the fixture must not keep a pointer to it.
    m_frame = nullptr;
}

// The enabled commands are collected inside a step, while the preview is running, and compared
// after it has been stopped.
TEST_F(Commands, DuringAPreviewOnlyWhatActsOnItIsEnabled) {
    Start("sony561:demo");
    std::vector<int> commands, buttons;
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("previewing", [&] { return Status().StartsWith("Previewing 00:"); })
        .Do("what is enabled",
            [&] {
                commands = EnabledCommands();
                buttons = EnabledButtons();
            })
        .Do("stop", [&] { gui::Post(m_frame, IDC_STOP); })
        .Until("idle again", [&] { return Status() == "Ready"; });
    // Fatal, because the lists may still be empty if a step failed.
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    // Comparing whole sets catches a command wrongly enabled as well as one wrongly greyed,
    // whatever the order.
    EXPECT_EQ(std::set<int>(commands.begin(), commands.end()),
              (std::set<int>{ID_SETSTART, ID_SETSTOP, ID_ABSOLUTE, ID_REMAINING, ID_EJECT,
                             ID_APP_ABOUT, ID_APP_EXIT}));
    EXPECT_EQ(std::set<int>(buttons.begin(), buttons.end()), (std::set<int>{IDC_PAUSE, IDC_STOP}));
}

}  // namespace
