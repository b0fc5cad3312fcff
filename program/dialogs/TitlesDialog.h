// "Edit Track Names": the title of the disc in the drive and the names of its tracks. The list
// shows one line per track, "N  name", or "N  track N" for a track without one; the name of the
// selected line is edited below the title, and Enter there keeps the name and moves on to the
// next track (after the last, back to the first), so that a whole disc is named without leaving
// the keyboard. OK writes the names into the title store; Cancel leaves them as they were.
#pragma once

#include <cstdint>

#include <wx/dialog.h>

#include "engine/disc/CDToc.h"

class CTitleStore;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class CTitlesDialog : public wxDialog {
  public:
    // The title shown while the disc has none; it is never stored as a title.
    static constexpr const char* kNoTitle = "<no title>";
    // Titles and names are kept to this many characters.
    static constexpr int kMaxName = 127;

    // For the disc of toc (a valid table), with the names the store holds for it. OK ends the
    // dialog with wxID_OK after the store has written the names and loaded them again.
    CTitlesDialog(wxWindow* parent, const CCDToc& toc, CTitleStore& store);

    // The list line of track n with a name, and the line of a track without one.
    static wxString Line(unsigned track, const wxString& name);
    static wxString DefaultLine(unsigned track);
    // The name part of a line: what follows the track number's digits and the two spaces.
    static wxString NamePart(const wxString& line);

  private:
    unsigned TrackAt(int line) const { return m_toc.FirstTrack() + static_cast<unsigned>(line); }
    // Puts the edit's text into the line being edited.
    void KeepName();
    // Makes line the one being edited: its name in the edit, selected, and its number above it.
    void EditLine(int line);

    void OnSelect(wxCommandEvent& event);
    void OnEnter(wxCommandEvent& event);
    void OnNameFocusLost(wxFocusEvent& event);
    void OnOK(wxCommandEvent& event);

    CCDToc m_toc;
    CTitleStore& m_store;
    wxTextCtrl* m_title;
    wxStaticText* m_number;
    wxTextCtrl* m_name;
    wxListBox* m_list;
    int m_current = 0;  // the line whose name the edit holds
};
