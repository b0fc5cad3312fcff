// Which handler each menu command, accelerator and button of the form reaches. Menu commands and
// their updates arrive at the frame, which hands them to the form's handlers here.
#include <wx/button.h>
#include <wx/menu.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/dialogs/AboutDialog.h"

using namespace res;

namespace {

// Commands whose behaviour comes with the transport, list, file, clipboard and title commands.
constexpr int kLaterCommands[] = {
    ID_EJECT,      ID_PREVIEW,  ID_VIEWDATA,  ID_COPYCLIP, ID_PLAYCLIP,
    ID_SAVEFILE,   ID_PLAYFILE, ID_ADDLIST,   ID_EDITITEM, ID_DELETEITEM,
    ID_SAVELISTED, ID_SETSTART, ID_SETSTOP,   ID_ZOOM,     ID_EDITTITLES,
    ID_NEWLIST,    ID_OPENLIST, ID_CLOSELIST, ID_SAVELIST, ID_SAVELISTAS,
};
constexpr int kLaterButtons[] = {IDC_PREV, IDC_VIEW,  IDC_COPY,   IDC_PLAY,
                                 IDC_SAVE, IDC_PLAYF, IDC_ADDLST, IDC_QTSTOP};
constexpr int kOptionCommands[] = {ID_STEREO, ID_MIX,      ID_LEFT,      ID_RIGHT,    ID_RATE44,
                                   ID_RATE22, ID_RATE11,   ID_SIZE8,     ID_SIZE16,   ID_AMPLIFYOPT,
                                   ID_TRIM,   ID_ABSOLUTE, ID_REMAINING, ID_AUTOVIEW, ID_OVERLAP};
constexpr int kEditCommands[] = {ID_EDIT_CLEAR, ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE,
                                 ID_EDIT_UNDO};
constexpr int kHelpCommands[] = {ID_HELP_INDEX, ID_HELP_USING, ID_CONTEXT_HELP,
                                 ID_HELP,       ID_NEXT_PANE,  ID_PREV_PANE};

}  // namespace

void CMainView::BindCommands() {
    wxFrame* f = m_frame;
    f->Bind(wxEVT_MENU, &CMainView::OnExit, this, ID_APP_EXIT);
    f->Bind(wxEVT_MENU, &CMainView::OnAbout, this, ID_APP_ABOUT);
    for (int id : {ID_STEREO, ID_MIX, ID_LEFT, ID_RIGHT}) {
        f->Bind(wxEVT_MENU, &CMainView::OnMixType, this, id);
    }
    for (int id : {ID_RATE44, ID_RATE22, ID_RATE11}) {
        f->Bind(wxEVT_MENU, &CMainView::OnSampleRate, this, id);
    }
    for (int id : {ID_SIZE8, ID_SIZE16}) {
        f->Bind(wxEVT_MENU, &CMainView::OnSampleSize, this, id);
    }
    f->Bind(wxEVT_MENU, &CMainView::OnAmplify, this, ID_AMPLIFYOPT);
    f->Bind(wxEVT_MENU, &CMainView::OnTrim, this, ID_TRIM);
    for (int id : {ID_ABSOLUTE, ID_REMAINING, ID_AUTOVIEW, ID_OVERLAP}) {
        f->Bind(wxEVT_MENU, &CMainView::OnToggleFlag, this, id);
    }
    for (int id : kOptionCommands) {
        f->Bind(wxEVT_UPDATE_UI, &CMainView::OnUpdateOptions, this, id);
    }
    f->Bind(wxEVT_MENU, &CMainView::OnDeviceCommand, this, ID_DEVICE_FIRST, ID_DEVICE_LAST);
    f->Bind(wxEVT_UPDATE_UI, &CMainView::OnUpdateDevice, this, ID_DEVICE_FIRST, ID_DEVICE_LAST);
    for (int id : kEditCommands) {
        f->Bind(wxEVT_MENU, &CMainView::OnEditCommand, this, id);
        f->Bind(wxEVT_UPDATE_UI, &CMainView::OnUpdateEdit, this, id);
    }
    for (int id : kHelpCommands) {
        f->Bind(wxEVT_MENU, &CMainView::OnHelp, this, id);
    }
    for (int id : kLaterCommands) {
        f->Bind(wxEVT_MENU, &CMainView::OnLaterCommand, this, id);
        f->Bind(wxEVT_UPDATE_UI, &CMainView::OnUpdateCommand, this, id);
    }
    // Esc reaches STOP as a menu command, the button as a button event.
    f->Bind(wxEVT_MENU, &CMainView::OnStop, this, IDC_STOP);
    Bind(wxEVT_BUTTON, &CMainView::OnStop, this, IDC_STOP);
    Bind(wxEVT_BUTTON, &CMainView::OnPause, this, IDC_PAUSE);
    for (int id : kLaterButtons) {
        Bind(wxEVT_BUTTON, &CMainView::OnLaterCommand, this, id);
    }
    Bind(wxEVT_TIMER, &CMainView::OnTimer, this, TIMER_FORM);
}

void CMainView::OnAbout(wxCommandEvent&) {
    CAboutDialog about(m_frame, m_interface, false);
    about.ShowModal();
}

void CMainView::OnHelp(wxCommandEvent&) {
    // There is no help file; the help commands stay harmless.
}
