/*
 * Reads and writes the accessible name, role and description of a window through the ATK object of
 * its GTK widget. AtkOf is the common way in; when it finds no object, the setters skip the ATK
 * part and the getters return an empty string.
 */
#include "program/controls/Accessible.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace controls {

namespace {

AtkObject* AtkOf(wxWindow* window) {
    // Null while the window has no native widget yet.
    GtkWidget* widget = window->GetHandle();
    return widget != nullptr ? gtk_widget_get_accessible(widget) : nullptr;
}

}  // namespace

void SetAccessible(wxWindow* window, const wxString& name, AccessibleRole role) {
    // Set before the ATK lookup, so the window gets its wx name even when there is no ATK object.
    window->SetName(name);
    AtkObject* atk = AtkOf(window);
    if (atk == nullptr) {
        return;
    }
    atk_object_set_name(atk, name.utf8_str());
    // There is no default case: a new AccessibleRole needs its own case here, or the object keeps
    // its old role.
    switch (role) {
        case AccessibleRole::Canvas:
            atk_object_set_role(atk, ATK_ROLE_CANVAS);
            break;
        case AccessibleRole::Slider:
            atk_object_set_role(atk, ATK_ROLE_SLIDER);
            break;
        case AccessibleRole::SpinButton:
            atk_object_set_role(atk, ATK_ROLE_SPIN_BUTTON);
            break;
    }
}

void SetAccessibleName(wxWindow* window, const wxString& name) {
    if (AtkObject* atk = AtkOf(window)) {
        atk_object_set_name(atk, name.utf8_str());
    }
}

void SetAccessibleDescription(wxWindow* window, const wxString& description) {
    if (AtkObject* atk = AtkOf(window)) {
        atk_object_set_description(atk, description.utf8_str());
    }
}

wxString AccessibleDescription(wxWindow* window) {
    AtkObject* atk = AtkOf(window);
    const char* text = atk != nullptr ? atk_object_get_description(atk) : nullptr;
    return text != nullptr ? wxString::FromUTF8(text) : wxString();
}

wxString AccessibleName(wxWindow* window) {
    AtkObject* atk = AtkOf(window);
    const char* name = atk != nullptr ? atk_object_get_name(atk) : nullptr;
    return name != nullptr ? wxString::FromUTF8(name) : wxString();
}

wxString AccessibleRoleName(wxWindow* window) {
    AtkObject* atk = AtkOf(window);
    return atk != nullptr ? wxString::FromUTF8(atk_role_get_name(atk_object_get_role(atk)))
                          : wxString();
}

}  // namespace controls
