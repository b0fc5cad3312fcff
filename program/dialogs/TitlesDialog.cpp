/*
 * Edits a disc's title and track names on a working copy held by the controls: until OK, each
 * track's name lives in the text of its list line. EditLine copies a line's name into the edit and
 * KeepName copies it back, with m_current tying the two together, so KeepName has to run before
 * m_current moves to another line. OnOK turns the lines back into names and hands them to the
 * store in one call; before that the store is only read.
 */
#include "program/dialogs/TitlesDialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/names/TitleStore.h"
#include "program/Bitmaps.h"
#include "program/Resource.h"

namespace {

constexpr int kOkId = 1;  // the dialogs' buttons keep the IDs of their templates
constexpr int kCancelId = 2;

}  // namespace

wxString CTitlesDialog::Line(unsigned track, const wxString& name) {
    return wxString::Format("%u  ", track) + name;
}

// Matches what Line gives for the name "track N", so an untouched default survives the trip
// through the edit: "3  track 3" puts "track 3" there, and KeepName builds "3  track 3" again.
// Typing exactly that name also counts as leaving the track unnamed.
wxString CTitlesDialog::DefaultLine(unsigned track) {
    return wxString::Format("%u  track %u", track, track);
}

// Only the leading digits are skipped, so a name may itself begin with digits: "3  99 Days" stops
// at the first space and yields "99 Days". An empty name, "3  ", yields an empty string.
wxString CTitlesDialog::NamePart(const wxString& line) {
    size_t at = 0;
    while (at < line.length() && line[at] >= '0' && line[at] <= '9') {
        ++at;
    }
    return line.Mid(at + 2);
}

CTitlesDialog::CTitlesDialog(wxWindow* parent, const CCDToc& toc, CTitleStore& store)
    : wxDialog(parent, res::IDD_TITLES, "Edit Track Names"), m_toc(toc), m_store(store) {
    // Dialog units are measured in the dialog's font, so the font is set before the first
    // ConvertDialogToPixels.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundColour(DialogGrey());
    const int gap = ConvertDialogToPixels(wxSize(4, 4)).x;

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* titleLabel = new wxStaticText(this, wxID_ANY, "CD &Title:");
    m_title = new wxTextCtrl(this, res::IDC_CDTITLE);
    m_title->SetMaxLength(kMaxName);
    m_title->SetName("CD Title");
    top->Add(titleLabel, 0, wxLEFT | wxRIGHT | wxTOP, gap * 2);
    top->Add(m_title, 0, wxEXPAND | wxLEFT | wxRIGHT, gap * 2);

    auto* tracksLabel = new wxStaticText(this, wxID_ANY, "CD Trac&ks:");
    top->Add(tracksLabel, 0, wxLEFT | wxRIGHT | wxTOP, gap * 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_number = new wxStaticText(this, res::IDC_TRACKNUMBER, "#99", wxDefaultPosition,
                                ConvertDialogToPixels(wxSize(18, 10)), wxST_NO_AUTORESIZE);
    // Enter in the name edit moves to the next track instead of closing the dialog.
    m_name = new wxTextCtrl(this, res::IDC_TRACKNAME, "", wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER);
    m_name->SetMaxLength(kMaxName);
    m_name->SetName("Track Name");
    row->Add(m_number, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
    row->Add(m_name, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT, gap * 2);

    m_list = new wxListBox(this, res::IDC_TITLELIST, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxLB_SINGLE | wxLB_NEEDED_SB);
    m_list->SetName("CD Tracks");
    top->Add(m_list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, gap * 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, kOkId, "OK");
    auto* cancel = new wxButton(this, kCancelId, "Cancel");
    buttons->Add(ok, 0, wxRIGHT, gap * 2);
    buttons->Add(cancel);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, gap * 2);
    ok->SetDefault();
    // These are not the toolkit's wxID_OK and wxID_CANCEL, so the dialog must be told which
    // buttons accept and dismiss it; Cancel and Esc then need no handler here.
    SetAffirmativeId(kOkId);
    SetEscapeId(kCancelId);

    SetSizer(top);
    SetClientSize(ConvertDialogToPixels(wxSize(186, 180)));
    SetMinClientSize(GetClientSize());
    Centre();

    for (unsigned n = m_toc.FirstTrack(); n <= m_toc.LastTrack(); ++n) {
        const std::string& name = m_store.TrackName(static_cast<uint8_t>(n));
        m_list->Append(name.empty() ? DefaultLine(n) : Line(n, wxString::FromUTF8(name)));
    }
    const std::string& title = m_store.Title();
    m_title->ChangeValue(title.empty() ? wxString(kNoTitle) : wxString::FromUTF8(title));
    if (m_list->GetCount() > 0) {
        m_list->SetSelection(0);
        EditLine(0);
    }
    m_name->SetFocus();

    m_list->Bind(wxEVT_LISTBOX, &CTitlesDialog::OnSelect, this);
    m_name->Bind(wxEVT_TEXT_ENTER, &CTitlesDialog::OnEnter, this);
    m_name->Bind(wxEVT_KILL_FOCUS, &CTitlesDialog::OnNameFocusLost, this);
    Bind(wxEVT_BUTTON, &CTitlesDialog::OnOK, this, kOkId);
}

// Focus loss, selection, Enter and OK all call this, so it may run twice for one edit; the second
// call finds the line equal and changes nothing.
void CTitlesDialog::KeepName() {
    if (m_current < 0 || m_current >= static_cast<int>(m_list->GetCount())) {
        return;
    }
    const wxString line = Line(TrackAt(m_current), m_name->GetValue());
    if (m_list->GetString(m_current) != line) {
        m_list->SetString(m_current, line);
    }
}

void CTitlesDialog::EditLine(int line) {
    m_current = line;
    if (m_list->GetSelection() != line) {
        m_list->SetSelection(line);
    }
    m_name->ChangeValue(NamePart(m_list->GetString(line)));
    m_name->SetInsertionPointEnd();
    m_name->SelectAll();
    m_number->SetLabel(wxString::Format("#%u", TrackAt(line)));
}

void CTitlesDialog::OnSelect(wxCommandEvent&) {
    const int line = m_list->GetSelection();
    if (line == wxNOT_FOUND || line == m_current) {
        return;
    }
    // Whatever was typed for the line left behind stays with it, whichever of the list's
    // selection and the edit's loss of focus comes first.
    KeepName();
    EditLine(line);
}

void CTitlesDialog::OnEnter(wxCommandEvent&) {
    KeepName();
    const int count = static_cast<int>(m_list->GetCount());
    if (count > 0) {
        EditLine((m_current + 1) % count);
    }
    m_name->SetFocus();
}

void CTitlesDialog::OnNameFocusLost(wxFocusEvent& event) {
    KeepName();
    // Skipped so that the control still does its own focus handling.
    event.Skip();
}

void CTitlesDialog::OnOK(wxCommandEvent&) {
    // The name being typed may not have reached its line yet.
    KeepName();
    ZylNameChanges changes;
    const wxString title = m_title->GetValue();
    // The stand-in text is not a title: leaving it there (or emptying the edit) means none.
    changes.title = title == kNoTitle ? std::string() : std::string(title.utf8_str());
    for (int j = 0; j < static_cast<int>(m_list->GetCount()); ++j) {
        const unsigned n = TrackAt(j);
        const wxString line = m_list->GetString(j);
        // A line still at its default text was not named: what is stored for it stays.
        if (line != DefaultLine(n)) {
            changes.tracks[static_cast<uint8_t>(n)] = NamePart(line).utf8_str().data();
        }
    }
    std::string error;
    // On failure the dialog stays open with the typed names still in the list, so OK can be tried
    // again.
    if (!m_store.WriteNames(m_toc, changes, error)) {
        wxMessageBox(wxString::FromUTF8("The names were not stored: " + error + "."), "Trell",
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    EndModal(wxID_OK);
}
