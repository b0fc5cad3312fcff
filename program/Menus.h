// The menu bar and the accelerator table of the main frame. Each item's help string is its
// status-bar prompt from the string table.
#pragma once

#include <wx/accel.h>

class wxMenuBar;
class wxMenu;

wxMenuBar* BuildMenuBar();
wxAcceleratorTable BuildAccelerators();
// The "Device ID" pop-up of the options menu.
wxMenu* FindDeviceMenu(wxMenuBar* bar);
