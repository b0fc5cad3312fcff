// The program's pictures, drawn as SVG so that they are sharp at any scale: the bitmap buttons'
// four images (up, down, focused, disabled), the busy cursor's four frames, the about picture
// and the program's icon.
#pragma once

#include <string>

#include <wx/bmpbndl.h>
#include <wx/colour.h>
#include <wx/cursor.h>
#include <wx/iconbndl.h>

// The state endings of a button's images: U up, D down, F focused, X disabled.
enum class ButtonState : char { Up = 'U', Down = 'D', Focused = 'F', Disabled = 'X' };

// The SVG of the image named caption + state ending ("PREVU"); empty for an unknown caption.
std::string ButtonSvg(const std::string& caption, ButtonState state);
wxBitmapBundle ButtonBitmap(const std::string& caption, ButtonState state, const wxSize& size);

wxCursor BusyCursor(int frame);
// The light grey (192, 192, 192) of the form and the dialogs.
wxColour DialogGrey();
wxBitmapBundle AboutPicture();
wxIconBundle ProgramIcons();
