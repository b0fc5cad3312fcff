#include "program/MainFrame.h"

#include <algorithm>

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "program/Bitmaps.h"
#include "program/MainView.h"
#include "program/Menus.h"
#include "program/Resource.h"
#include "program/StringTable.h"

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, LoadString(strings::IDS_APP_TITLE), wxDefaultPosition,
              wxDefaultSize,
              // A fixed size: no sizing border, no maximise box.
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      m_busyTimer(this, res::TIMER_BUSY) {
    SetName("zyl4w");
    SetIcons(ProgramIcons());
    SetMenuBar(BuildMenuBar());
    SetAcceleratorTable(BuildAccelerators());

    wxStatusBar* status =
        CreateStatusBar(2, wxSTB_SHOW_TIPS | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE);
    // The indicator pane is as wide as its text "Ready"; the message pane takes the rest.
    const int indicator = status->GetTextExtent(LoadString(strings::IDS_INDICATOR_READY)).x + 16;
    const int widths[2] = {-1, indicator};
    status->SetStatusWidths(2, widths);
    ShowIdleMessage();

    for (int i = 0; i < 4; ++i) {
        m_cursors[i] = BusyCursor(i);
    }
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnBusyTimer, this, res::TIMER_BUSY);
    Bind(wxEVT_MENU_CLOSE, &CMainFrame::OnMenuClose, this);
}

CMainFrame::~CMainFrame() {
    if (m_busy) {
        wxEndBusyCursor();
    }
}

void CMainFrame::CreateView() {
    m_view = new CMainView(this);
    m_view->InitialUpdate();
    // The frame is the size of the form: the form is laid out in dialog units of the GUI font.
    SetClientSize(m_view->GetSize());
    m_view->SetPosition(wxPoint(0, 0));
    SetTitle("Trell Version 1.11");
}

void CMainFrame::ShowIdleMessage() {
    SetStatusText(LoadString(strings::IDS_IDLE_MESSAGE), 0);
}

void CMainFrame::ShowProgress(double fraction, const wxString& text) {
    wxStatusBar* status = GetStatusBar();
    if (!status) {
        return;
    }
    if (!m_progress) {
        m_progress = new wxGauge(status, wxID_ANY, 1000, wxDefaultPosition, wxDefaultSize,
                                 wxGA_HORIZONTAL | wxGA_SMOOTH);
        m_progress->SetName("Progress");
    }
    // The right half of the message pane, inside its border.
    wxRect field;
    status->GetFieldRect(0, field);
    const wxRect at(field.x + field.width / 2, field.y + 2, field.width / 2 - 4, field.height - 4);
    if (m_progress->GetRect() != at) {
        m_progress->SetSize(at);
    }
    const int value = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000 + 0.5);
    if (m_progress->GetValue() != value) {
        m_progress->SetValue(value);
    }
    m_progress->Show();
    if (text != m_progressText || status->GetStatusText(0) != text) {
        m_progressText = text;
        SetStatusText(text, 0);
    }
}

void CMainFrame::HideProgress() {
    if (m_progress && m_progress->IsShown()) {
        m_progress->Hide();
        m_progressText.clear();
        ShowIdleMessage();
    }
}

void CMainFrame::OnMenuClose(wxMenuEvent& event) {
    // A highlighted item's prompt gives way to the idle text again.
    ShowIdleMessage();
    event.Skip();
}

void CMainFrame::BringToFront() {
    if (IsIconized()) {
        Iconize(false);
    }
    Show();
    Raise();
    // A dialog open over the frame comes up with it.
    for (wxWindow* child : GetChildren()) {
        if (child->IsTopLevel() && child->IsShown()) {
            child->Raise();
        }
    }
}

void CMainFrame::BeginBusy() {
    if (!m_busy) {
        m_busy = true;
        wxBeginBusyCursor(&m_cursors[m_cursorFrame]);
    }
    m_busyTimer.Start(250);
}

void CMainFrame::EndBusy() {
    m_busyTimer.Stop();
    if (m_busy) {
        m_busy = false;
        wxEndBusyCursor();
    }
}

void CMainFrame::OnBusyTimer(wxTimerEvent&) {
    if (!m_busy) {
        return;
    }
    m_cursorFrame = (m_cursorFrame + 1) % 4;
    // The busy cursor of wx covers every window of the program; the next frame replaces it.
    wxEndBusyCursor();
    wxBeginBusyCursor(&m_cursors[m_cursorFrame]);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // Closing the window is the Exit command: the form stops a running operation first and
    // exits once it has ended.
    if (m_view && event.CanVeto()) {
        event.Veto();
        wxCommandEvent exitCommand(wxEVT_MENU, res::ID_APP_EXIT);
        exitCommand.SetEventObject(this);
        ProcessWindowEvent(exitCommand);
        return;
    }
    if (m_view) {
        m_view->Shutdown();
    }
    Destroy();
}
