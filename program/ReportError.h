// The program's error box: one line of text composed from an error value (the engine writes it),
// shown with Retry and Cancel and an exclamation icon, or with OK and a stop icon; the caption is
// the program's title "Trell".
#pragma once

#include <wx/string.h>

#include "engine/errors/ZylErr.h"

class wxWindow;

// 0 when the value holds no failure (nothing is shown), 1 when Retry was chosen, else 2. detail,
// when given, is shown under the message (the driver module's advice, for example which group
// a device needs).
int ShowErrorBox(wxWindow* parent, const CZylErr& error, bool offerRetry,
                 const wxString& detail = wxString());
