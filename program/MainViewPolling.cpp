// The form's 110 ms timer: the first tick's drive choice, the driver module's keep-alive, the
// exit that waited for an operation, the disc polling every sixth tick, the status line with the
// play line and the progress gauge; and the rules by which the menu commands are greyed.
#include <algorithm>
#include <cmath>
#include <string>

#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "engine/names/CDNamesSource.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"
#include "program/controls/DiscMap.h"
#include "program/controls/WaveView.h"

using namespace res;

namespace {

// Text from a names source's buffer: UTF-8 cut at the buffer's end may have lost the last
// character's tail, which is dropped rather than making the whole text invalid.
wxString NameText(const char* buffer) {
    std::string text(buffer);
    size_t keep = text.size();
    size_t lead = keep;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(text[lead - 1]);
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (keep - (lead - 1) < length) {
            keep = lead - 1;
        }
    }
    return wxString::FromUTF8(text.substr(0, keep));
}

int32_t Frames(const CCDTime& t) {
    int32_t block = 0;
    t.GetTime(block);
    return block;
}

// "1:05 left", "12 s left".
wxString TimeLeftText(double seconds) {
    const long s = std::lround(std::max(seconds, 0.0));
    return s >= 60 ? wxString::Format("%ld:%02ld left", s / 60, s % 60)
                   : wxString::Format("%ld s left", s);
}

}  // namespace

CMainView::ModalBox::ModalBox(CMainView& view) : m_view(view) {
    ++m_view.m_modalDepth;
}

CMainView::ModalBox::~ModalBox() {
    if (--m_view.m_modalDepth == 0) {
        // What changed while the box was up (the drive, the disc) is seen at once.
        m_view.PollSoon();
    }
}

void CMainView::PollSoon() {
    if (m_tickCounter != kFirstTickGuard) {
        m_tickCounter = 5;
    }
}

void CMainView::OnTimer(wxTimerEvent&) {
    if (m_tickCounter == kFirstTickGuard || m_modalDepth > 0 || m_shutDown) {
        return;
    }
    ++m_tickCount;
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
            if (m_toc.TocValid()) {
                ClearDisc();
            }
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
    const bool gone = (status & ZYL_STATUS_CHECK_CONDITION) != 0;
    // The preview is over when the drive has gone silent; a paused one too when its disc went.
    if ((m_stateFlags & StatePreview) && !(status & ZYL_STATUS_PLAYING) &&
        (!(m_stateFlags & StatePaused) || gone)) {
        EndPreview();
    } else if (!(m_stateFlags & StatePreview)) {
        RestoreCDVolume();  // owed from a preview whose restore failed
    }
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
        m_stateFlags &= ~StateNoAudio;
        EnableControls(true, false);
    } else {
        m_stateFlags |= StateNoAudio;
        EnableControls(false, false);
    }
    FillTrackLists(true);
}

void CMainView::ClearDisc() {
    m_toc.InvalidateToc();
    m_startTrack->Clear();
    m_stopTrack->Clear();
    for (wxTextCtrl* edit : {m_startEdit, m_stopEdit, m_lengthEdit}) {
        edit->ChangeValue("");
    }
    m_lengthText.clear();
    m_sizeText->SetLabel("");
    for (int id : {IDC_TITLE, IDC_TRACKS}) {
        static_cast<wxStaticText*>(FindWindow(id))->SetLabel("");
    }
    m_stateFlags &= ~StateNoAudio;
    m_discMap->SetPlayPosition(nullptr);
    m_waveView->SetPlayPosition(nullptr);
    m_discMap->Refresh();
    m_waveView->Refresh();
}

void CMainView::FillTrackLists(bool reset) {
    m_startTrack->Clear();
    m_stopTrack->Clear();
    if (!m_toc.TocValid()) {
        return;
    }
    CCDNamesSource* names = GetNamesSource();
    if (names) {
        names->SetDisc(m_toc, 0);
    }
    char buffer[128];
    for (int t = m_toc.FirstTrack(); t <= m_toc.LastTrack(); ++t) {
        const auto track = static_cast<uint8_t>(t);
        const wxString name = names && names->GetTrackName(track, buffer, sizeof buffer)
                                  ? NameText(buffer)
                                  : wxString::Format("track %d ", t);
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
    static_cast<wxStaticText*>(FindWindow(IDC_TITLE))
        ->SetLabel(names && names->GetCDTitle(buffer, sizeof buffer) ? NameText(buffer)
                                                                     : wxString("<no title>"));

    if (!reset) {
        const CCDTime start = m_startTime;
        const CCDTime stop = m_stopTime;
        SetSelection(&start, &stop, SelStartGiven, true, true);
        return;
    }
    m_waveView->RequestZoom();
    if (m_toc.NumAudioTracks() == 0) {
        // The whole disc, which nothing can play.
        CCDTime at;
        at.SetTime(0, 2, 0);
        SetSelection(&at, &at, SelStartGiven, false, false);
    } else {
        const uint8_t first = m_toc.FirstAudioTrack();
        const CCDTime start = *m_toc.TrackTime(first);
        const CCDTime stop = *m_toc.TrackTime(static_cast<uint8_t>(first + 1));
        SetSelection(&start, &stop, SelStartGiven, true, true);
    }
    m_discMap->Refresh();
    m_waveView->Refresh();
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
    UpdateProgress(position, end);
    if (!m_statusText || m_statusText->GetLabel() == text) {
        return;
    }
    m_statusText->SetLabel(text);
    if (m_stateFlags & (StatePlayingFile | StatePlayingClip)) {
        return;
    }
    // The play line follows the position (also while the time left is shown).
    const CCDTime* line = nullptr;
    if ((m_stateFlags & StateBusyMask) && !(m_stateFlags & StateNoAudio)) {
        line = position;
    }
    m_discMap->SetPlayPosition(line);
    m_waveView->SetPlayPosition(line);
}

void CMainView::UpdateProgress(const CCDTime* position, const CCDTime& end) {
    const bool running = (m_stateFlags & StateOperationMask) != 0;
    if (!running || !position) {
        if (!running) {
            m_frame->HideProgress();
        }
        return;
    }
    const int32_t total = Frames(end) - Frames(m_operationStart);
    if (total <= 0) {
        return;
    }
    const int32_t done = std::clamp(Frames(*position) - Frames(m_operationStart), 0, total);
    const double fraction = static_cast<double>(done) / total;
    wxString left;
    if (m_stateFlags & StatePaused) {
        left = "Paused";
    } else if (m_stateFlags & StatePreview) {
        // The drive plays in real time: what is left of the range is the time left.
        left = TimeLeftText((total - done) / 75.0);
    } else {
        // The engine's speed is learnt as it goes; an estimate once a little has been done.
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_operationClock)
                .count();
        if (fraction >= 0.02 && elapsed >= 0.5) {
            left = TimeLeftText(elapsed * (1 - fraction) / fraction);
        }
    }
    m_frame->ShowProgress(fraction, left);
}

void CMainView::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    if (!CommandBuilt(id)) {
        event.Enable(false);
        return;
    }
    const bool busy = (m_stateFlags & StateBusyMask) != 0;
    const bool noDisc = (m_discStatus & ZYL_STATUS_CHECK_CONDITION) != 0;
    const bool listOpen = (m_stateFlags & StateListOpen) != 0;
    const bool listEmpty = true;  // the range list comes with the list window
    bool enable = true;
    switch (id) {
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
            // An empty tray opens too: Eject needs a drive, not a disc.
            enable = m_currentDrive != nullptr;
            break;
        case ID_CLOSELIST:
        case ID_SAVELISTAS:
            enable = !busy && !noDisc && listOpen;
            break;
        case ID_SAVELIST:
            enable = !busy && !noDisc && (m_stateFlags & StateListChanged);
            break;
        case ID_HELP_INDEX:
        case ID_HELP_USING:
            enable = false;  // there is no help file
            break;
        default:
            break;
    }
    event.Enable(enable);
}
