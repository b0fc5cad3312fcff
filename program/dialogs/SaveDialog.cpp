#include "program/dialogs/SaveDialog.h"

#include <gtk/gtk.h>

#include <filesystem>

#include <wx/msgdlg.h>

#include "engine/session/FreeSpace.h"
#include "program/StringTable.h"

namespace {

// The entry texts of the types the program has always listed; others are named from the table.
const char* KnownEntryText(ZylFileType type) {
    switch (type) {
        case FileTypeWave:
            return "Windows WAVE (.wav)";
        case FileTypeVoc:
            return "Creative Labs Voice (.voc)";
        case FileTypeAiff:
            return "Macintosh AIFF (.aif)";
        case FileTypeQTMovie:
            return "QuickTime Movie (.mov)";
        case FileTypeRaw:
            return "Raw PCM (.raw)";
        default:
            return nullptr;
    }
}

// The chooser's patterns are matched case by case: "*.wav" would hide SONG.WAV. The plain
// pattern comes first, as wx takes the first one for the extension of a new name.
wxString Patterns(const ZylSoundFileType& type) {
    wxString patterns;
    for (const char* extension : type.extensions) {
        wxString anyCase;
        for (const char* c = extension; *c != '\0'; ++c) {
            const wxString lower(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
            const wxString upper(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
            anyCase += lower == upper ? lower : "[" + lower + upper + "]";
        }
        patterns += wxString(patterns.empty() ? "" : ";") + "*." + extension + ";*." + anyCase;
    }
    return patterns;
}

extern "C" void OnFilterNotify(GObject*, GParamSpec*, gpointer dialog) {
    static_cast<wxEvtHandler*>(dialog)->CallAfter([dialog] {
        // Run after the chooser has finished switching its filter.
        wxEvtHandler* handler = static_cast<wxEvtHandler*>(dialog);
        wxCommandEvent event(wxEVT_CHOICE, wxID_ANY);
        handler->ProcessEvent(event);
    });
}

}  // namespace

std::vector<const ZylSoundFileType*> CSaveDialog::OfferedTypes(const Setup& setup) {
    std::vector<const ZylSoundFileType*> offered;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        const bool movie = row.type == FileTypeQTMovie;
        if (movie && !setup.offerMovies) {
            continue;
        }
        if (setup.forPlaying
                ? (row.readable || movie)
                : row.writable && row.formats.Allows(setup.sampleRate, setup.sampleBits,
                                                     setup.stereo ? 2 : 1)) {
            offered.push_back(&row);
        }
    }
    return offered;
}

wxString CSaveDialog::EntryText(const ZylSoundFileType& type) {
    const char* known = KnownEntryText(type.type);
    return known != nullptr ? wxString(known)
                            : wxString::Format("%s (.%s)", type.name, type.extensions.front());
}

uint32_t CSaveDialog::TypeIndex(const ZylSoundFileType& type) {
    const auto& all = ZylSoundFileTypes();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].type == type.type) {
            return static_cast<uint32_t>(i + 1);
        }
    }
    return 0;
}

wxString CSaveDialog::NameForType(const wxString& name, const ZylSoundFileType& type) {
    if (name.empty()) {
        return name;
    }
    return name.BeforeFirst('.') + "." + type.extensions.front();
}

void CSaveDialog::SplitPath(const std::string& path, wxString& folder, wxString& name) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = wxString::FromUTF8(path);
        return;
    }
    folder = wxString::FromUTF8(path.substr(0, slash == 0 ? 1 : slash));
    name = wxString::FromUTF8(path.substr(slash + 1));
}

CSaveDialog::CSaveDialog(wxWindow* parent, const Setup& setup)
    : m_setup(setup), m_offered(OfferedTypes(setup)) {
    wxString wildcard;
    for (const ZylSoundFileType* type : m_offered) {
        wildcard +=
            wxString(wildcard.empty() ? "" : "|") + EntryText(*type) + "|" + Patterns(*type);
    }
    wxString folder, name;
    SplitPath(setup.lastPath, folder, name);
    // Replacing is asked by OnOK, for the name with its extension; the chooser would ask about
    // the name as typed.
    Create(parent, setup.caption, folder, setup.forPlaying ? wxString() : name, wildcard,
           setup.forPlaying ? wxFD_OPEN : wxFD_SAVE);
    m_chosenPosition = PositionOfIndex(setup.lastTypeIndex);
    SetFilterIndex(m_chosenPosition);
    // The last file is selected when the list shows its type: the chooser would drop a filter
    // that hides the file selected.
    if (setup.forPlaying && !m_offered.empty() &&
        ZylSoundFileTypeOfPath(setup.lastPath) == m_offered[m_chosenPosition]) {
        SetPath(wxString::FromUTF8(setup.lastPath));
    }
    // wx 3.2 on GTK neither reports the type list's changes to a customize hook nor keeps
    // GetCurrentlySelectedFilterIndex: the chooser's own notification is the one to follow.
    g_signal_connect(GetHandle(), "notify::filter", G_CALLBACK(OnFilterNotify),
                     static_cast<wxEvtHandler*>(this));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { TypeChanged(); });
    Bind(wxEVT_BUTTON, &CSaveDialog::OnOK, this, wxID_OK);
}

int CSaveDialog::PositionOfIndex(uint32_t index) const {
    // A type not listed now (raw PCM at 22050 Hz, a movie without the player) presets the entry
    // listed before it.
    int position = 0;
    for (size_t i = 0; i < m_offered.size(); ++i) {
        if (TypeIndex(*m_offered[i]) <= index) {
            position = static_cast<int>(i);
        }
    }
    return position;
}

uint32_t CSaveDialog::ChosenTypeIndex() const {
    return m_offered.empty() ? 0 : TypeIndex(*m_offered[m_chosenPosition]);
}

ZylFileType CSaveDialog::ChosenType() const {
    return m_offered.empty() ? FileTypeNone : m_offered[m_chosenPosition]->type;
}

int CSaveDialog::CurrentTypePosition() const {
    // While the chooser holds no filter (it drops it now and then while it changes), wx's
    // GetFilterIndex would fail its assertion.
    if (gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(GetHandle())) == nullptr) {
        return m_chosenPosition;
    }
    const int position = GetFilterIndex();
    return position >= 0 && position < static_cast<int>(m_offered.size()) ? position
                                                                          : m_chosenPosition;
}

void CSaveDialog::TypeChanged() {
    if (m_setup.forPlaying || m_offered.empty()) {
        return;  // an open dialog has no typed name
    }
    const int position = CurrentTypePosition();
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(GetHandle());
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    const wxString name = wxString::FromUTF8(typed != nullptr ? typed : "");
    g_free(typed);
    const wxString renamed = NameForType(name, *m_offered[position]);
    if (renamed != name) {
        SetFilename(renamed);
    }
}

void CSaveDialog::OnOK(wxCommandEvent& event) {
    m_chosenPosition = CurrentTypePosition();
    std::filesystem::path path(GetPath().utf8_str().data());
    if (!m_setup.forPlaying && !m_offered.empty() &&
        path.filename().string().find('.') == std::string::npos) {
        path += std::string(".") + m_offered[m_chosenPosition]->extensions.front();
    }
    std::error_code ec;
    if (!m_setup.forPlaying && m_setup.overwritePrompt && std::filesystem::exists(path, ec)) {
        const wxString question =
            wxString::Format("A file named \"%s\" already exists. Do you want to replace it?",
                             wxString::FromUTF8(path.filename().string()));
        wxMessageDialog ask(this, question, "Trell", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES) {
            return;  // the dialog stays for another name
        }
    }
    m_chosen = path.string();
    event.Skip();  // the file dialog ends itself
}

bool ConfirmFreeSpace(wxWindow* parent, const std::string& path, uint64_t estimate) {
    if (ZylCheckFreeSpace(path, estimate).Enough()) {
        return true;
    }
    wxMessageDialog ask(parent, LoadString(strings::IDS_DISK_SPACE),
                        LoadString(strings::IDS_APP_TITLE), wxYES_NO | wxICON_QUESTION);
    return ask.ShowModal() == wxID_YES;
}
