// The operation bracket and the enabling of the form's controls around an operation, and the
// transport commands: Preview (the drive plays the selection while the form waits, yielding),
// View (the engine reads the selection's waveform), Stop, Pause and Resume, Eject, Set Start and
// Set Stop, Zoom and the volume slider.
#include <algorithm>

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include "engine/drives/CDRom.h"
#include "engine/session/SessionChecks.h"
#include "program/Bitmaps.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"
#include "program/controls/Accessible.h"
#include "program/controls/DiscMap.h"
#include "program/controls/SpinButton.h"
#include "program/controls/VolumeSlider.h"
#include "program/controls/WaveView.h"

using namespace res;
using Clock = std::chrono::steady_clock;

namespace {

// The preview asks the drive where it plays at most this often, so that the bus is not flooded.
constexpr auto kPositionQueryPeriod = std::chrono::milliseconds(100);

}  // namespace

// ---- the operation bracket

void CMainView::BeginOperation(uint32_t bits) {
    if (!(m_stateFlags & StateOperationMask)) {
        wxWindow* focus = FindFocus();
        m_focusBeforeOperation = focus && focus != this && IsDescendant(focus) ? focus : nullptr;
        m_operationClock = Clock::now();
        m_stopRequested = false;
    }
    m_stateFlags |= bits;
    // During a preview the track lists, time edits and displays stay usable.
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
    if (m_stateFlags & StateOperationMask) {
        return;
    }
    m_frame->HideProgress();
    // The keyboard goes back where it was when the operation began.
    if (m_focusBeforeOperation && m_focusBeforeOperation->IsEnabled() &&
        m_focusBeforeOperation->IsShownOnScreen()) {
        m_focusBeforeOperation->SetFocus();
    }
    m_focusBeforeOperation = nullptr;
    if (m_ejectPending) {
        // An Eject asked for while the engine read waited for the read to end.
        m_ejectPending = false;
        CallAfter([this] {
            wxCommandEvent eject(wxEVT_MENU, ID_EJECT);
            OnEject(eject);
        });
    }
}

void CMainView::EnableControls(bool enable, bool keepSelectionControls) {
    const bool idle = (m_stateFlags & StateOperationMask) == 0;
    struct Rule {
        int id;
        bool on;
    };
    // Playing needs no disc, only that nothing runs.
    const Rule rules[] = {
        {IDC_PREV, enable},     {IDC_COPY, enable},   {IDC_VIEW, enable},
        {IDC_SAVE, enable},     {IDC_ADDLST, enable}, {IDC_STARTSPIN, enable},
        {IDC_STOPSPIN, enable}, {IDC_PLAY, idle},     {IDC_PLAYF, idle},
    };
    for (const Rule& r : rules) {
        if (wxWindow* w = FindWindow(r.id)) {
            w->Enable(r.on && CommandBuilt(r.id));
        }
    }
    if (wxMenuBar* bar = m_frame->GetMenuBar()) {
        bar->Enable(ID_EDITTITLES, enable && CommandBuilt(ID_EDITTITLES));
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
        TakeFocusFromDisabled();
    } else if (!keepSelectionControls && idle && m_focusToStartTrack) {
        // A disc is there to work on: the keyboard starts at the start-track list.
        m_focusToStartTrack = false;
        m_startTrack->SetFocus();
    }
}

void CMainView::TakeFocusFromDisabled() {
    // The form takes the keyboard from a control that no longer takes it; when the controls
    // come back, it goes to the start-track list.
    wxWindow* focus = FindFocus();
    if (focus && focus != this && IsDescendant(focus) && !focus->IsEnabled()) {
        SetFocusIgnoringChildren();
        m_focusToStartTrack = true;
    }
}

void CMainView::EnablePauseStop(bool enable) {
    m_pause->Enable(enable);
    m_stop->Enable(enable);
    if (!enable) {
        TakeFocusFromDisabled();
    }
}

// ---- Preview

void CMainView::Preview(bool) {
    // The disc map asks for the selection to be played, without force.
    Preview(nullptr, nullptr, false);
}

bool CMainView::CheckRange(const CCDTime& start, const CCDTime& end, const wxString& what) {
    const RangeCheck check = ZylCheckRange(m_toc, start, end);
    if (!check) {
        return true;
    }
    ModalBox box(*this);
    wxMessageDialog message(
        m_frame, "Cannot " + what + " this selection: " + wxString::FromUTF8(check.reason),
        LoadString(strings::IDS_APP_TITLE), wxOK | wxICON_EXCLAMATION);
    message.ShowModal();
    return false;
}

void CMainView::WaitForEvents(Clock::time_point deadline) {
    // One event at most, as the yield function dispatches; with none waiting, the thread sleeps
    // until one comes or the deadline passes instead of spinning.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if ((loop && loop->Pending()) || !loop || (wxTheApp && wxTheApp->HasPendingEvents())) {
        YieldCallback();
        return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    loop->DispatchTimeout(static_cast<unsigned long>(std::max<long long>(left.count(), 1)));
}

void CMainView::Preview(const CCDTime* from, const CCDTime* to, bool force) {
    if (!force && (m_stateFlags & StatePreview)) {
        return;
    }
    if (!m_currentDrive || !m_toc.TocValid() || (m_stateFlags & StateNoAudio)) {
        return;
    }
    CCDTime start = from ? *from : m_startTime;
    const CCDTime end = to ? *to : m_stopTime;
    // An audition that would start before the first audio track starts at it.
    const CCDTime first = *m_toc.TrackTime(m_toc.FirstAudioTrack());
    if (start < first) {
        start = first;
    }
    StopOperation();
    if (start >= end) {
        return;
    }
    if (!CheckRange(start, end, "preview")) {
        return;
    }
    // The drive plays at the slider's volume; its own volume comes back when the preview ends.
    // (While an earlier restore is still owed, the volume kept then is the one to restore.)
    if (!m_volumeToRestore && !m_currentDrive->GetCDVolume(m_savedCDVolume)) {
        m_volumeToRestore = true;
    }
    m_currentDrive->SetCDVolume(static_cast<uint16_t>(m_settings.volume * 257));
    BeginOperation(StatePreview);
    m_operationStart = start;
    if (CZylErr result = m_currentDrive->PlayAudio(start, end)) {
        ReportError(result, 0);
        StopOperation();  // the next poll finds the drive silent and ends the preview
        return;
    }
    m_playEnd = end;

    // The handlers run from here (STOP, PAUSE, the slider, the selection, the timer) may end the
    // preview or move its end: both are read afresh on every pass.
    Clock::time_point nextQuery = Clock::now() + kPositionQueryPeriod;
    while ((m_stateFlags & StatePreview) && !m_shutDown) {
        WaitForEvents(nextQuery);
        if (Clock::now() < nextQuery) {
            continue;
        }
        nextQuery = Clock::now() + kPositionQueryPeriod;
        CCDTime position;
        if (m_currentDrive && (m_stateFlags & StatePreview) &&
            !m_currentDrive->GetPlaybackTime(position) && position > m_playEnd) {
            StopOperation();
            break;
        }
    }
}

void CMainView::EndPreview() {
    if (!(m_stateFlags & StatePreview)) {
        return;
    }
    if (m_stateFlags & StatePaused) {
        SetPauseBitmaps(false);
        m_stateFlags &= ~StatePaused;
    }
    EndOperation(StatePreview);
    RestoreCDVolume();
}

void CMainView::RestoreCDVolume() {
    if (m_volumeToRestore && m_currentDrive && !m_currentDrive->SetCDVolume(m_savedCDVolume)) {
        m_volumeToRestore = false;
    }
}

// ---- View

void CMainView::View() {
    if (!m_engine || !m_currentDrive || !m_toc.TocValid() ||
        (m_stateFlags & (StateOperationMask | StateNoAudio))) {
        return;
    }
    if (!CheckRange(m_startTime, m_stopTime, "view")) {
        return;
    }
    // Busy before the first yield: an Exit or Eject that comes now waits for the operation.
    BeginOperation(StateViewing);
    m_waveView->ZoomTo(m_startTime, m_stopTime);
    YieldCallback();  // twice, so that the cleared view is repainted
    YieldCallback();
    CCDTime first = m_startTime;
    CCDTime last = m_stopTime;
    m_waveView->GetVisibleRange(first, last);
    m_playEnd = last;
    m_operationStart = first;
    if (m_stateFlags & StateOverlapReads) {
        m_currentDrive->PresyncOn();
    } else {
        m_currentDrive->PresyncOff();
    }
    _Viewdata* records = nullptr;
    uint32_t count = 0;
    m_waveView->GetColumnBuffer(records, count);
    // The engine starts its status afresh with each call: a pause asked for before it began is
    // waited out here, a stop ends the view before a block is read.
    while ((m_stateFlags & StatePaused) && !m_stopRequested && !m_shutDown) {
        WaitForEvents(Clock::now() + kPositionQueryPeriod);
    }
    CZylErr result;
    if (records && count > 0 && !m_stopRequested && !m_shutDown) {
        result = m_engine->GetViewData(first, last, records, count);
    }
    m_waveView->FillDone();
    if (result) {
        ReportError(result, 0);
    }
    if (m_stateFlags & StatePaused) {
        SetPauseBitmaps(false);
        m_stateFlags &= ~StatePaused;
    }
    EndOperation(StateViewing);
}

// ---- Stop, Pause, Eject

void CMainView::StopOperation() {
    if (m_stateFlags & StatePaused) {
        SetPauseBitmaps(false);
        m_stateFlags &= ~StatePaused;
    }
    // Errors are ignored: the operation's own loop, or the poll, ends the operation.
    if (m_stateFlags & StateEngineOperation) {
        m_stopRequested = true;
        if (m_engine) {
            m_engine->Stop();
        }
    } else if (m_stateFlags & StatePreview) {
        if (m_currentDrive) {
            m_currentDrive->Stop();
        }
        PollSoon();  // the poll finds the drive silent and ends the preview
    }
}

void CMainView::OnStop(wxCommandEvent&) {
    StopOperation();
}

void CMainView::SetPauseBitmaps(bool resume) {
    const char* caption = resume ? "RESUME" : "PAUSE";
    const wxSize size = FromDIP(wxSize(16, 16));  // as the layout made it
    m_pause->SetBitmapLabel(ButtonBitmap(caption, ButtonState::Up, size));
    m_pause->SetBitmapPressed(ButtonBitmap(caption, ButtonState::Down, size));
    m_pause->SetBitmapFocus(ButtonBitmap(caption, ButtonState::Focused, size));
    // There is no disabled picture of Resume; the toolkit greys the up picture.
    m_pause->SetBitmapDisabled(resume ? wxBitmapBundle()
                                      : ButtonBitmap(caption, ButtonState::Disabled, size));
    const wxString name = resume ? "Resume" : "Pause";
    m_pause->SetToolTip(name);
    controls::SetAccessibleName(m_pause, name);
    m_pause->Refresh();
}

void CMainView::OnPause(wxCommandEvent&) {
    const bool engine = (m_stateFlags & StateEngineOperation) != 0;
    const bool preview = (m_stateFlags & StatePreview) != 0;
    // Errors are ignored.
    if (m_stateFlags & StatePaused) {
        SetPauseBitmaps(false);
        if (engine) {
            m_engine->Resume();
        } else if (preview && m_currentDrive) {
            m_currentDrive->Resume();
        }
        m_stateFlags &= ~StatePaused;
        return;
    }
    if (engine) {
        m_engine->Pause();
    } else if (preview && m_currentDrive) {
        m_currentDrive->Pause();
    } else {
        return;
    }
    SetPauseBitmaps(true);
    m_stateFlags |= StatePaused;
}

void CMainView::OnEject(wxCommandEvent&) {
    if (!m_currentDrive) {
        return;
    }
    if (m_stateFlags & StateEngineOperation) {
        // The engine's read ends first; the tray opens once it has (EndOperation).
        m_ejectPending = true;
        StopOperation();
        return;
    }
    const bool previewing = (m_stateFlags & StatePreview) != 0;
    StopOperation();
    if (previewing) {
        // Ended here, while the drive still holds its disc to take its volume back.
        EndPreview();
    }
    m_currentDrive->Eject();  // an empty tray opens too; errors are ignored
    PollSoon();
}

// ---- the commands that steer a preview and the view

void CMainView::OnPreviewCommand(wxCommandEvent&) {
    Preview(nullptr, nullptr, true);
}

void CMainView::OnViewCommand(wxCommandEvent&) {
    View();
}

void CMainView::OnSetStart(wxCommandEvent&) {
    CCDTime position;
    if (!m_currentDrive || !(m_stateFlags & StatePreview) ||
        m_currentDrive->GetPlaybackTime(position) || position < m_startTime) {
        return;
    }
    SetSelection(&position, nullptr, SelStartGiven, true, true);
}

void CMainView::OnSetStop(wxCommandEvent&) {
    CCDTime position;
    if (!m_currentDrive || !(m_stateFlags & StatePreview) ||
        m_currentDrive->GetPlaybackTime(position) || position > m_stopTime) {
        return;
    }
    // The preview then plays the two seconds before the new stop again.
    SetSelection(nullptr, &position, SelStopGiven | SelCtrl, true, true);
}

void CMainView::OnZoom(wxCommandEvent&) {
    if (!m_toc.TocValid()) {
        return;
    }
    m_waveView->ZoomTo(m_startTime, m_stopTime);
    if (m_stateFlags & StateAutoView) {
        View();
    }
}

void CMainView::OnVolume(wxCommandEvent& event) {
    if (event.GetExtraLong() != 1) {
        return;
    }
    m_settings.volume = m_volume->GetPos();
    if ((m_stateFlags & StatePreview) && m_currentDrive) {
        m_currentDrive->SetCDVolume(static_cast<uint16_t>(m_settings.volume * 257));
    }
}
