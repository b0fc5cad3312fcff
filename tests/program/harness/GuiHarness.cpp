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

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "program/App.h"
#include "program/MainFrame.h"
#include "program/MainView.h"

#ifndef TRELL_SCREENSHOT_DIR
#define TRELL_SCREENSHOT_DIR "screenshots"
#endif

extern "C" const char* __lsan_default_suppressions() {
    return gui::LeakSuppressions();
}

namespace gui {

namespace fs = std::filesystem;

namespace {

class HarnessApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

wxEventLoop* g_loop = nullptr;

// A failed wx assertion would open a dialog and wait for a person: the test ends there instead.
void FatalAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                 const wxString& msg) {
    fprintf(stderr, "wx assertion failed: %s:%d %s: %s %s\n", file.utf8_str().data(), line,
            func.utf8_str().data(), cond.utf8_str().data(), msg.utf8_str().data());
    abort();
}

}  // namespace

const char* LeakSuppressions() {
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

TestEnvironment::TestEnvironment(const std::string& emulate) {
    char name[] = "/tmp/zyl4w-test-XXXXXX";
    m_root = mkdtemp(name) ? name : "/tmp";
    m_config = m_root + "/config";
    m_runtime = m_root + "/runtime";
    fs::create_directories(m_config);
    fs::create_directories(m_runtime);
    fs::permissions(m_runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    if (emulate.empty()) {
        unsetenv("TRELL_EMULATE");
    } else {
        setenv("TRELL_EMULATE", emulate.c_str(), 1);
    }
    unsetenv("TRELL_DRIVER_MODULE");
}

TestEnvironment::~TestEnvironment() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

void TestEnvironment::WriteConfigFile(const std::string& relative, const std::string& text) const {
    const fs::path path = fs::path(m_config) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string TestEnvironment::ReadSettings() const {
    std::ifstream in(SettingsFile());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    ssize_t n = 0;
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
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool EnsureApp() {
    static bool ready = [] {
        // The server outlives wx: it is ended after wx's own cleanup (registered below, so run
        // first at exit).
        static XServer* server = new XServer;
        std::atexit([] { delete server; });
        if (!server->Display().empty()) {
            setenv("DISPLAY", server->Display().c_str(), 1);
        }
        if (!getenv("DISPLAY")) {
            return false;
        }
        setenv("GSETTINGS_BACKEND", "memory", 1);
        wxApp::SetInstance(new HarnessApp);
        static int argc = 1;
        static char arg0[] = "zyl4w-tests";
        static char* argv[] = {arg0, nullptr};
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

void Pump(int ms) {
    const wxLongLong until = wxGetLocalTimeMillis() + ms;
    do {
        // Inside a modal dialog its own loop is the active one.
        wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        while (loop && loop->Pending()) {
            loop->Dispatch();
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    } while (wxGetLocalTimeMillis() < until);
}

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
    bar->UpdateMenus();
    wxMenuItem* item = bar->FindItem(id);
    if (!item) {
        return state;
    }
    state.found = true;
    state.enabled = item->IsEnabled();
    state.checked = item->IsCheckable() && item->IsChecked();
    state.text = item->GetItemLabel();
    state.help = item->GetHelp();
    return state;
}

void Command(CMainFrame* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

std::string Screenshot(wxWindow* window, const std::string& name) {
    // GTK paints on its frame clock: give the window time to be drawn before reading the screen.
    window->Refresh();
    window->Update();
    Pump(400);
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.GetSize());
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    fs::create_directories(TRELL_SCREENSHOT_DIR);
    const std::string path = std::string(TRELL_SCREENSHOT_DIR) + "/" + name + ".png";
    bitmap.SaveFile(path, wxBITMAP_TYPE_PNG);
    return path;
}

wxString ControlText(wxWindow* frame, int id) {
    wxWindow* w = frame->FindWindow(id);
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
    m_answers.push_back([id](wxDialog*) { return id; });
}

void DialogAnswers::Act(Action action) {
    m_answers.push_back(std::move(action));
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
    seen.push_back(s);
    if (m_answers.empty()) {
        return dynamic_cast<wxMessageDialog*>(dialog) ? wxID_CANCEL : wxID_NONE;
    }
    Action next = std::move(m_answers.front());
    m_answers.pop_front();
    return next(dialog);
}

void DialogAnswers::Exit(wxDialog*) {}

}  // namespace gui
