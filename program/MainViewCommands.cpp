// Which handler each menu command, accelerator and button of the form reaches. Menu commands and
// their updates arrive at the frame, which hands them to the form's handlers here.
#include <algorithm>
#include <iterator>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/dialogs/AboutDialog.h"

using namespace res;

namespace {

// Commands and buttons whose behaviour comes with later work: the clipboard, saving, playing
// files and movies, the range list and its files, the titles. They stay greyed, never enabled
// and dead; a command leaves this list when its handler lands.
constexpr int kNotBuiltYet[] = {
    ID_COPYCLIP,  ID_PLAYCLIP,   ID_SAVEFILE,   ID_PLAYFILE,   ID_ADDLIST,
    ID_EDITITEM,  ID_DELETEITEM, ID_SAVELISTED, ID_NEWLIST,    ID_OPENLIST,
    ID_CLOSELIST, ID_SAVELIST,   ID_SAVELISTAS, ID_EDITTITLES, IDC_COPY,
    IDC_PLAY,     IDC_SAVE,      IDC_PLAYF,     IDC_ADDLST,    IDC_QTSTOP,
};
// The commands greyed by the rules of the command states (OnUpdateCommand).
constexpr int kRuledCommands[] = {
    ID_EJECT,    ID_PREVIEW,    ID_VIEWDATA,   ID_COPYCLIP,   ID_PLAYCLIP,   ID_SAVEFILE,
    ID_PLAYFILE, ID_ADDLIST,    ID_EDITITEM,   ID_DELETEITEM, ID_SAVELISTED, ID_SETSTART,
    ID_SETSTOP,  ID_ZOOM,       ID_EDITTITLES, ID_NEWLIST,    ID_OPENLIST,   ID_CLOSELIST,
    ID_SAVELIST, ID_SAVELISTAS, ID_HELP_INDEX, ID_HELP_USING,
};
constexpr int kOptionCommands[] = {ID_STEREO, ID_MIX,      ID_LEFT,      ID_RIGHT,    ID_RATE44,
                                   ID_RATE22, ID_RATE11,   ID_SIZE8,     ID_SIZE16,   ID_AMPLIFYOPT,
                                   ID_TRIM,   ID_ABSOLUTE, ID_REMAINING, ID_AUTOVIEW, ID_OVERLAP};
constexpr int kEditCommands[] = {ID_EDIT_CLEAR, ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE,
                                 ID_EDIT_UNDO};
// Keys of the accelerator table with nothing behind them: there is no help file and no panes.
constexpr int kHelpCommands[] = {ID_HELP, ID_CONTEXT_HELP, ID_NEXT_PANE, ID_PREV_PANE};

}  // namespace

bool CMainView::CommandBuilt(int id) {
    return std::find(std::begin(kNotBuiltYet), std::end(kNotBuiltYet), id) ==
           std::end(kNotBuiltYet);
}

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
    for (int id : kRuledCommands) {
        f->Bind(wxEVT_UPDATE_UI, &CMainView::OnUpdateCommand, this, id);
    }

    // The transport: the menu commands and the buttons of the form reach the same handlers.
    f->Bind(wxEVT_MENU, &CMainView::OnPreviewCommand, this, ID_PREVIEW);
    Bind(wxEVT_BUTTON, &CMainView::OnPreviewCommand, this, IDC_PREV);
    f->Bind(wxEVT_MENU, &CMainView::OnViewCommand, this, ID_VIEWDATA);
    Bind(wxEVT_BUTTON, &CMainView::OnViewCommand, this, IDC_VIEW);
    f->Bind(wxEVT_MENU, &CMainView::OnEject, this, ID_EJECT);
    f->Bind(wxEVT_MENU, &CMainView::OnSetStart, this, ID_SETSTART);
    f->Bind(wxEVT_MENU, &CMainView::OnSetStop, this, ID_SETSTOP);
    f->Bind(wxEVT_MENU, &CMainView::OnZoom, this, ID_ZOOM);
    // Esc reaches STOP as a menu command, the button as a button event.
    f->Bind(wxEVT_MENU, &CMainView::OnStop, this, IDC_STOP);
    Bind(wxEVT_BUTTON, &CMainView::OnStop, this, IDC_STOP);
    Bind(wxEVT_BUTTON, &CMainView::OnPause, this, IDC_PAUSE);
    Bind(wxEVT_SLIDER, &CMainView::OnVolume, this, IDC_VOLUME);

    // The selection's controls.
    for (wxTextCtrl* edit : {m_startEdit, m_stopEdit, m_lengthEdit}) {
        edit->Bind(wxEVT_SET_FOCUS, &CMainView::OnTimeEditFocus, this);
        edit->Bind(wxEVT_KILL_FOCUS, &CMainView::OnTimeEditFocus, this);
        edit->Bind(wxEVT_KEY_DOWN, &CMainView::OnTimeEditKey, this);
        edit->Bind(wxEVT_TEXT_ENTER, &CMainView::OnTimeEditEnter, this);
    }
    for (int id : {IDC_STARTTRACK, IDC_STOPTRACK}) {
        Bind(wxEVT_CHOICE, &CMainView::OnTrackChosen, this, id);
    }
    for (int id : {IDC_STARTSPIN, IDC_STOPSPIN}) {
        Bind(wxEVT_SCROLL_LINEUP, &CMainView::OnSpin, this, id);
        Bind(wxEVT_SCROLL_LINEDOWN, &CMainView::OnSpin, this, id);
        Bind(wxEVT_SCROLL_CHANGED, &CMainView::OnSpin, this, id);
    }
    Bind(wxEVT_TIMER, &CMainView::OnTimer, this, TIMER_FORM);
}

void CMainView::OnAbout(wxCommandEvent&) {
    ModalBox box(*this);
    CAboutDialog about(m_frame, m_interface, false);
    about.ShowModal();
}

void CMainView::OnHelp(wxCommandEvent&) {
    // There is no help file; the help commands stay harmless.
}
