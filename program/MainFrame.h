// The main frame: a fixed-size window holding the form, with the menu bar, the accelerators, a
// status bar of two panes (messages and a "Ready"-sized indicator) and the animated busy cursor
// shown while an operation runs.
#pragma once

#include <wx/cursor.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/timer.h>

class CMainView;

class CMainFrame : public wxFrame {
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the form and runs its initialisation.
    void CreateView();
    CMainView* View() const { return m_view; }

    // The animated cursor while an operation runs (a 250 ms timer steps through four frames).
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return m_busy; }
    int CursorFrame() const { return m_cursorFrame; }

    // The idle text of the message pane.
    void ShowIdleMessage();
    // A long operation's progress: a gauge at the right of the message pane (fraction 0 to 1)
    // and the text (the time left) in the pane; Hide gives the pane its idle text back.
    void ShowProgress(double fraction, const wxString& text);
    void HideProgress();
    // The gauge, while it shows; null otherwise.
    wxGauge* Progress() const { return m_progress && m_progress->IsShown() ? m_progress : nullptr; }
    // Brings the window to the front (a second start of the program asks for this).
    void BringToFront();

  private:
    void OnClose(wxCloseEvent& event);
    void OnBusyTimer(wxTimerEvent& event);
    void OnMenuClose(wxMenuEvent& event);

    CMainView* m_view = nullptr;
    bool m_busy = false;
    int m_cursorFrame = 0;
    wxCursor m_cursors[4];
    wxTimer m_busyTimer;
    wxGauge* m_progress = nullptr;
    wxString m_progressText;
};
