// The menus: every item with its text, shortcut and status-bar prompt, when items are greyed,
// and the keys of the accelerator table.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// Runs the real program on an emulated drive and compares its menu bar, status bar and form
// buttons with expected values held in tables. Tests call Start first: it sets up the environment,
// creates the frame and waits until the status control shows the text for that drive. Items are
// then looked up by command ID, and one rule table serves three states: disc ready, saving, and no
// disc. Operations are begun and ended directly on the view, so a state can be checked without
// running its command. TearDown runs after a skip too, with the frame pointer still null.
class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
    void TearDown() override { gui::CloseProgram(m_frame); }

    // Returns void because the ASSERT macros leave a function with a plain return. It is not part
    // of SetUp because the tests need different drives and wait for different status texts.
    void Start(const char* emulate, const char* status) {
        // The environment has to exist before the program starts, so that the start already sees
        // the emulated drive.
        m_env = std::make_unique<gui::TestEnvironment>(emulate);
        m_frame = gui::StartProgram();
        ASSERT_TRUE(gui::WaitForStartUp(m_frame));
        // The end of start-up alone does not prove that the drive has been read, so the status
        // text is awaited as well; on a timeout the text actually shown is printed.
        ASSERT_TRUE(gui::WaitFor([&] { return gui::ControlText(m_frame, IDC_STATUS) == status; }))
            << gui::ControlText(m_frame, IDC_STATUS);
    }

    // A member, so it is destroyed with the fixture, after TearDown has closed the frame that runs
    // under it.
    std::unique_ptr<gui::TestEnvironment> m_env;
    CMainFrame* m_frame = nullptr;
};

TEST_F(Menus, EveryItemHasItsTextAndPrompt) {
    Start("sony561:demo", "Ready");
    // The text is the whole label: the mnemonic marked by &, then a tab and the shortcut where
    // there is one. A changed shortcut therefore fails here even if the words stay the same.
    struct Item {
        int id;
        const char* text;
        const char* prompt;  // null: only that there is one
    } items[] = {
        {ID_NEWLIST, "&New List\tCtrl+N", nullptr},
        {ID_OPENLIST, "&Open List...\tCtrl+O", nullptr},
        {ID_CLOSELIST, "&Close\tCtrl+W", nullptr},
        {ID_SAVELIST, "&Save List...\tCtrl+S", nullptr},
        {ID_SAVELISTAS, "Save List &As...", nullptr},
        {ID_EDITITEM, "&Edit Item", nullptr},
        {ID_DELETEITEM, "&Delete Item", nullptr},
        {ID_SAVELISTED, "Save &Listed CD Audio to Files...\tCtrl+K", "Save listed ranges to files"},
        {ID_APP_EXIT, "E&xit", nullptr},
        {ID_EDIT_UNDO, "&Undo\tCtrl+Z", nullptr},
        {ID_EDIT_CUT, "Cu&t\tCtrl+X", nullptr},
        {ID_EDIT_COPY, "&Copy\tCtrl+C", nullptr},
        {ID_EDIT_PASTE, "&Paste\tCtrl+V", nullptr},
        {ID_EDIT_CLEAR, "C&lear", nullptr},
        {ID_PREVIEW, "&Preview CD Audio\tCtrl+R", nullptr},
        {ID_VIEWDATA, "&View CD Audio Data\tCtrl+D", nullptr},
        {ID_COPYCLIP, "Copy CD &Audio to Clipboard\tCtrl+Y",
         "Copy the current selection range to the clipboard"},
        {ID_PLAYCLIP, "&Play from Clipboard\tCtrl+B", "Play audio from the clipboard"},
        {ID_SAVEFILE, "&Save CD Audio to File...\tCtrl+A",
         "Copy the current selection range to a file"},
        {ID_PLAYFILE, "Play from &File...\tCtrl+F", "Play a sound file"},
        {ID_ADDLIST, "Add to L&ist\tCtrl+L", nullptr},
        {ID_SETSTART, "Set Sta&rt\tAlt+[", nullptr},
        {ID_SETSTOP, "Set St&op\tAlt+]", nullptr},
        {ID_EJECT, "&Eject CD\tCtrl+E", nullptr},
        {ID_STEREO, "&Stereo", "Copy left and right channels in stereo"},
        {ID_MIX, "&Mix", "Mix left and right channels into a single channel during copy"},
        {ID_LEFT, "&Left", "Copy left channel only to single channel"},
        {ID_RIGHT, "&Right", "Copy right channel only to single channel"},
        {ID_RATE44, "&44 KHz", "Copy at 44100 KHz"},
        {ID_RATE22, "&22 KHz", "Copy at 22050 KHz"},
        {ID_RATE11, "&11 KHz", "Copy at 11025 KHz"},
        {ID_SIZE8, "&8 Bit", "Copy only most significant 8 bits of each sample"},
        {ID_SIZE16, "&16 Bit", "Copy entire sample"},
        {ID_AMPLIFYOPT, "&Amplify...", "Display amplification options"},
        {ID_OVERLAP, "&Overlap Reads",
         "Check for data integrity on each read. Required for some drive models."},
        {ID_TRIM, "&Trim Digital Silence", "Trim silence at beginning and end of selections"},
        {ID_ABSOLUTE, "&Show Absolute Time", "Shows times measured from start of disc"},
        {ID_REMAINING, "Show Re&maining Time", "Show time remaining in status during operations"},
        {ID_AUTOVIEW, "Auto &View", "Redraw View automatically after Zoom"},
        {ID_ZOOM, "&Zoom\tCtrl+M", "Rescale View to show entire selection"},
        {ID_EDITTITLES, "Edit Titles!", nullptr},
        {ID_HELP_INDEX, "&Index", nullptr},
        {ID_HELP_USING, "&Using Help", nullptr},
        {ID_APP_ABOUT, "&About...", nullptr},
    };
    for (const Item& i : items) {
        const gui::MenuState m = gui::Menu(m_frame, i.id);
        // A missing item ends the test, since its other fields would mean nothing; the checks
        // after it use EXPECT, so one run reports every wrong label or prompt.
        ASSERT_TRUE(m.found) << i.id;
        EXPECT_EQ(m.text, i.text) << i.id;
        if (i.prompt) {
            EXPECT_EQ(m.help, i.prompt) << i.id;
        }
        // Needed beside the next check: if the prompt and the string table entry were both empty,
        // they would compare equal and pass.
        EXPECT_FALSE(m.help.empty()) << i.id;
        EXPECT_EQ(m.help, LoadString(i.id)) << i.id;  // the string of the command's ID
    }
}

TEST_F(Menus, ThePromptShowsInTheStatusBarWhileAnItemIsHighlighted) {
    Start("sony561:demo", "Ready");
    // The event is made by hand, so no menu has to open on the screen. ProcessWindowEvent runs the
    // handlers before it returns, which is why the status text is read without waiting.
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_RATE22);
    highlight.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(highlight);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "Copy at 22050 KHz");
    // Menu positions count from 0, so this is the fourth menu of the bar. Closing it must bring
    // back the idle text in field 0.
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, m_frame->GetMenuBar()->GetMenu(3));
    close.SetEventObject(m_frame);
    m_frame->ProcessWindowEvent(close);
    EXPECT_EQ(m_frame->GetStatusBar()->GetStatusText(0), "For Help, press F1");
}

// Greyed (false) or usable (true) in three states of the form. The commands whose behaviour
// comes with later work (the clipboard, saving, playing files, lists, titles) are greyed in all.
struct Rule {
    int id;
    // The columns are not in the order the tests use them: the second belongs to the test without
    // a disc, the third to the saving state. ID_PREVIEW with true, false, false is usable only
    // when a disc is in and nothing runs.
    bool withDisc, noDisc, busy;
};

// Both greying tests walk this one table, so a new command needs a single row with its three
// values. A command without a row is not checked for greying.
const Rule kRules[] = {
    {ID_PREVIEW, true, false, false},     {ID_VIEWDATA, true, false, false},
    {ID_COPYCLIP, false, false, false},   {ID_PLAYCLIP, false, false, false},
    {ID_SAVEFILE, false, false, false},   {ID_PLAYFILE, false, false, false},
    {ID_ADDLIST, false, false, false},    {ID_EDITITEM, false, false, false},
    {ID_DELETEITEM, false, false, false}, {ID_SAVELISTED, false, false, false},
    {ID_SETSTART, false, false, false},   {ID_SETSTOP, false, false, false},
    {ID_STEREO, true, false, false},      {ID_RATE11, true, false, false},
    {ID_SIZE8, true, false, false},       {ID_AMPLIFYOPT, true, false, false},
    {ID_TRIM, true, false, false},        {ID_ABSOLUTE, true, true, true},
    {ID_REMAINING, true, true, true},     {ID_AUTOVIEW, true, false, false},
    {ID_ZOOM, true, false, false},        {ID_OVERLAP, true, false, false},
    {ID_EDITTITLES, false, false, false}, {ID_EJECT, true, true, true},  // a drive, no disc
    {ID_NEWLIST, false, false, false},    {ID_OPENLIST, false, false, false},
    {ID_CLOSELIST, false, false, false},  {ID_SAVELISTAS, false, false, false},
    {ID_SAVELIST, false, false, false},   {ID_APP_ABOUT, true, true, true},
    {ID_HELP_INDEX, false, false, false}, {ID_HELP_USING, false, false, false},  // no help file
};

TEST_F(Menus, ItemsAreGreyedByTheStateOfTheDiscAndTheOperation) {
    Start("sony561:demo", "Ready");
    for (const Rule& r : kRules) {
        EXPECT_EQ(gui::Menu(m_frame, r.id).enabled, r.withDisc) << "with a disc: " << r.id;
    }
    // Saving stands for the busy column. ID_STEREO, for example, was enabled in the loop above and
    // must now be greyed, while ID_ABSOLUTE stays usable.
    m_frame->View()->BeginOperation(StateSaving);
    for (const Rule& r : kRules) {
        EXPECT_EQ(gui::Menu(m_frame, r.id).enabled, r.busy) << "while saving: " << r.id;
    }
    // During a preview the preview position can be taken as start or stop.
    m_frame->View()->EndOperation(StateSaving);
    // Checked apart from the table because its busy column describes saving, where both commands
    // are greyed. Saving is ended first, so that only the preview state is in force.
    m_frame->View()->BeginOperation(StatePreview);
    EXPECT_TRUE(gui::Menu(m_frame, ID_SETSTART).enabled);
    EXPECT_TRUE(gui::Menu(m_frame, ID_SETSTOP).enabled);
    m_frame->View()->EndOperation(StatePreview);
}

// (The emulated drives are made once per process, so the drive without a disc is a test of its
// own.)
TEST_F(Menus, WithoutADiscTheDiscCommandsAreGreyed) {
    // Without a disc the status never has to reach "Ready", so Start waits for the text that
    // belongs to the empty drive.
    Start("sony561:none", "No CD present");
    for (const Rule& r : kRules) {
        EXPECT_EQ(gui::Menu(m_frame, r.id).enabled, r.noDisc) << "without a disc: " << r.id;
    }
    // The form's buttons are separate controls from the menu items, so they get checks of their
    // own.
    EXPECT_FALSE(m_frame->FindWindow(IDC_PREV)->IsEnabled());
    EXPECT_FALSE(m_frame->FindWindow(IDC_PLAY)->IsEnabled());  // comes with the clipboard
    gui::Screenshot(m_frame, "menus-no-disc");
}

TEST_F(Menus, EscapeStopsTheRunningOperationThroughTheAcceleratorTable) {
    Start("sony561:demo", "Ready");
    CEngine* engine = m_frame->View()->Engine();
    m_frame->View()->BeginOperation(StateViewing);
    ASSERT_TRUE(m_frame->FindWindow(IDC_STOP)->IsEnabled());
    // The stop bit must be clear before the key is sent; otherwise the wait below would succeed
    // without the key having done anything.
    ASSERT_FALSE(engine->GetEngineStatus() & EngineStatusStop);
    // The key goes where the pointer and the focus are: both in the frame.
    wxUIActionSimulator sim;
    // The simulator sends real input to whichever window has the focus. The frame is raised, the
    // pointer put inside it and the view focused first, and the key waits until the frame is
    // active, because activation comes later from the window manager.
    m_frame->Raise();
    sim.MouseMove(m_frame->GetScreenRect().GetPosition() + wxPoint(20, 60));
    m_frame->View()->SetFocus();
    ASSERT_TRUE(gui::WaitFor([this] { return m_frame->IsActive(); }));
    sim.Char(WXK_ESCAPE);
    // The engine is told to stop; the operation ends when its loop sees that.
    EXPECT_TRUE(
        gui::WaitFor([engine] { return (engine->GetEngineStatus() & EngineStatusStop) != 0; }));
    // No engine loop runs in this test to notice the stop, so the test ends the operation itself
    // before checking that the frame is idle again.
    m_frame->View()->EndOperation(StateViewing);
    EXPECT_FALSE(m_frame->IsBusy());
}

}  // namespace
