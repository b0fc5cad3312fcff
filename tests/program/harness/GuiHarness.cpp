/*
 * Drives the real main frame inside a test process by pumping wx events by hand, so control comes
 * back to the test between steps. EnsureApp has to succeed first: it creates the application
 * object and the event loop that the waiting functions dispatch from. Those functions use
 * whichever loop is active, so they also work while a modal dialog is up. Steps runs its script
 * from a timer and DialogAnswers replies through wx's modal hook, so both go on while a command
 * handler blocks. Pictures are read from the X root window after GTK has painted.
 */
#include "tests/program/harness/GuiHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "program/App.h"
#include "program/MainFrame.h"
#include "program/MainView.h"

#ifndef TRELL_SCREENSHOT_DIR
#define TRELL_SCREENSHOT_DIR "screenshots"
#endif

// LeakSanitizer finds this hook by its exact name, hence the C linkage. It returns a literal, so
// it depends on nothing that has to be constructed first.
extern "C" const char* __lsan_default_suppressions() {
    return gui::LeakSuppressions();
}

namespace gui {

namespace fs = std::filesystem;

namespace {

// Opens no window of its own, so a test decides when the frame appears. Returning true is what
// lets CallOnInit succeed in EnsureApp.
class HarnessApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// Created in EnsureApp and deleted by the exit handler registered there.
wxEventLoop* g_loop = nullptr;

// A failed wx assertion would open a dialog and wait for a person: the test ends there instead.
void FatalAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg) {
    // The report is written before abort, which runs no exit handlers. The temporary UTF-8 buffers
    // live until the end of this statement, so their pointers hold for the whole call.
    fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n", file.utf8_str().data(), line,
            func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
    abort();
}

}  // namespace

const char* LeakSuppressions() {
    // Each pattern matches as a substring of a module, function or source name in the leak's
    // stack. "libpango" without a suffix therefore covers libpangocairo as well.
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libatk\n"
           "leak:libdbus\n"
           "leak:libharfbuzz\n";
}

// The variables belong to the whole process, so an environment made while another lives takes over
// its paths.
TestEnvironment::TestEnvironment(const std::string& emulate) {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/zyl4w-test-XXXXXX";
    m_root = mkdtemp(name) ? name : "/tmp";
    m_config = m_root + "/config";
    m_runtime = m_root + "/runtime";
    fs::create_directories(m_config);
    fs::create_directories(m_runtime);
    // The XDG rules want the runtime directory open to its owner alone; replace drops whatever the
    // umask left for group and others.
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    // Keeps GSettings values in memory, away from the desktop settings of the person running the
    // tests.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (emulate.empty()) {
        unsetenv("TRELL_EMULATE");
    } else {
        setenv("TRELL_EMULATE", emulate.c_str(), 1);
    }
    // A test that wants its own module sets this variable after construction, since an earlier
    // value is dropped here.
    unsetenv("TRELL_DRIVER_MODULE");
}

TestEnvironment::~TestEnvironment() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

// The path has to be relative: joining an absolute one would discard the config home. An existing
// file is overwritten.
void TestEnvironment::WriteConfigFile(const std::string& relative, const std::string& text) const {
    const fs::path path = fs::path(m_config) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Gives an empty string when the file does not exist yet.
std::string TestEnvironment::ReadSettings() const {
    std::ifstream in(SettingsFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The child becomes Xvfb and reports its display number through a pipe; the constructor blocks
// until that line arrives or the pipe closes. Each failure leaves the display name empty.
XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        // The write end stays open across exec, as pipe sets no close-on-exec flag, and its number
        // is what -displayfd receives.
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec failed. _exit keeps the child from running the exit handlers and
        // flushing the stdio buffers it inherited from the test process.
        _exit(127);
    }
    // With this copy still open, read would never report end of file after a failed start and
    // would wait forever.
    close(fds[1]);
    char number[16] = {};
    ssize_t n = 0;
    // The number may come in pieces: "10" and then "1\n" makes got 2, and the search over 4
    // characters finds the newline, giving ":101". At most 15 bytes are read, so the zeroed array
    // stays terminated.
    for (size_t got = 0; got < sizeof number - 1; got += n) {
        n = read(fds[0], number + got, sizeof number - 1 - got);
        if (n <= 0 || memchr(number, '\n', got + n)) {
            break;
        }
    }
    close(fds[0]);
    if (number[0] >= '0' && number[0] <= '9') {
        m_display = ":" + std::string(number, strcspn(number, "\n"));
    }
}

XServer::~XServer() {
    // The check matters: after a failed fork the ID is -1, and kill with -1 signals every process
    // the user may signal. Waiting afterwards reaps the child.
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

// The static's initialiser does the work on the first call; later calls return that same result, a
// failure included.
bool EnsureApp() {
    static bool ready = [] {
        // The server outlives wx: it is ended after wx's own cleanup (registered below, so run
        // first at exit).
        static XServer* server = new XServer;
        // atexit takes a plain function pointer, so the lambda may capture nothing; it can name
        // server because that is static.
        std::atexit([] { delete server; });
        if (!server->Display().empty()) {
            setenv("DISPLAY", server->Display().c_str(), 1);
        }
        if (!getenv("DISPLAY")) {
            return false;
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
        // Has to precede wxEntryStart, which would otherwise create an application object itself.
        // wx owns the object and deletes it in wxEntryCleanup.
        wxApp::SetInstance(new HarnessApp);
        static int argc = 1;
        static char arg0[] = "zyl4w-tests";
        static char* argv[] = {arg0, nullptr};
        // These are the first two stages of wxEntry; the third, running the main loop, is left out
        // so that the test keeps control.
        if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
            return false;
        }
        wxSetAssertHandler(&FatalAssert);
        wxInitAllImageHandlers();
        // An event loop the handlers and the program's yield function see as active.
        g_loop = new wxEventLoop;
        wxEventLoopBase::SetActive(g_loop);
        // wx is taken down as a program's end would, so that what it made once is given back.
        std::atexit([] {
            // Destroy normally just queues a top-level window for deletion, so the pump below has
            // to run while the loop still exists.
            for (wxWindow* w : wxTopLevelWindows) {
                w->Destroy();
            }
            Pump(0);
            wxEventLoopBase::SetActive(nullptr);
            delete g_loop;
            g_loop = nullptr;
            wxEntryCleanup();
        });
        return true;
    }();
    return ready;
}

// The body runs at least once, so Pump(0) still makes one full pass, idle handling included.
void Pump(int ms) {
    const wxLongLong until = wxGetLocalTimeMillis() + ms;
    do {
        // Inside a modal dialog its own loop is the active one.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        // Dispatch blocks when nothing is waiting, so Pending is asked before each call.
        while (loop && loop->Pending()) {
            loop->Dispatch();
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    } while (wxGetLocalTimeMillis() < until);
}

// Unlike Pump it neither sleeps nor runs idle handling. It gives up after 10000 rounds even if
// events still wait.
void Drain() {
    for (int rounds = 0; rounds < 10000; ++rounds) {
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        const bool waiting = (loop && loop->Pending()) || wxTheApp->HasPendingEvents();
        if (!waiting) {
            return;
        }
        while (loop && loop->Pending()) {
            loop->Dispatch();
        }
        wxTheApp->ProcessPendingEvents();
    }
}

// A condition that already holds returns true without pumping. The bound is checked between pumps,
// so a handler that blocks can stretch the wait beyond it.
bool WaitFor(const std::function<bool()>& condition, int boundMs) {
    const wxLongLong until = wxGetLocalTimeMillis() + boundMs;
    while (!condition()) {
        if (wxGetLocalTimeMillis() > until) {
            return false;
        }
        Pump(5);
    }
    return true;
}

CMainFrame* StartProgram() {
    CMainFrame* frame = CZyl4wuiApp::CreateMainFrame();
    wxTheApp->SetTopWindow(frame);
    return frame;
}

bool WaitForStartUp(CMainFrame* frame) {
    // The first tick has run when the placeholder of the drive menu is gone.
    return WaitFor([frame] {
        wxMenuBar* bar = frame->GetMenuBar();
        return bar && !bar->FindItem(34044);
    });
}

void CloseProgram(CMainFrame*& frame) {
    if (!frame) {
        return;
    }
    // Kept for comparing addresses only; the frame may be deleted during the wait, so it must not
    // be dereferenced.
    wxWindow* const target = frame;
    frame->Close();
    WaitFor([target] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (w == target) {
                return false;
            }
        }
        return true;
    });
    frame = nullptr;
}

MenuState Menu(CMainFrame* frame, int id) {
    MenuState state;
    wxMenuBar* bar = frame->GetMenuBar();
    // Items are otherwise brought up to date when a menu opens, so without this the flags read
    // below could be stale.
    bar->UpdateMenus();
    wxMenuItem* item = bar->FindItem(id);
    if (!item) {
        return state;
    }
    state.found = true;
    state.enabled = item->IsEnabled();
    // Asking an uncheckable item raises a wx assertion, which would end the test.
    state.checked = item->IsCheckable() && item->IsChecked();
    state.text = item->GetItemLabel();
    state.help = item->GetHelp();
    return state;
}

// Returns once the handler has finished, and sends the command even if the menu item is disabled.
void Command(CMainFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

void Post(CMainFrame* frame, int id) {
    auto* event = new wxCommandEvent(wxEVT_MENU, id);
    event->SetEventObject(frame);
    // QueueEvent takes ownership of the event, so it has to come from the heap and is not deleted
    // here.
    frame->GetEventHandler()->QueueEvent(event);
}

void PostClick(CMainFrame* frame, int buttonId) {
    wxWindow* button = frame->FindWindow(buttonId);
    if (!button) {
        return;
    }
    auto* event = new wxCommandEvent(wxEVT_BUTTON, buttonId);
    event->SetEventObject(button);
    // Queued on the button itself; command events travel up through the parents, so the form's
    // handler gets it as from a real click.
    button->GetEventHandler()->QueueEvent(event);
}

namespace {

// Overriding Notify calls the function directly, without a timer event or an owner window.
class StepTimer : public wxTimer {
  public:
    explicit StepTimer(std::function<void()> tick) : m_tick(std::move(tick)) {}
    void Notify() override { m_tick(); }

  private:
    std::function<void()> m_tick;
};

}  // namespace

// The timer's function holds this, so the object has to stay at its address.
Steps::Steps() : m_timer(std::make_unique<StepTimer>([this] { Advance(); })) {}

Steps::~Steps() {
    m_timer->Stop();
}

Steps& Steps::Do(const std::string& what, std::function<void()> action) {
    // A step has either an action or a condition, and Advance tells the two kinds apart by which
    // one is set.
    m_steps.push_back({what, std::move(action), nullptr, 0});
    return *this;
}

Steps& Steps::Until(const std::string& what, std::function<bool()> condition, int boundMs) {
    m_steps.push_back({what, nullptr, std::move(condition), boundMs});
    return *this;
}

// Runs as many steps as are ready in one tick and stops at the first unmet condition, which the
// next tick tests again. With Do, Until, Do, the first tick may stop at index 1 and a later one
// finish both remaining steps.
void Steps::Advance() {
    // A step that yields (a command it runs, a box it opens) must not see the next one start.
    if (m_inStep || !m_failure.empty()) {
        return;
    }
    m_inStep = true;
    while (m_next < m_steps.size()) {
        // An action must not add steps: a growing vector could move the function while it runs.
        Step& step = m_steps[m_next];
        if (step.action) {
            step.action();
        } else if (!step.condition()) {
            if (wxGetLocalTimeMillis().GetValue() - m_stepStarted > step.boundMs) {
                m_failure = "waited in vain for: " + step.what;
            }
            break;
        }
        // Counted only after the action returns, so Run cannot see the end while the last action
        // is still busy.
        ++m_next;
        m_stepStarted = wxGetLocalTimeMillis().GetValue();
    }
    m_inStep = false;
}

bool Steps::Run() {
    m_next = 0;
    m_failure.clear();
    m_stepStarted = wxGetLocalTimeMillis().GetValue();
    m_timer->Start(5);
    long long bound = 0;
    for (const Step& s : m_steps) {
        bound += s.condition ? s.boundMs : 0;
    }
    // The overall limit is the sum of the conditions' bounds plus 30 seconds for the actions: two
    // conditions of 20000 ms give 70000 ms.
    const bool done = WaitFor([this] { return m_next == m_steps.size() || !m_failure.empty(); },
                              static_cast<int>(bound + 30000));
    m_timer->Stop();
    if (!done && m_failure.empty()) {
        m_failure = "the steps did not end";
    }
    return m_next == m_steps.size() && m_failure.empty();
}

bool FocusControl(CMainFrame* frame, int id) {
    wxWindow* control = frame->FindWindow(id);
    if (!control) {
        return false;
    }
    frame->Raise();
    wxUIActionSimulator sim;
    const wxRect inside = frame->GetScreenRect();
    // Aims at the middle of the frame's width, 8 pixels below its top: a frame at (100, 50) and
    // 600 wide gives (400, 58).
    sim.MouseMove(inside.GetPosition() + wxPoint(inside.width / 2, 8));
    control->SetFocus();
    // Activation and focus arrive as later events, so both are awaited.
    return WaitFor([&] { return frame->IsActive() && wxWindow::FindFocus() == control; });
}

wxRect ScreenRect(CMainFrame* frame, int id) {
    wxWindow* control = frame->FindWindow(id);
    return control ? control->GetScreenRect() : wxRect();
}

namespace {

// Waits until GTK has painted the widget's window twice more on its frame clock (what is asked
// now is drawn by the second), or the bound passes.
void WaitForPaint(GtkWidget* widget) {
    // A widget that is not realized has no frame clock and nothing to paint, so only the waiting
    // events are handled.
    GdkFrameClock* clock = widget ? gtk_widget_get_frame_clock(widget) : nullptr;
    if (!clock) {
        Drain();
        return;
    }
    int painted = 0;
    // Swapped connection passes the counter's address as first argument. The counter is on the
    // stack, so the handler has to be disconnected before returning.
    const gulong handler = g_signal_connect_swapped(
        clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
    gtk_widget_queue_draw(widget);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    WaitFor([&] { return painted >= 2; }, 3000);
    g_signal_handler_disconnect(clock, handler);
}

}  // namespace

std::string Screenshot(wxWindow* window, const std::string& name) {
    window->Refresh();
    window->Update();
    WaitForPaint(window->GetHandle());
    return ScreenshotRect(window->GetScreenRect(), name);
}

// Takes the pixels of the root window, so whatever covers the rectangle is in the picture too. The
// path comes back even when no picture could be taken.
std::string ScreenshotRect(const wxRect& rect, const std::string& name) {
    Drain();
    fs::create_directories(TRELL_SCREENSHOT_DIR);
    const std::string path = std::string(TRELL_SCREENSHOT_DIR) + "/" + name + ".png";
    // Read from the X server each time (a screen device context of the toolkit may hand back
    // what it read the first time).
    GdkWindow* root = gdk_get_default_root_window();
    if (GdkPixbuf* picture =
            gdk_pixbuf_get_from_window(root, rect.x, rect.y, rect.width, rect.height)) {
        gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
        g_object_unref(picture);
    }
    return path;
}

wxString ControlText(wxWindow* frame, int id) {
    wxWindow* w = frame->FindWindow(id);
    // The casts come first because the label of a text or choice control is not its content; on a
    // null window both yield null.
    if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
        return text->GetValue();
    }
    if (auto* choice = dynamic_cast<wxChoice*>(w)) {
        return choice->GetStringSelection();
    }
    return w ? w->GetLabel() : wxString("<no control>");
}

DialogAnswers::DialogAnswers() {
    Register();
}

DialogAnswers::~DialogAnswers() {
    Unregister();
}

void DialogAnswers::Answer(int id) {
    // An ID returned from the hook becomes ShowModal's result, and the dialog is never shown.
    m_answers.push_back([id](wxDialog*) { return id; });
}

void DialogAnswers::Act(Action action) {
    m_answers.push_back(std::move(action));
}

void DialogAnswers::ShowThen(std::function<void(wxDialog*, const wxRect&)> look, int answer) {
    m_answers.push_back([look = std::move(look), answer](wxDialog* dialog) {
        // Runs inside the dialog's own loop, once that has begun.
        wxTheApp->CallAfter([look, answer, dialog] {
            WaitFor([dialog] {
                GtkWidget* widget = dialog->GetHandle();
                return widget && gtk_widget_get_mapped(widget);
            });
            WaitForPaint(dialog->GetHandle());
            look(dialog, DialogScreenRect(dialog));
            CloseDialog(dialog, answer);
        });
        // Lets ShowModal go on; the queued call then finds the dialog running.
        return wxID_NONE;
    });
}

wxRect DialogScreenRect(wxDialog* dialog) {
    GtkWidget* widget = dialog->GetHandle();
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window) {
        return dialog->GetScreenRect();
    }
    GdkRectangle r;
    // The frame extents include the window manager's border and title bar, if there are any.
    gdk_window_get_frame_extents(window, &r);
    return wxRect(r.x, r.y, r.width, r.height);
}

void CloseDialog(wxDialog* dialog, int answer) {
    if (dynamic_cast<wxMessageDialog*>(dialog)) {
        // A native box runs GTK's own dialog loop: it ends on a response.
        int response = GTK_RESPONSE_CANCEL;
        // Other answers, wxID_CANCEL among them, are sent as Cancel.
        switch (answer) {
            case wxID_OK:
                response = GTK_RESPONSE_OK;
                break;
            case wxID_YES:
                response = GTK_RESPONSE_YES;
                break;
            case wxID_NO:
                response = GTK_RESPONSE_NO;
                break;
            default:
                break;
        }
        gtk_dialog_response(GTK_DIALOG(dialog->GetHandle()), response);
        return;
    }
    dialog->EndModal(answer);
}

int DialogAnswers::Enter(wxDialog* dialog) {
    Seen s;
    s.kind = dialog->GetClassInfo()->GetClassName();
    s.title = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        s.title = box->GetCaption();
        s.message = box->GetMessage();
        s.style = box->GetMessageDialogStyle();
    }
    // Recorded before the answer runs, so an action already finds its own dialog in the list.
    seen.push_back(s);
    if (m_answers.empty()) {
        // Other dialogs then open for real, and something else, such as a step, has to close them.
        return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_CANCEL : wxID_NONE;
    }
    // Taken off the queue before the call, so a dialog opened by the action gets the following
    // answer.
    Action next = std::move(m_answers.front());
    m_answers.pop_front();
    return next(dialog);
}

void DialogAnswers::Exit(wxDialog*) {}

}  // namespace gui
