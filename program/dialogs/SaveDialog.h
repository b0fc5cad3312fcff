// The file dialog of saving and playing sound files, on the desktop's own file chooser. Its type
// list comes from the engine's table of sound-file types: for saving, the types that can hold
// the output format (raw PCM only the disc's own 44100 Hz 16-bit stereo); for playing, the types
// that play, and movies while the movie player is there. Picking a type gives the typed name that
// type's extension ("song.old.wav" becomes "song.aif" with AIFF), a name typed without an
// extension gets the chosen type's, and the last path and type preset the next dialog (the caller
// keeps them). Replacing an existing file is asked about once, for the name really written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/filedlg.h>

#include "engine/files/SoundFileFactory.h"

class CSaveDialog : public wxFileDialog {
  public:
    struct Setup {
        wxString caption = "Save File";  // "Save Listed Files", "Play File"
        bool forPlaying = false;         // an open dialog of the types that play
        bool overwritePrompt = true;     // ask before an existing file is replaced
        bool offerMovies = true;         // the QuickTime entry (for playing: the player is there)
        // The output format: types that cannot hold it are not offered for saving.
        uint32_t sampleRate = 44100;
        uint16_t sampleBits = 16;
        bool stereo = true;
        // The last path and type index chosen (empty and 1 at first).
        std::string lastPath;
        uint32_t lastTypeIndex = 1;
    };

    CSaveDialog(wxWindow* parent, const Setup& setup);

    // After OK: the file chosen (with its extension), the 1-based index of its type in the
    // engine's table (what the next dialog is preset from), and the type itself.
    const std::string& ChosenPath() const { return m_chosen; }
    uint32_t ChosenTypeIndex() const;
    ZylFileType ChosenType() const;

    // The position in the type list of the entry shown now.
    int CurrentTypePosition() const;
    // The types the dialog lists, in its order.
    const std::vector<const ZylSoundFileType*>& Offered() const { return m_offered; }
    // The types a setup lists, and the text and patterns of one entry.
    static std::vector<const ZylSoundFileType*> OfferedTypes(const Setup& setup);
    static wxString EntryText(const ZylSoundFileType& type);
    // The 1-based index of a type in the engine's table; 0 for one outside it.
    static uint32_t TypeIndex(const ZylSoundFileType& type);
    // The name with type's extension in place of everything from its first dot on; an empty
    // name stays empty.
    static wxString NameForType(const wxString& name, const ZylSoundFileType& type);
    // The last path split into the folder and the name to preset (no folder: the whole path is
    // the name).
    static void SplitPath(const std::string& path, wxString& folder, wxString& name);

  private:
    int PositionOfIndex(uint32_t index) const;
    // The file chooser's type list changed to another entry.
    void TypeChanged();
    void OnOK(wxCommandEvent& event);

    Setup m_setup;
    std::vector<const ZylSoundFileType*> m_offered;
    std::string m_chosen;
    int m_chosenPosition = 0;
};

// The check before a save of estimate bytes to path: when the file system may not hold it, asks
// message 1051 with Yes and No; true when the save goes on.
bool ConfirmFreeSpace(wxWindow* parent, const std::string& path, uint64_t estimate);
