// The program's string table: every text the desktop program shows, by its ID. The texts of the
// error values (headings, codes, sense keys) are the engine's table; ProgramString falls back on
// it, so one lookup serves every message ID.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace strings {

enum StringId : uint32_t {
    IDS_OPT_MIXED = 1000,  // the options text pieces, in the order the form uses them
    IDS_OPT_STEREO = 1001,
    IDS_OPT_LEFT = 1002,
    IDS_OPT_RIGHT = 1003,
    IDS_OPT_44K = 1004,
    IDS_OPT_22K = 1005,
    IDS_OPT_11K = 1006,
    IDS_OPT_16BIT = 1007,
    IDS_OPT_8BIT = 1008,
    IDS_OPT_AMPLIFY = 1009,
    IDS_DISK_SPACE = 1051,  // the question before a save that may not fit
    IDS_READY = 1100,       // the status texts
    IDS_NO_CD = 1101,
    IDS_PREVIEWING = 1102,
    IDS_PLAYING_FILE = 1103,
    IDS_SAVING = 1104,
    IDS_PAUSED = 1105,
    IDS_PLAYING_CLIP = 1107,
    IDS_SAVING_CLIP = 1108,
    IDS_VIEWING = 1106,
    IDS_NO_AUDIO = 1109,
    IDS_MOVIE = 1110,
    IDS_APP_TITLE = 57344,
    IDS_IDLE_MESSAGE = 57345,
    IDS_INDICATOR_READY = 59136,
};

}  // namespace strings

// The text of the ID, or null when neither the program's table nor the engine's has it.
const char* ProgramString(uint32_t id);
// The same as a wxString; empty when there is none.
wxString LoadString(uint32_t id);
