// The form's 110 ms timer: the first tick's drive choice, the driver module's keep-alive, the
// exit that waited for an operation, the disc polling every sixth tick and the status line; and
// the rules by which the menu commands are greyed.
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"

using namespace res;

namespace {

// The tick counter's value while the first tick's drive choice runs: the timer does nothing.
constexpr int kFirstTickGuard = 34;

}  // namespace

void CMainView::OnTimer(wxTimerEvent&) {
    if (m_tickCounter == kFirstTickGuard) {
        return;
    }
    if (m_firstTick) {
        // The drive choice may show an error box and polls the drive: it runs as an event of its
        // own, not inside the timer's handler, and the guard holds the timer off meanwhile.
        m_tickCounter = kFirstTickGuard;
        CallAfter([this] {
            FirstTick();
            m_tickCounter = 5;
            Tick();
        });
        return;
    }
    Tick();
}

void CMainView::Tick() {
    if (m_interface) {
        m_interface->Ioctl(0, ZYL_IOCTL_KEEPALIVE, nullptr);  // the result does not matter
    }
    if (!(m_stateFlags & StateOperationMask) && (m_stateFlags & StateExitPending)) {
        m_stateFlags &= ~StateExitPending;
        CallAfter([this] {
            wxCommandEvent exitCommand(wxEVT_MENU, ID_APP_EXIT);
            m_frame->ProcessWindowEvent(exitCommand);
        });
        return;
    }
    if (!m_currentDrive) {
        if (!(m_discStatus & ZYL_STATUS_CHECK_CONDITION) || m_firstTick) {
            m_discStatus |= ZYL_STATUS_CHECK_CONDITION;
            m_firstTick = false;
            EnableControls(false, false);
        }
        UpdateStatusText();
        return;
    }
    if (m_stateFlags & StateEngineOperation) {
        UpdateStatusText();
        return;
    }
    const bool poll = m_tickCounter++ >= 5;
    if (poll) {
        m_tickCounter = 0;
        PollDisc(false);
    }
    UpdateStatusText();
    if (poll) {
        m_firstTick = false;
    }
}

void CMainView::PollDisc(bool force) {
    uint32_t status = ZYL_STATUS_CHECK_CONDITION;
    if (!m_currentDrive || m_currentDrive->GetCDStatus(status)) {
        status = ZYL_STATUS_CHECK_CONDITION;
    }
    m_discStatus = status;
    if (!(status & ZYL_STATUS_PLAYING) && (m_stateFlags & StatePreview) &&
        !(m_stateFlags & StatePaused)) {
        EndOperation(StatePreview);
    }
    const bool gone = (status & ZYL_STATUS_CHECK_CONDITION) != 0;
    if (m_toc.TocValid() && gone) {
        ClearDisc();
        EnableControls(false, false);
    }
    if (m_toc.TocValid() && !force) {
        return;
    }
    if (force) {
        ClearDisc();
    }
    if (gone) {
        if (m_firstTick || force) {
            m_firstTick = false;
            EnableControls(false, false);
        }
        return;
    }
    m_currentDrive->GetCDToc(m_toc);  // a failed read leaves the table invalid
    if (m_toc.NumAudioTracks() > 0) {
        EnableControls(true, false);
        m_stateFlags &= ~StateNoAudio;
    } else {
        EnableControls(false, false);
        m_stateFlags |= StateNoAudio;
    }
    FillTrackLists();
}

void CMainView::ClearDisc() {
    m_toc.InvalidateToc();
    m_startTrack->Clear();
    m_stopTrack->Clear();
    for (wxTextCtrl* edit : {m_startEdit, m_stopEdit, m_lengthEdit}) {
        edit->ChangeValue("");
    }
    m_sizeText->SetLabel("");
    for (int id : {IDC_TITLE, IDC_TRACKS}) {
        static_cast<wxStaticText*>(FindWindow(id))->SetLabel("");
    }
    m_stateFlags &= ~StateNoAudio;
}

void CMainView::FillTrackLists() {
    m_startTrack->Clear();
    m_stopTrack->Clear();
    if (!m_toc.TocValid()) {
        return;
    }
    for (int t = m_toc.FirstTrack(); t <= m_toc.LastTrack(); ++t) {
        const wxString name = wxString::Format("track %d ", t);
        m_startTrack->Append(name);
        m_stopTrack->Append(name);
    }
    m_startTrack->Append("End");
    m_stopTrack->Append("End");
    const int count = m_toc.NumTracks();
    const CCDTime* leadOut = m_toc.TrackTime(static_cast<uint8_t>(m_toc.LastTrack() + 1));
    static_cast<wxStaticText*>(FindWindow(IDC_TRACKS))
        ->SetLabel(wxString::Format("%d", count) + (count <= 1 ? " Track  " : " Tracks  ") +
                   (leadOut ? leadOut->Text() : ""));
    static_cast<wxStaticText*>(FindWindow(IDC_TITLE))->SetLabel("<no title>");

    // The first audio track is selected (the whole disc when it has none).
    const uint8_t first = m_toc.NumAudioTracks() ? m_toc.FirstAudioTrack() : m_toc.FirstTrack();
    const uint8_t after = m_toc.NumAudioTracks() ? first + 1 : m_toc.LastTrack() + 1;
    if (const CCDTime* start = m_toc.TrackTime(first)) {
        m_startTime = *start;
    }
    if (const CCDTime* stop = m_toc.TrackTime(after)) {
        m_stopTime = *stop;
    }
    m_startTrack->SetSelection(first - m_toc.FirstTrack());
    m_stopTrack->SetSelection(m_toc.GetTrackFromTime(m_stopTime) - m_toc.FirstTrack());
    for (auto [edit, time] : {std::pair{m_startEdit, &m_startTime}, {m_stopEdit, &m_stopTime}}) {
        char text[CCDTime::TEXT_SIZE] = {};
        uint8_t track = 0;
        if (m_stateFlags & StateShowAbsolute) {
            time->GetTime(text);
        } else {
            time->GetTime(m_toc, track, text);
        }
        edit->ChangeValue(text);
    }
    UpdateSelectionSize();
}

void CMainView::UpdateStatusText() {
    wxString text;
    const CCDTime* position = nullptr;
    CCDTime at, end;
    if (!(m_stateFlags & StateBusyMask)) {
        text = LoadString((m_discStatus & ZYL_STATUS_CHECK_CONDITION) ? strings::IDS_NO_CD
                                                                      : strings::IDS_READY);
    } else if (m_stateFlags & (StateSaving | StateCopyingClip)) {
        text = LoadString(strings::IDS_SAVING);
        if (m_engine && !m_engine->GetCopyProgress(at)) {
            position = &at;
        }
        end = m_stopTime;
    } else if (m_stateFlags & StatePreview) {
        text = LoadString(strings::IDS_PREVIEWING);
        if (m_currentDrive && !m_currentDrive->GetPlaybackTime(at)) {
            position = &at;
        }
        end = m_playEnd;
    } else if (m_stateFlags & (StatePlayingFile | StatePlayingClip)) {
        // The sound object's position comes with the playing of files.
        text = LoadString(strings::IDS_PLAYING_FILE);
    } else if (m_stateFlags & StateViewing) {
        text = LoadString(strings::IDS_VIEWING);
        if (m_engine && !m_engine->GetCopyProgress(at)) {
            position = &at;
        }
        end = m_playEnd;
    } else {
        text = LoadString(strings::IDS_NO_AUDIO);
    }
    if (position) {
        if (m_stateFlags & StatePaused) {
            text += LoadString(strings::IDS_PAUSED);
        } else {
            const CCDTime shown = (m_stateFlags & StateShowRemaining) ? end - *position : *position;
            text += " " + wxString::FromUTF8(shown.Text());
        }
    }
    if (m_statusText && m_statusText->GetLabel() != text) {
        m_statusText->SetLabel(text);
    }
}

void CMainView::OnUpdateCommand(wxUpdateUIEvent& event) {
    const bool busy = (m_stateFlags & StateBusyMask) != 0;
    const bool noDisc = (m_discStatus & ZYL_STATUS_CHECK_CONDITION) != 0;
    const bool listOpen = (m_stateFlags & StateListOpen) != 0;
    const bool listEmpty = true;  // the range list comes with the list window
    bool enable = true;
    switch (event.GetId()) {
        case ID_PREVIEW:
        case ID_VIEWDATA:
        case ID_COPYCLIP:
        case ID_SAVEFILE:
        case ID_ADDLIST:
        case ID_ZOOM:
        case ID_EDITTITLES:
        case ID_NEWLIST:
        case ID_OPENLIST:
            enable = !busy && !noDisc;
            break;
        case ID_PLAYCLIP:
        case ID_PLAYFILE:
            enable = !busy;
            break;
        case ID_EDITITEM:
        case ID_DELETEITEM:
            enable = listOpen && !busy && !listEmpty;
            break;
        case ID_SAVELISTED:
            enable = !busy && !noDisc && !listEmpty && listOpen;
            break;
        case ID_SETSTART:
        case ID_SETSTOP:
            enable = (m_stateFlags & StatePreview) != 0;
            break;
        case ID_EJECT:
            enable = !noDisc;
            break;
        case ID_CLOSELIST:
        case ID_SAVELISTAS:
            enable = !busy && !noDisc && listOpen;
            break;
        case ID_SAVELIST:
            enable = !busy && !noDisc && (m_stateFlags & StateListChanged);
            break;
        default:
            break;
    }
    event.Enable(enable);
}
