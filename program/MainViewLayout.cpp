// The form's controls, laid out in dialog units of the system GUI font (a unit is a quarter of the
// font's average character width across and an eighth of its height down), so the form scales
// with the font on HiDPI screens. The form is 308 x 213 units.
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "program/Bitmaps.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"
#include "program/controls/Accessible.h"
#include "program/controls/DiscMap.h"
#include "program/controls/SpinButton.h"
#include "program/controls/VolumeSlider.h"
#include "program/controls/WaveView.h"

using namespace res;

namespace {

struct Rect {
    int x, y, w, h;
};

struct GroupBox {
    const char* label;
    Rect r;
};

// The group boxes of the form. "Status" is wider than "Options" so that its longest text,
// "Previewing -- Paused", fits beside the volume slider in the fonts of today's desktops.
constexpr GroupBox kGroups[] = {
    {"Sound", {4, 2, 64, 168}},       {"CD", {72, 2, 232, 64}},
    {"Start", {72, 68, 114, 40}},     {"Stop", {190, 68, 114, 40}},
    {"Selection", {4, 172, 100, 38}}, {"Options", {108, 172, 84, 38}},
    {"Status", {196, 172, 108, 38}},
};

struct BitmapButton {
    int id;
    const char* caption;  // names its images: caption + U, D, F, X
    Rect r;
};

// The seven buttons of the "Sound" column, then PAUSE and STOP of the "Status" group.
constexpr BitmapButton kButtons[] = {
    {IDC_PREV, "PREV", {10, 12, 52, 20}},      {IDC_VIEW, "VIEW", {10, 34, 52, 20}},
    {IDC_COPY, "COPY", {10, 56, 52, 20}},      {IDC_PLAY, "PLAY", {10, 78, 52, 20}},
    {IDC_SAVE, "SAVE", {10, 100, 52, 20}},     {IDC_PLAYF, "PLAYF", {10, 122, 52, 20}},
    {IDC_ADDLST, "ADDLST", {10, 144, 52, 20}}, {IDC_PAUSE, "PAUSE", {202, 193, 30, 14}},
    {IDC_STOP, "STOP", {236, 193, 30, 14}},
};

// The menu command each button shares its prompt with, for its tooltip.
int ButtonCommand(int id) {
    switch (id) {
        case IDC_PREV:
            return ID_PREVIEW;
        case IDC_VIEW:
            return ID_VIEWDATA;
        case IDC_COPY:
            return ID_COPYCLIP;
        case IDC_PLAY:
            return ID_PLAYCLIP;
        case IDC_SAVE:
            return ID_SAVEFILE;
        case IDC_PLAYF:
            return ID_PLAYFILE;
        case IDC_ADDLST:
            return ID_ADDLIST;
        default:
            return 0;
    }
}

struct Placeholder {
    int id;
    Rect r;
    bool white;  // the display areas are white, as their controls paint them
};

// Where the custom controls go: the disc map, the waveform view, the volume slider and the two
// spin buttons take these windows' places and IDs.
constexpr Placeholder kPlaceholders[] = {
    {IDC_DISCMAP, {78, 23, 220, 38}, true},   {IDC_WAVEVIEW, {72, 112, 232, 58}, true},
    {IDC_VOLUME, {284, 180, 14, 28}, false},  {IDC_STARTSPIN, {130, 92, 24, 12}, false},
    {IDC_STOPSPIN, {248, 92, 24, 12}, false},
};

// The order the Tab key visits the controls in, and the name each gives assistive tools: first
// the range (tracks, times, the displays, the length), then what to do with it, then the
// transport. The start-track list comes first, so that the keyboard starts there.
struct Focusable {
    int id;
    const char* name;
};
constexpr Focusable kTabOrder[] = {
    {IDC_STARTTRACK, "Start track"},
    {IDC_STARTTIME, "Start time"},
    {IDC_STARTSPIN, "Move the start"},
    {IDC_STOPTRACK, "Stop track"},
    {IDC_STOPTIME, "Stop time"},
    {IDC_STOPSPIN, "Move the stop"},
    {IDC_DISCMAP, "Disc map"},
    {IDC_WAVEVIEW, "Waveform view"},
    {IDC_LENGTH, "Selection length"},
    {IDC_PREV, "Preview"},
    {IDC_VIEW, "View"},
    {IDC_COPY, "Copy to the clipboard"},
    {IDC_PLAY, "Play the clipboard"},
    {IDC_SAVE, "Save to a file"},
    {IDC_PLAYF, "Play a file"},
    {IDC_ADDLST, "Add to the list"},
    {IDC_PAUSE, "Pause"},
    {IDC_STOP, "Stop"},
    {IDC_QTSTOP, "Stop the movie"},
    {IDC_VOLUME, "Volume"},
};

// Texts that are read, not visited: their own text is their name, and a description says what
// each shows.
constexpr Focusable kReadOnly[] = {
    {IDC_TITLE, "Disc title"},    {IDC_TRACKS, "Tracks and total time"},
    {IDC_SIZE, "Selection size"}, {IDC_OPTIONS, "Copy options"},
    {IDC_STATUS, "Status"},
};

}  // namespace

wxRect CMainView::DialogRect(int x, int y, int w, int h) const {
    return wxRect(ConvertDialogToPixels(wxPoint(x, y)), ConvertDialogToPixels(wxSize(w, h)));
}

void CMainView::CreateControls() {
    const auto at = [this](const Rect& r) { return DialogRect(r.x, r.y, r.w, r.h); };
    // The form's background and its static texts are light grey; edits and lists keep the
    // system colours.
    SetBackgroundColour(DialogGrey());

    // Group boxes first, so that the controls inside lie above them.
    for (const GroupBox& g : kGroups) {
        const wxRect r = at(g.r);
        new wxStaticBox(this, wxID_ANY, g.label, r.GetPosition(), r.GetSize());
    }

    const wxSize picture = FromDIP(wxSize(24, 24));
    for (const BitmapButton& b : kButtons) {
        const wxRect r = at(b.r);
        const wxSize size =
            b.id == IDC_PAUSE || b.id == IDC_STOP ? FromDIP(wxSize(16, 16)) : picture;
        auto* button = new wxBitmapButton(
            this, b.id, ButtonBitmap(b.caption, ButtonState::Up, size), r.GetPosition(),
            r.GetSize(), wxBU_AUTODRAW, wxDefaultValidator, b.caption);
        button->SetBitmapPressed(ButtonBitmap(b.caption, ButtonState::Down, size));
        button->SetBitmapFocus(ButtonBitmap(b.caption, ButtonState::Focused, size));
        button->SetBitmapDisabled(ButtonBitmap(b.caption, ButtonState::Disabled, size));
        if (const int command = ButtonCommand(b.id)) {
            button->SetToolTip(LoadString(command));
            m_soundButtons.push_back(button);
        }
    }
    m_pause = static_cast<wxBitmapButton*>(FindWindow(IDC_PAUSE));
    m_stop = static_cast<wxBitmapButton*>(FindWindow(IDC_STOP));
    m_pause->SetToolTip("Pause");
    m_stop->SetToolTip("Stop");
    {
        const wxRect r = at({202, 193, 20, 12});
        const wxSize size = FromDIP(wxSize(12, 12));
        auto* qtstop = new wxBitmapButton(
            this, IDC_QTSTOP, ButtonBitmap("QTSTOP", ButtonState::Up, size), r.GetPosition(),
            r.GetSize(), wxBU_AUTODRAW, wxDefaultValidator, "QTSTOP");
        qtstop->SetBitmapPressed(ButtonBitmap("QTSTOP", ButtonState::Down, size));
        qtstop->SetBitmapFocus(ButtonBitmap("QTSTOP", ButtonState::Focused, size));
        qtstop->Hide();
    }

    for (const Placeholder& p : kPlaceholders) {
        const wxRect r = at(p.r);
        auto* window = new wxWindow(this, p.id, r.GetPosition(), r.GetSize(),
                                    p.white ? wxBORDER_SUNKEN : wxBORDER_NONE);
        if (p.white) {
            window->SetBackgroundColour(*wxWHITE);
        }
    }

    // The disc's title and its track count with the total time.
    new wxStaticText(this, IDC_TITLE, "", at({78, 12, 140, 9}).GetPosition(),
                     at({78, 12, 140, 9}).GetSize(), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    new wxStaticText(this, IDC_TRACKS, "", at({218, 12, 80, 9}).GetPosition(),
                     at({218, 12, 80, 9}).GetSize(), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);

    // Start and stop: track list, time edit, spin button.
    m_startTrack = new wxChoice(this, IDC_STARTTRACK, at({78, 78, 102, 12}).GetPosition(),
                                at({78, 78, 102, 12}).GetSize());
    // Enter in a time edit takes its text as leaving it would (wxTE_PROCESS_ENTER keeps the key
    // from the form's default handling).
    m_startEdit = new wxTextCtrl(this, IDC_STARTTIME, "", at({78, 92, 50, 12}).GetPosition(),
                                 at({78, 92, 50, 12}).GetSize(), wxTE_PROCESS_ENTER);
    m_stopTrack = new wxChoice(this, IDC_STOPTRACK, at({196, 78, 102, 12}).GetPosition(),
                               at({196, 78, 102, 12}).GetSize());
    m_stopEdit = new wxTextCtrl(this, IDC_STOPTIME, "", at({196, 92, 50, 12}).GetPosition(),
                                at({196, 92, 50, 12}).GetSize(), wxTE_PROCESS_ENTER);

    // Selection: its length and its size in bytes.
    new wxStaticText(this, wxID_ANY, "Length:", at({10, 183, 28, 9}).GetPosition());
    m_lengthEdit = new wxTextCtrl(this, IDC_LENGTH, "", at({40, 181, 50, 12}).GetPosition(),
                                  at({40, 181, 50, 12}).GetSize(), wxTE_PROCESS_ENTER);
    new wxStaticText(this, wxID_ANY, "Size:", at({10, 197, 28, 9}).GetPosition());
    // (The layout's sample size "123,456,789" is no size of anything: the text stays empty until
    // a disc's selection has one.)
    m_sizeText = new wxStaticText(this, IDC_SIZE, "", at({40, 197, 62, 9}).GetPosition(),
                                  at({40, 197, 62, 9}).GetSize(), wxST_NO_AUTORESIZE);

    m_optionsText = new wxStaticText(this, IDC_OPTIONS, "Stereo, 44.1 KHz, 16 bit",
                                     at({114, 182, 72, 24}).GetPosition(),
                                     at({114, 182, 72, 24}).GetSize(), wxST_NO_AUTORESIZE);
    m_optionsText->Wrap(at({114, 182, 72, 24}).GetWidth());
    m_statusText =
        new wxStaticText(this, IDC_STATUS, "No CD Present", at({202, 182, 80, 9}).GetPosition(),
                         at({202, 182, 80, 9}).GetSize(), wxST_NO_AUTORESIZE);

    // The movie area, shown while a movie plays.
    auto* movie = new wxWindow(this, IDC_MOVIE, at({72, 112, 232, 58}).GetPosition(),
                               at({72, 112, 232, 58}).GetSize());
    movie->Hide();

    SetSize(at({0, 0, 308, 213}).GetSize());
    CreateDisplayControls();
    SetTabOrderAndNames();
}

void CMainView::CreateDisplayControls() {
    // The custom controls take their placeholders' places and IDs. The disc map and the waveform
    // view destroy theirs; the others only hide them, so they go here, and a lookup by ID finds
    // the control.
    m_discMap = new CDiscMap(*this, FindWindow(IDC_DISCMAP));
    m_waveView = new CWaveView(*this, FindWindow(IDC_WAVEVIEW));
    const auto replace = [this](int id, auto make) {
        wxWindow* placeholder = FindWindow(id);
        auto* control = make(placeholder);
        placeholder->Destroy();
        return control;
    };
    m_volume = replace(IDC_VOLUME, [](wxWindow* p) { return new CVolumeSlider(p); });
    m_startSpin = replace(IDC_STARTSPIN, [](wxWindow* p) { return new CSpinButton(p); });
    m_stopSpin = replace(IDC_STOPSPIN, [](wxWindow* p) { return new CSpinButton(p); });
    m_volume->SetRange(0, 255);
}

void CMainView::SetTabOrderAndNames() {
    wxWindow* previous = nullptr;
    for (const Focusable& f : kTabOrder) {
        wxWindow* w = FindWindow(f.id);
        if (!w) {
            continue;
        }
        controls::SetAccessibleName(w, f.name);
        if (previous) {
            w->MoveAfterInTabOrder(previous);
        } else {
            w->MoveBeforeInTabOrder(GetChildren().GetFirst()->GetData());
        }
        previous = w;
    }
    for (const Focusable& f : kReadOnly) {
        if (wxWindow* w = FindWindow(f.id)) {
            controls::SetAccessibleDescription(w, f.name);
        }
    }
}
