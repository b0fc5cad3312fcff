#include "program/App.h"

#include <cstring>

#include <wx/socket.h>
#include <wx/weakref.h>

#include "program/MainFrame.h"
#include "program/dialogs/AboutDialog.h"
#include "program/platform/InstanceLink.h"

namespace {

// The frame whose form has been made completely; it is shown by then.
wxWeakRef<CMainFrame> g_readyFrame;

}  // namespace

CZyl4wuiApp::CZyl4wuiApp() = default;
CZyl4wuiApp::~CZyl4wuiApp() = default;

CMainFrame* CZyl4wuiApp::CreateMainFrame() {
    auto* frame = new CMainFrame;
    frame->CreateView();
    frame->Show();
    g_readyFrame = frame;
    return frame;
}

CMainFrame* CZyl4wuiApp::ReadyFrame() {
    return g_readyFrame.get();
}

void CZyl4wuiApp::RaiseForSecondStart() {
    if (CMainFrame* frame = ReadyFrame()) {
        frame->BringToFront();
        return;
    }
    // Still starting: the splash or a start-up box is what the user waits on.
    for (wxWindow* w : wxTopLevelWindows) {
        if (w->IsShown() && !dynamic_cast<CMainFrame*>(w)) {
            w->Raise();
        }
    }
}

bool CZyl4wuiApp::OnInit() {
    bool splash = true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == "--no-splash") {
            splash = false;
        }
    }
    SetAppName("zyl4w");
    SetAppDisplayName("Trell");
    wxSocketBase::Initialize();

    m_instance = std::make_unique<CInstanceLink>();
    if (!m_instance->Claim(&CZyl4wuiApp::RaiseForSecondStart)) {
        // Another copy runs: it comes to the front, and this one ends without a window (status
        // 0 when the first was reached, 1 when it did not answer).
        m_secondCopyStatus = CInstanceLink::AskFirstToRaise() ? 0 : 1;
        m_instance.reset();
        return true;
    }

    if (splash) {
        // The splash is the only window while it shows: its closing must not end the program.
        SetExitOnFrameDelete(false);
        {
            CAboutDialog about(nullptr, nullptr, true);
            about.ShowModal();
        }
        SetExitOnFrameDelete(true);
    }
    SetTopWindow(CreateMainFrame());
    return true;
}

int CZyl4wuiApp::OnRun() {
    return m_secondCopyStatus >= 0 ? m_secondCopyStatus : wxApp::OnRun();
}

int CZyl4wuiApp::OnExit() {
    m_instance.reset();
    return wxApp::OnExit();
}
