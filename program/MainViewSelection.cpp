// The selection: its start and stop on the disc, how a change is clamped and shown in the track
// lists, the time edits and the displays, how a running preview follows it, and its length and
// size.
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/drives/CDRom.h"
#include "engine/names/FallbackNames.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/controls/DiscMap.h"
#include "program/controls/WaveView.h"

using namespace res;

wxString CMainView::FormatBytes(int32_t value) {
    const bool negative = value < 0;
    wxString digits = wxString::Format(
        "%lld", negative ? -static_cast<long long>(value) : static_cast<long long>(value));
    for (int at = static_cast<int>(digits.length()) - 3; at > 0; at -= 3) {
        digits.insert(at, ",");
    }
    return (negative ? "-" : "") + digits + " Bytes";
}

uint32_t CMainView::SelectionBytes(const CCDTime& duration) const {
    uint8_t minutes = 0, seconds = 0, frameCount = 0;
    duration.GetTime(minutes, seconds, frameCount);
    const uint32_t frames = minutes * 4500u + seconds * 75u + frameCount;
    uint32_t divisor = 1;
    if (m_settings.sampleSize == 8) {
        divisor *= 2;
    }
    if (m_settings.sampleRate == 22050) {
        divisor *= 2;
    } else if (m_settings.sampleRate == 11025) {
        divisor *= 4;
    }
    if (m_engine && !m_engine->IsStereo()) {
        divisor *= 2;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(frames) * 2352u / divisor);
}

void CMainView::UpdateSelectionSize() {
    if (!m_sizeText || !m_toc.TocValid()) {
        return;
    }
    const CCDTime duration = m_stopTime - m_startTime;
    m_lengthText = wxString::FromUTF8(duration.Text());
    m_lengthEdit->ChangeValue(m_lengthText);
    m_sizeText->SetLabel((m_settings.trimSilence ? "<=" : "") +
                         FormatBytes(static_cast<int32_t>(SelectionBytes(duration))));
}

wxString CMainView::FormatSelectionTime(int which) const {
    const CCDTime& t = which == 1 ? m_startTime : m_stopTime;
    if ((m_stateFlags & StateShowAbsolute) || !m_toc.TocValid()) {
        return wxString::FromUTF8(t.Text());
    }
    // Relative to the track its list shows: a stop at the lead-out is 00:00:00 after "End", so
    // that the text taken back (relative to the listed track) is the same time again.
    const CCDTime* base = m_toc.TrackTime(m_toc.GetTrackFromTime(t));
    return wxString::FromUTF8(base ? (t - *base).Text() : t.Text());
}

CCDTime CMainView::AuditionLength() {
    CCDTime t;
    t.SetTime(0, 2, 0);
    return t;
}

void CMainView::GetSelection(const CCDTime*& start, const CCDTime*& stop) const {
    start = &m_startTime;
    stop = &m_stopTime;
}

CCDTime CMainView::ListedTrackTime(const wxChoice* list) const {
    // The list's last entry, "End", stands for the track after the last: the lead-out.
    const int position = list ? list->GetSelection() : wxNOT_FOUND;
    const int track = m_toc.FirstTrack() + (position == wxNOT_FOUND ? 0 : position);
    const CCDTime* time = m_toc.TrackTime(static_cast<uint8_t>(track));
    return time ? *time : *m_toc.TrackTime(static_cast<uint8_t>(m_toc.LastTrack() + 1));
}

void CMainView::SetSelection(const CCDTime* start, const CCDTime* stop, uint32_t flags,
                             bool notifyDisplays, bool absolute) {
    if (!m_toc.TocValid()) {
        return;
    }
    const CCDTime end = *m_toc.TrackTime(static_cast<uint8_t>(m_toc.LastTrack() + 1));
    if (m_stateFlags & StateNoAudio) {
        // Nothing on the disc can be played or read: the selection is the whole disc.
        m_startTime = *m_toc.TrackTime(m_toc.FirstTrack());
        m_stopTime = end;
        return;
    }
    const CCDTime first = *m_toc.TrackTime(m_toc.FirstAudioTrack());

    // Typed times are relative to the track chosen beside them unless absolute times are shown.
    const bool asGiven = absolute || (m_stateFlags & StateShowAbsolute);
    if (start) {
        m_startTime = asGiven ? *start : *start + ListedTrackTime(m_startTrack);
    }
    if (stop) {
        m_stopTime = asGiven ? *stop : *stop + ListedTrackTime(m_stopTrack);
    }
    // A changed end is kept on the disc's audio, then kept from crossing the other end. (Each
    // test applies in turn: a start beyond the lead-out that stopped at the lead-out would
    // still lie after the stop, and the selection would run backwards.)
    const auto onDisc = [&](CCDTime& t) {
        if (t > end) {
            t = end;
        } else if (t < first) {
            t = first;
        }
    };
    if (start) {
        onDisc(m_startTime);
        if (m_startTime > m_stopTime) {
            m_startTime = m_stopTime;
        }
    }
    if (stop) {
        onDisc(m_stopTime);
        if (m_stopTime < m_startTime) {
            m_stopTime = m_startTime;
        }
    }

    m_startTrack->SetSelection(m_toc.GetTrackFromTime(m_startTime) - m_toc.FirstTrack());
    m_stopTrack->SetSelection(m_toc.GetTrackFromTime(m_stopTime) - m_toc.FirstTrack());
    m_startEdit->ChangeValue(FormatSelectionTime(1));
    m_stopEdit->ChangeValue(FormatSelectionTime(2));
    UpdateSelectionSize();
    if (notifyDisplays) {
        m_discMap->SelectionChanged();
        m_waveView->SelectionChanged();
    }

    // A running preview plays the changed range (not the intermediate positions of a drag).
    if (!(m_stateFlags & StatePreview) || (flags & SelLive) || !m_currentDrive) {
        return;
    }
    CCDTime from = m_startTime;
    CCDTime to = m_stopTime;
    if (flags & SelStartGiven) {
        if (flags & SelCtrl) {
            to = m_startTime + AuditionLength();
            if (to > m_stopTime) {
                to = m_stopTime;
            }
        }
    } else if (flags & SelCtrl) {
        from = m_stopTime - AuditionLength();
        if (from < m_startTime) {
            from = m_startTime;
        }
    } else {
        m_currentDrive->GetPlaybackTime(from);  // on an error: from the start
    }
    m_playEnd = to;
    m_currentDrive->PlayAudio(from, to);  // errors are ignored: the poll ends a failed preview
    if (m_stateFlags & StatePaused) {
        // A paused preview stays paused, now at the changed place.
        m_currentDrive->Pause();
    }
}

CCDNamesSource* CMainView::GetNamesSource() {
    // The user's names before the disc's own; none while no drive is current.
    return m_names.get();
}
