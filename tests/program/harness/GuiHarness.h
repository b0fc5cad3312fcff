// The harness of the desktop program's tests: it makes wx ready in the test process (under the
// X display the test run provides), starts the program's real frame and form over emulated
// drives, waits for a condition while pumping events, answers modal dialogs, reads menu states
// and takes screenshots of the frame into build/screenshots/.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class CMainFrame;
class CMainView;
class wxDialog;
class wxTimer;
class wxWindow;

namespace gui {

// A private world for one test: temporary XDG_CONFIG_HOME and XDG_RUNTIME_DIR (removed at the
// end), the emulated drives, and no driver module setting unless the test names one. The driver
// module stays loaded once the program has started (the engine and its interface live as long
// as the process), and it makes its emulated drives once: one emulation per test.
class TestEnvironment {
  public:
    explicit TestEnvironment(const std::string& emulate = "sony561:demo");
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    const std::string& ConfigHome() const { return m_config; }
    const std::string& RuntimeDir() const { return m_runtime; }
    std::string SettingsFile() const { return m_config + "/zyl4w/zyl4w.ini"; }
    // Writes a file below the config home (for example "zyl4w/zyl4w.ini").
    void WriteConfigFile(const std::string& relative, const std::string& text) const;
    std::string ReadSettings() const;

  private:
    std::string m_root, m_config, m_runtime;
};

// An X server of the caller's own (Xvfb), on a free display number that the server picks; it
// ends with the object. Display() is empty when none could be started. It never resets: an X
// server that resets when its last client leaves refuses the clients that connect meanwhile,
// which a busy machine turns into "Unable to initialize GTK+" for a program started while a
// short-lived client (xdotool) comes and goes.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& Display() const { return m_display; }

  private:
    int m_pid = -1;
    std::string m_display;
};

// Makes wx ready once per process, on an X server of the process's own when Xvfb is at hand
// (so that tests running side by side never see each other's windows, pointer or keys), else on
// $DISPLAY; false when there is no display.
bool EnsureApp();

// Starts the frame and the form as the program's start does after its splash.
CMainFrame* StartProgram();
// Closes the frame as the user would (the close box) and waits until it is gone.
void CloseProgram(CMainFrame*& frame);

// Pumps events until the condition holds; false if it still does not after the bound.
bool WaitFor(const std::function<bool()>& condition, int boundMs = 15000);
// Pumps events for about this long.
void Pump(int ms);
// Handles every event that waits, and returns when none is left.
void Drain();
// Waits until the form's first timer tick has chosen a drive (or found none).
bool WaitForStartUp(CMainFrame* frame);

// The state of a menu item after the menus' update handlers ran.
struct MenuState {
    bool found = false;
    bool enabled = false;
    bool checked = false;
    wxString text;  // with its mnemonics and shortcut
    wxString help;  // the status-bar prompt
};
MenuState Menu(CMainFrame* frame, int id);
// Runs a menu command as the menu would.
void Command(CMainFrame* frame, int id);
// Queues a menu command, or the click of a button of the form, and returns at once: a command
// that runs a long operation (a preview, a view) waits in its handler, so a test posts it and
// acts through Steps meanwhile.
void Post(CMainFrame* frame, int id);
void PostClick(CMainFrame* frame, int buttonId);

// A test's steps, run from a timer so that they go on inside the program's own loops: while a
// preview or a view waits in its command handler, it dispatches the events, this timer's too,
// and between two steps the operation goes on. A step that starts a long operation posts it.
class Steps {
  public:
    Steps();
    ~Steps();
    Steps& Do(const std::string& what, std::function<void()> action);
    Steps& Until(const std::string& what, std::function<bool()> condition, int boundMs = 20000);
    // Runs the steps; false when a condition did not come within its bound (Failure says which).
    bool Run();
    const std::string& Failure() const { return m_failure; }

  private:
    struct Step {
        std::string what;
        std::function<void()> action;
        std::function<bool()> condition;
        int boundMs;
    };
    void Advance();

    std::vector<Step> m_steps;
    size_t m_next = 0;
    long long m_stepStarted = 0;
    bool m_inStep = false;
    std::string m_failure;
    std::unique_ptr<wxTimer> m_timer;
};

// Puts the keyboard into the frame (without a window manager the pointer decides which window
// gets the keys) and the focus on the control.
bool FocusControl(CMainFrame* frame, int id);
// Where a control of the form lies on the screen.
wxRect ScreenRect(CMainFrame* frame, int id);

// Saves a picture of the window (as it is on the screen) as build/screenshots/<name>.png and
// returns the path.
std::string Screenshot(wxWindow* window, const std::string& name);
// The same of a part of the screen.
std::string ScreenshotRect(const wxRect& rect, const std::string& name);

// Text of a control of the form, found by its ID.
wxString ControlText(wxWindow* frame, int id);

// Stands in for the user at modal dialogs: every dialog or message box the program shows is
// recorded, and answered by the next queued answer (a button ID, or a function that acts on the
// shown dialog and returns wxID_NONE to let it run). Without answers, boxes are answered with
// their default (Cancel or OK).
class DialogAnswers : public wxModalDialogHook {
  public:
    struct Seen {
        wxString kind;  // the dialog's class name
        wxString title;
        wxString message;  // of a message box
        long style = 0;    // of a message box
    };
    using Action = std::function<int(wxDialog*)>;

    DialogAnswers();
    ~DialogAnswers() override;
    void Answer(int id);
    void Act(Action action);
    // Lets the next dialog show on the screen while the program's events (its timer) run on,
    // then, once it is drawn, calls look with the dialog and the screen rectangle it covers, and
    // closes it with the answer (a button ID).
    void ShowThen(std::function<void(wxDialog*, const wxRect&)> look, int answer);

    std::vector<Seen> seen;

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    std::deque<Action> m_answers;
};

// The screen rectangle of a dialog that is up, native message boxes included.
wxRect DialogScreenRect(wxDialog* dialog);
// Closes a dialog that is up with the answer, native message boxes included.
void CloseDialog(wxDialog* dialog, int answer);

// Suppressions for the leak checker: the toolkit's own one-time allocations.
const char* LeakSuppressions();

}  // namespace gui
