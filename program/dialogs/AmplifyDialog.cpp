/*
 * Asks for an amplification percentage and hands it back through Percent. The OK button leads to
 * OnOK, which closes the dialog only after ParseNumber accepts the text; until then, and after
 * Cancel, m_percent keeps the value the constructor was given.
 */
#include "program/dialogs/AmplifyDialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "program/Bitmaps.h"
#include "program/Resource.h"

CAmplifyDialog::CAmplifyDialog(wxWindow* parent, uint32_t percent)
    : wxDialog(parent, res::IDD_AMPLIFY, "Amplify"), m_percent(percent) {
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    SetBackgroundColour(DialogGrey());
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Increase or decrease amplitude using: "), 0,
             wxALIGN_CENTER_VERTICAL);
    m_edit = new wxTextCtrl(this, res::IDC_AMPLIFY, wxString::Format("%u", percent),
                            wxDefaultPosition, ConvertDialogToPixels(wxSize(32, 12)));
    row->Add(m_edit, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(new wxStaticText(this, wxID_ANY, "%"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    top->Add(row, 0, wxALL, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Note: 100% means no change."), 0, wxLEFT | wxRIGHT,
             10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    Centre();
    m_edit->SetFocus();
    m_edit->SelectAll();
    // Takes the place of the default handling of wxID_OK, which would close the dialog without
    // parsing the text.
    Bind(wxEVT_BUTTON, &CAmplifyDialog::OnOK, this, wxID_OK);
}

bool CAmplifyDialog::ParseNumber(const wxString& text, uint32_t& value) {
    const wxString t = text.Strip(wxString::both);
    if (t.empty()) {
        return false;
    }
    uint32_t number = 0;
    for (wxUniChar c : t) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    // Written only once every character has passed, so a refused text leaves the caller's value
    // alone. " 150 " gives 150, while "-5", "1.5" and "12%" are refused; 4294967296 wraps to 0.
    value = number;
    return true;
}

void CAmplifyDialog::OnOK(wxCommandEvent&) {
    uint32_t value = 0;
    if (!ParseNumber(m_edit->GetValue(), value)) {
        wxMessageBox("Please enter an integer.", GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        m_edit->SetFocus();
        m_edit->SelectAll();
        return;
    }
    m_percent = value;
    EndModal(wxID_OK);
}
