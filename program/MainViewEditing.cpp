// How the user edits the selection: typing a time into the start, stop or length edit (taken
// when the edit is left or Enter is pressed, Ctrl+Enter also previews), choosing a track, the
// spin buttons with their acceleration, and the Edit menu over the time edits.
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "engine/session/SessionChecks.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"

using namespace res;

namespace {

constexpr const char* kInvalidTime = "Invalid time -- use MM:SS:FF w/ leading 0s";
constexpr const char* kInvalidTimeCaption = "ZYL4W";

bool CtrlDown() {
    return wxGetKeyState(WXK_CONTROL);
}

bool IsTimeEdit(int id) {
    return id == IDC_STARTTIME || id == IDC_STOPTIME || id == IDC_LENGTH;
}

// Spin acceleration: the step a held spin button moves by from this many notifications on.
struct SpinStage {
    uint32_t from;
    uint8_t seconds, frames;
};
constexpr SpinStage kSpinStages[] = {{0, 0, 1}, {35, 0, 15}, {70, 1, 0}, {130, 10, 0}};

// Where the audition of a new stop starts: two seconds before the stop asked for, but no later
// than two seconds before the stop the selection got (a stop beyond the disc's end is clamped).
CCDTime AuditionFrom(const CCDTime& asked, const CCDTime& stop, const CCDTime& length) {
    const CCDTime from = asked - length;
    const CCDTime latest = stop - length;
    return from > latest ? latest : from;
}

}  // namespace

void CMainView::OnTimeEditFocus(wxFocusEvent& event) {
    event.Skip();
    const int id = event.GetId();
    if (event.GetEventType() == wxEVT_SET_FOCUS) {
        m_focusedEdit = id;
        return;
    }
    CommitTimeEdit(id, false);
    m_focusedEdit = 0;
}

void CMainView::OnTimeEditKey(wxKeyEvent& event) {
    // Whether Ctrl went with Enter is the key's own state, not the keyboard's by the time the
    // text is read.
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        m_enterWithCtrl = event.ControlDown();
    }
    event.Skip();
}

void CMainView::OnTimeEditEnter(wxCommandEvent& event) {
    // Enter takes the text as leaving the edit would; the focus stays.
    CommitTimeEdit(event.GetId(), true);
    m_enterWithCtrl = false;
}

void CMainView::CommitTimeEdit(int id, bool enterPressed) {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id));
    // Leaving an edit whose text the user did not change takes nothing (a running preview would
    // otherwise start again from the selection's start whenever the focus moves on).
    if (!edit || m_checkingEdit || m_shutDown || !m_toc.TocValid() ||
        (!enterPressed && !edit->IsModified())) {
        return;
    }
    const bool ctrl = enterPressed ? m_enterWithCtrl : CtrlDown();
    CCDTime typed;
    if (!ZylParseDiscTime(edit->GetValue().ToStdString(), typed)) {
        // The edit shows the selection again at once. The box is shown after the focus change
        // that may have brought us here has ended; Enter shows it at once.
        if (id == IDC_LENGTH) {
            UpdateSelectionSize();
        } else {
            edit->ChangeValue(FormatSelectionTime(id == IDC_STARTTIME ? 1 : 2));
        }
        const auto tell = [this] {
            ModalBox box(*this);
            wxMessageDialog message(m_frame, kInvalidTime, kInvalidTimeCaption, wxOK);
            message.ShowModal();
        };
        if (enterPressed) {
            m_checkingEdit = true;  // the box takes the focus from the edit
            tell();
            m_checkingEdit = false;
        } else {
            CallAfter(tell);
        }
        return;
    }

    const uint32_t audition = ctrl ? uint32_t{SelCtrl} : 0u;
    const bool previewing = (m_stateFlags & StatePreview) != 0;
    const bool previewAfter = enterPressed && ctrl && !previewing;
    switch (id) {
        case IDC_STARTTIME:
            SetSelection(&typed, nullptr, SelStartGiven | audition, true, false);
            if (previewAfter) {
                Preview(nullptr, nullptr, false);
            }
            break;
        case IDC_STOPTIME: {
            // The time asked for, made absolute as the selection does, before the clamping.
            const bool absolute = (m_stateFlags & StateShowAbsolute) != 0;
            const CCDTime asked = absolute ? typed : typed + ListedTrackTime(m_stopTrack);
            SetSelection(nullptr, &typed, SelStopGiven | audition, true, false);
            if (previewAfter) {
                const CCDTime from = AuditionFrom(asked, m_stopTime, AuditionLength());
                Preview(&from, nullptr, false);
            }
            break;
        }
        case IDC_LENGTH: {
            const CCDTime stop = m_startTime + typed;
            SetSelection(nullptr, &stop, SelStopGiven | audition, true, true);
            if (previewAfter) {
                const CCDTime from = AuditionFrom(stop, m_stopTime, AuditionLength());
                Preview(&from, nullptr, false);
            }
            break;
        }
        default:
            break;
    }
}

void CMainView::OnTrackChosen(wxCommandEvent& event) {
    const int position = event.GetSelection();
    if (position == wxNOT_FOUND || !m_toc.TocValid()) {
        return;
    }
    // The last entry, "End", is the track after the last, whose time is the lead-out.
    const CCDTime* time = m_toc.TrackTime(static_cast<uint8_t>(m_toc.FirstTrack() + position));
    if (!time) {
        return;
    }
    const CCDTime chosen = *time;
    const bool ctrl = CtrlDown();
    const uint32_t audition = ctrl ? uint32_t{SelCtrl} : 0u;
    if (event.GetId() == IDC_STARTTRACK) {
        SetSelection(&chosen, nullptr, SelStartGiven | audition, true, true);
        if (ctrl) {
            Preview(nullptr, nullptr, false);
        }
        return;
    }
    SetSelection(nullptr, &chosen, SelStopGiven | audition, true, true);
    if (ctrl && !(m_stateFlags & StatePreview)) {
        const CCDTime from = AuditionFrom(chosen, m_stopTime, AuditionLength());
        Preview(&from, nullptr, false);
    }
}

void CMainView::OnSpin(wxScrollEvent& event) {
    for (const SpinStage& stage : kSpinStages) {
        if (m_spinCount == stage.from) {
            m_spinStep.SetTime(0, stage.seconds, stage.frames);
        }
    }
    const wxEventType type = event.GetEventType();
    m_spinCount = type == wxEVT_SCROLL_CHANGED ? 0 : m_spinCount + 1;
    const bool start = event.GetId() == IDC_STARTSPIN;
    CCDTime t = start ? m_startTime : m_stopTime;
    if (type == wxEVT_SCROLL_LINEUP) {
        t = t - m_spinStep;
    } else if (type == wxEVT_SCROLL_LINEDOWN) {
        t = t + m_spinStep;
    }
    SetSelection(start ? &t : nullptr, start ? nullptr : &t, start ? SelStartGiven : SelStopGiven,
                 true, true);
}

void CMainView::OnEditCommand(wxCommandEvent& event) {
    if (event.GetId() == ID_EDIT_UNDO) {
        if (auto* undo = dynamic_cast<wxTextCtrl*>(FindWindow(m_undoEdit))) {
            // The text before the last change; it is taken, like typing, when the edit is left.
            undo->ChangeValue(m_undoText);
            undo->MarkDirty();
        }
        m_undoEdit = 0;
        return;
    }
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(m_focusedEdit));
    if (!edit || !IsTimeEdit(m_focusedEdit)) {
        return;
    }
    const wxString before = edit->GetValue();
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
    m_undoText = before;
}

void CMainView::OnUpdateEdit(wxUpdateUIEvent& event) {
    auto* edit =
        IsTimeEdit(m_focusedEdit) ? dynamic_cast<wxTextCtrl*>(FindWindow(m_focusedEdit)) : nullptr;
    switch (event.GetId()) {
        case ID_EDIT_UNDO: {
            // Undo has something to do while the edit shows another text than before the change.
            auto* undo = dynamic_cast<wxTextCtrl*>(FindWindow(m_undoEdit));
            event.Enable(m_undoEdit != 0 && undo && undo->GetValue() != m_undoText);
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
