// zyl4w: the desktop program.
#include "program/App.h"

wxIMPLEMENT_APP(CZyl4wuiApp);
