// Names and roles of the custom controls for assistive technologies. wxAccessible is not
// available on GTK, so the window's ATK object is named and given its role directly; the name is
// also the window's name.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace controls {

enum class AccessibleRole { Canvas, Slider, SpinButton };

void SetAccessible(wxWindow* window, const wxString& name, AccessibleRole role);
// Names a window of any kind for assistive tools, keeping its role and its window name.
void SetAccessibleName(wxWindow* window, const wxString& name);
// Says what a text shows, for a window whose name is its own (changing) text.
void SetAccessibleDescription(wxWindow* window, const wxString& description);
wxString AccessibleDescription(wxWindow* window);
// What the window reports (for tests and diagnostics): its ATK name and role name.
wxString AccessibleName(wxWindow* window);
wxString AccessibleRoleName(wxWindow* window);

}  // namespace controls
