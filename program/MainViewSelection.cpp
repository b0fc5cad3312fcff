// The selection's length and size, and the Edit menu over the time edits.
#include <wx/clipbrd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "program/MainView.h"
#include "program/Resource.h"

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
    m_lengthEdit->ChangeValue(wxString::FromUTF8(duration.Text()));
    m_sizeText->SetLabel((m_settings.trimSilence ? "<=" : "") +
                         FormatBytes(static_cast<int32_t>(SelectionBytes(duration))));
}

namespace {

// The time edit that has the keyboard focus, if any.
wxTextCtrl* FocusedTimeEdit() {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus) {
        return nullptr;
    }
    const int id = focus->GetId();
    if (id != IDC_STARTTIME && id != IDC_STOPTIME && id != IDC_LENGTH) {
        return nullptr;
    }
    return dynamic_cast<wxTextCtrl*>(focus);
}

}  // namespace

void CMainView::OnEditCommand(wxCommandEvent& event) {
    wxTextCtrl* edit = FocusedTimeEdit();
    if (event.GetId() == ID_EDIT_UNDO) {
        if (auto* undo = dynamic_cast<wxTextCtrl*>(FindWindow(m_undoEdit))) {
            undo->Undo();
        }
        m_undoEdit = 0;
        return;
    }
    if (!edit) {
        return;
    }
    switch (event.GetId()) {
        case ID_EDIT_CLEAR: {
            long from = 0, to = 0;
            edit->GetSelection(&from, &to);
            edit->Remove(from, to);
            break;
        }
        case ID_EDIT_COPY:
            edit->Copy();
            break;
        case ID_EDIT_CUT:
            edit->Cut();
            break;
        case ID_EDIT_PASTE:
            edit->Paste();
            break;
        default:
            return;
    }
    m_undoEdit = edit->GetId();
}

void CMainView::OnUpdateEdit(wxUpdateUIEvent& event) {
    wxTextCtrl* edit = FocusedTimeEdit();
    switch (event.GetId()) {
        case ID_EDIT_UNDO: {
            auto* undo = dynamic_cast<wxTextCtrl*>(FindWindow(m_undoEdit));
            event.Enable(m_undoEdit != 0 && undo && undo->CanUndo());
            break;
        }
        case ID_EDIT_PASTE:
            event.Enable(edit && wxTheClipboard->IsSupported(wxDF_TEXT));
            break;
        default: {
            long from = 0, to = 0;
            if (edit) {
                edit->GetSelection(&from, &to);
            }
            event.Enable(edit && from != to);
        }
    }
}
