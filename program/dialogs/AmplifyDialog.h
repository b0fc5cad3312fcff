// The amplify dialog: the amplification in percent, as an unsigned decimal number; a text that is
// not one is refused with "Please enter an integer." and the dialog stays open.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

class wxTextCtrl;

class CAmplifyDialog : public wxDialog {
  public:
    CAmplifyDialog(wxWindow* parent, uint32_t percent);
    // The number entered (valid after OK).
    uint32_t Percent() const { return m_percent; }

    // The number a text stands for: an unsigned decimal number (it may wrap past 32 bits, as the
    // number is kept at its field's width anyway); false for any other text.
    static bool ParseNumber(const wxString& text, uint32_t& value);

  private:
    void OnOK(wxCommandEvent& event);

    wxTextCtrl* m_edit;
    uint32_t m_percent;
};
