// The operation bracket, the enabling of the form's controls around an operation, and Stop and
// Pause.
#include <wx/bmpbuttn.h>
#include <wx/menu.h>

#include "engine/drives/CDRom.h"
#include "program/Bitmaps.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"

using namespace res;

void CMainView::BeginOperation(uint32_t bits) {
    m_stateFlags |= bits;
    EnableControls(false, (bits & StatePreview) != 0);
    EnablePauseStop(true);
    m_frame->BeginBusy();
}

void CMainView::EndOperation(uint32_t bits) {
    const bool enable =
        !(m_discStatus & ZYL_STATUS_CHECK_CONDITION) && !(m_stateFlags & StateNoAudio);
    m_stateFlags &= ~bits;
    EnableControls(enable, false);
    EnablePauseStop(false);
    m_frame->EndBusy();
}

void CMainView::EnableControls(bool enable, bool keepSelectionControls) {
    for (int id :
         {IDC_PREV, IDC_COPY, IDC_VIEW, IDC_SAVE, IDC_ADDLST, IDC_STARTSPIN, IDC_STOPSPIN}) {
        if (wxWindow* w = FindWindow(id)) {
            w->Enable(enable);
        }
    }
    // Playing needs no disc, only that nothing runs.
    const bool idle = (m_stateFlags & StateOperationMask) == 0;
    for (int id : {IDC_PLAY, IDC_PLAYF}) {
        if (wxWindow* w = FindWindow(id)) {
            w->Enable(idle);
        }
    }
    if (wxMenuBar* bar = m_frame->GetMenuBar()) {
        bar->Enable(ID_EDITTITLES, enable);
    }
    if (!keepSelectionControls) {
        for (int id : {IDC_DISCMAP, IDC_WAVEVIEW, IDC_STARTTIME, IDC_STOPTIME, IDC_LENGTH,
                       IDC_STARTTRACK, IDC_STOPTRACK}) {
            if (wxWindow* w = FindWindow(id)) {
                w->Enable(enable);
            }
        }
    }
    if (!enable) {
        SetFocus();
    }
}

void CMainView::EnablePauseStop(bool enable) {
    if (m_pause) {
        m_pause->Enable(enable);
    }
    if (m_stop) {
        m_stop->Enable(enable);
    }
    if (!enable) {
        SetFocus();
    }
}

void CMainView::StopOperation() {
    if (m_engine && (m_stateFlags & StateEngineOperation)) {
        m_engine->Stop();
    }
    if (m_currentDrive && (m_stateFlags & StatePreview)) {
        m_currentDrive->Stop();
        EndOperation(StatePreview);
    }
}

void CMainView::OnStop(wxCommandEvent&) {
    StopOperation();
}

void CMainView::OnPause(wxCommandEvent&) {
    // Pausing and resuming the running operation come with the transport commands.
}

void CMainView::OnLaterCommand(wxCommandEvent&) {
    // A command whose behaviour is not built yet; its menu item is greyed by the rules of the
    // command states, and a click on its button does nothing.
}
