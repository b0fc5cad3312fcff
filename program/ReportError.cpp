/*
 * Turns an error value into a modal message box and the user's answer into a number.
 */
#include "program/ReportError.h"

#include <wx/msgdlg.h>

#include "engine/errors/ErrorMessage.h"
#include "program/StringTable.h"

int ShowErrorBox(wxWindow* parent, const CZylErr& error, bool offerRetry, const wxString& detail) {
    if (!error) {
        return 0;
    }
    const wxString text = wxString::FromUTF8(ZylErrorMessage(error));
    const long style = offerRetry ? (wxOK | wxCANCEL | wxICON_EXCLAMATION) : (wxOK | wxICON_STOP);
    wxMessageDialog box(parent, text, LoadString(strings::IDS_APP_TITLE), style);
    if (offerRetry) {
        box.SetOKCancelLabels("&Retry", wxID_CANCEL);
    }
    if (!detail.empty()) {
        box.SetExtendedMessage(detail);
    }
    const int answer = box.ShowModal();
    // Without a Retry offer even wxID_OK gives 2; with one, cancelling the box gives 2 as well.
    return offerRetry && answer == wxID_OK ? 1 : 2;
}
