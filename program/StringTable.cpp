/*
 * Finds the text for a numeric ID, first by binary search in a constant table and then in the
 * engine's message table. ProgramString does the lookup and returns a plain pointer; LoadString
 * wraps it as a wxString and turns a missing text into an empty string. Menu prompts are keyed by
 * the command IDs themselves, so renumbering a command means renumbering its row here. The rows
 * must stay in ascending ID order, since the search relies on it and nothing here checks it.
 */
#include "program/StringTable.h"

#include <algorithm>
#include <iterator>

#include "engine/errors/ErrorText.h"

namespace {

// Rows 1000 to 1009 carry their own separators, so they can be joined directly: 1001, 1004 and
// 1007 give "Stereo, 44 KHz, 16 bit". Row 1009 is a printf format, in which %%%d with 50 prints
// %50.
struct Entry {
    uint32_t id;
    // Must be UTF-8, because LoadString decodes it as such.
    const char* text;
};

// Sorted by ID. The menu commands' entries are their status-bar prompts.
constexpr Entry kStrings[] = {
    {1000, "Mixed Mono, "},
    {1001, "Stereo, "},
    {1002, "Left Mono, "},
    {1003, "Right Mono, "},
    {1004, "44 KHz, "},
    {1005, "22 KHz, "},
    {1006, "11 KHz, "},
    {1007, "16 bit"},
    {1008, "8 bit"},
    {1009, ", Amplify %%%d"},
    {1051,
     "There may not be enough disk space to save the selected file(s). Do you wish to continue?"},
    {1100, "Ready"},
    {1101, "No CD present"},
    {1102, "Previewing"},
    {1103, "Playing file"},
    {1104, "Saving"},
    {1105, " -- Paused"},
    {1106, "Viewing"},
    {1107, "Playing clipboard"},
    {1108, "Saving to clipboard"},
    {1109, "No audio tracks"},
    {1110, "Movie..."},
    {32769, "Eject the CD from the current drive"},
    {32771, "Play the current selection range through the drive's audio output"},
    {32772, "Read the current selection range and show its waveform"},
    {32773, "Copy the current selection range to the clipboard"},
    {32774, "Play audio from the clipboard"},
    {32775, "Copy the current selection range to a file"},
    {32776, "Play a sound file"},
    {32777, "Add the current selection range to the list"},
    {32778, "Edit the selected list item"},
    {32779, "Delete the selected list item"},
    {32780, "Save listed ranges to files"},
    {32781, "Set the start of the selection to the preview position"},
    {32782, "Set the stop of the selection to the preview position"},
    {32783, "Copy left and right channels in stereo"},
    {32784, "Mix left and right channels into a single channel during copy"},
    {32785, "Copy left channel only to single channel"},
    {32786, "Copy right channel only to single channel"},
    {32787, "Copy at 44100 KHz"},
    {32788, "Copy at 22050 KHz"},
    {32789, "Copy at 11025 KHz"},
    {32790, "Copy only most significant 8 bits of each sample"},
    {32791, "Copy entire sample"},
    {32795, "Display amplification options"},
    {32796, "Trim silence at beginning and end of selections"},
    {32799, "Shows times measured from start of disc"},
    {32800, "Show time remaining in status during operations"},
    {32801, "Redraw View automatically after Zoom"},
    {32802, "Rescale View to show entire selection"},
    {32810, "Check for data integrity on each read. Required for some drive models."},
    {32812, "Give the disc a title and its tracks names"},
    {34001, "SCSI Device 1"},
    {34002, "SCSI Device 2"},
    {34003, "SCSI Device 3"},
    {34004, "SCSI Device 4"},
    {34005, "SCSI Device 5"},
    {34006, "SCSI Device 6"},
    {34007, "SCSI Device 7"},
    {57344, "Trell"},
    {57345, "For Help, press F1"},
    {57600, "Start a new list of ranges"},
    {57601, "Open a list file"},
    {57602, "Close the list"},
    {57603, "Save the list"},
    {57604, "Save the list under a new name"},
    {57632, "Erase the selection"},
    {57634, "Copy the selection to the clipboard"},
    {57635, "Cut the selection to the clipboard"},
    {57637, "Insert the clipboard's text"},
    {57643, "Undo the last edit"},
    {57664, "Display program information and version"},
    {57665, "Quit the program"},
    {57666, "List the help topics"},
    {57667, "Display instructions about how to use help"},
    {57668, "Display help for clicked buttons, menus and windows"},
    {57669, "Display help for the current task or command"},
    {57680, "Switch to the next window pane"},
    {57681, "Switch back to the previous window pane"},
    {59136, "Ready"},
};

}  // namespace

const char* ProgramString(uint32_t id) {
    // Gives the first row whose ID is not below the wanted one; for 1050 that is row 1051. A row
    // out of order could make the search miss IDs that are present.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const Entry& e, uint32_t v) { return e.id < v; });
    // The end test comes first because an ID above 59136 leaves no row to read. The ID test then
    // rejects a neighbour, such as row 1051 when 1050 was asked for.
    if (it != std::end(kStrings) && it->id == id) {
        return it->text;
    }
    return ZylMessageText(id);
}

wxString LoadString(uint32_t id) {
    const char* text = ProgramString(id);
    // The null test is needed because the engine's table may not have the ID either.
    return text ? wxString::FromUTF8(text) : wxString();
}
