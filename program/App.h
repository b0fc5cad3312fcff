// The application: one running copy per user and display, the splash, the frame and its form.
#pragma once

#include <memory>

#include <wx/app.h>

class CInstanceLink;
class CMainFrame;

class CZyl4wuiApp : public wxApp {
  public:
    CZyl4wuiApp();
    ~CZyl4wuiApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // Creates the frame and the form and shows them (what a start does after the splash).
    static CMainFrame* CreateMainFrame();
    // What a second start asks of this one: the main window to the front once it is complete;
    // before that (the splash, a start-up box) the window that is up, never a half-built frame.
    static void RaiseForSecondStart();
    // The frame once its form is complete, else null.
    static CMainFrame* ReadyFrame();

  private:
    std::unique_ptr<CInstanceLink> m_instance;
    int m_secondCopyStatus = -1;  // the exit status of a start that found another copy running
};

wxDECLARE_APP(CZyl4wuiApp);
