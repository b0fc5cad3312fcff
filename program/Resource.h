// The window IDs of the form's controls and the command IDs of the menus: the numbers other code
// (and the tests) find them by, so they never change.
#pragma once

namespace res {

// Controls of the main form.
enum ControlId : int {
    IDC_DISCMAP = 101,
    IDC_TITLE = 102,
    IDC_STARTTRACK = 104,
    IDC_STARTSPIN = 105,
    IDC_STOPTRACK = 107,
    IDC_PREV = 110,
    IDC_VIEW = 111,
    IDC_COPY = 112,
    IDC_PLAY = 113,
    IDC_SAVE = 114,
    IDC_PLAYF = 115,
    IDC_ADDLST = 116,
    IDC_LENGTH = 117,
    IDC_SIZE = 118,
    IDC_OPTIONS = 119,
    IDC_WAVEVIEW = 120,
    IDC_PAUSE = 122,
    IDC_STOP = 123,
    IDC_STARTTIME = 132,
    IDC_STOPTIME = 133,
    IDC_VOLUME = 135,
    IDC_STATUS = 136,
    IDC_STOPSPIN = 137,
    IDC_TRACKS = 138,
    IDC_MOVIE = 148,
    IDC_QTSTOP = 149,
};

// Controls of the dialogs.
enum DialogControlId : int {
    IDC_AMPLIFY = 130,
    IDC_ABOUTPICTURE = 131,
    IDC_STATISTICS = 144,
    IDC_BUFFERSIZE = 145,
    IDC_BUFFERCOUNT = 146,
    IDC_INTERFACEINFO = 147,
    IDC_TITLELIST = 129,  // the titles dialog: one line per track
    IDC_CDTITLE = 140,
    IDC_TRACKNUMBER = 141,
    IDC_TRACKNAME = 142,
};

// Menu commands.
enum CommandId : int {
    ID_EJECT = 32769,
    ID_PREVIEW = 32771,
    ID_VIEWDATA = 32772,
    ID_COPYCLIP = 32773,
    ID_PLAYCLIP = 32774,
    ID_SAVEFILE = 32775,
    ID_PLAYFILE = 32776,
    ID_ADDLIST = 32777,
    ID_EDITITEM = 32778,
    ID_DELETEITEM = 32779,
    ID_SAVELISTED = 32780,
    ID_SETSTART = 32781,
    ID_SETSTOP = 32782,
    ID_STEREO = 32783,
    ID_MIX = 32784,
    ID_LEFT = 32785,
    ID_RIGHT = 32786,
    ID_RATE44 = 32787,
    ID_RATE22 = 32788,
    ID_RATE11 = 32789,
    ID_SIZE8 = 32790,
    ID_SIZE16 = 32791,
    ID_AMPLIFYOPT = 32795,
    ID_TRIM = 32796,
    ID_ABSOLUTE = 32799,
    ID_REMAINING = 32800,
    ID_AUTOVIEW = 32801,
    ID_ZOOM = 32802,
    ID_OVERLAP = 32810,
    ID_EDITTITLES = 32812,
    ID_DEVICE_FIRST = 34001,  // "Device ID" entries: 34001 + index in the drive list
    ID_DEVICE_PLACEHOLDER = 34044,
    ID_DEVICE_NONE = 34045,  // the greyed "No supported drives" when no drive is listed
    ID_DEVICE_LAST = 34046,
    ID_NEWLIST = 57600,
    ID_OPENLIST = 57601,
    ID_CLOSELIST = 57602,
    ID_SAVELIST = 57603,
    ID_SAVELISTAS = 57604,
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57667,
    ID_CONTEXT_HELP = 57668,
    ID_HELP = 57669,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
};

// Status bar panes, dialogs and timers.
enum OtherId : int {
    ID_INDICATOR_READY = 59136,
    IDD_ABOUT = 100,
    IDD_AMPLIFY = 103,
    IDD_STATISTICS = 170,
    IDD_TITLES = 162,
    TIMER_FORM = 34,  // the form's 110 ms timer; also the splash's 2000 ms timer
    TIMER_BUSY = 17,  // the frame's busy-cursor animation
};

}  // namespace res
