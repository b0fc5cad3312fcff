/*
 * Builds the program's button pictures, busy cursor and icons at run time from SVG text. For a
 * button, the caption picks a template from the pictogram table, the state's colours replace its
 * placeholders, and wxWidgets renders the finished document at the size needed. The cursor is put
 * together the same way from a fixed disc and one of four sectors, while the about picture and the
 * program icons share one drawing. Nothing but constant tables is kept between calls, so no call
 * depends on an earlier one.
 */
#include "program/Bitmaps.h"

#include <map>

#include <wx/image.h>

#include "program/IconSvg.h"

namespace {

// The pictograms, on a 24 x 24 grid, in two colours: {ink} for outlines, {fill} for the
// accent. Each state colours them its own way.
const std::map<std::string, std::string>& Pictograms() {
    // Built on the first call and kept until the program ends, so the reference returned here, and
    // iterators into the map, stay valid. Keys must match a button's caption exactly, including
    // case.
    static const std::map<std::string, std::string> kPictograms = {
        // Preview: the disc, playing.
        {"PREV",
         "<circle cx='10' cy='12' r='8' fill='none' stroke='{ink}' stroke-width='2'/>"
         "<circle cx='10' cy='12' r='2' fill='{ink}'/>"
         "<path d='M14 7 L23 12 L14 17 Z' fill='{fill}' stroke='{ink}' stroke-width='1'/>"},
        // View: a waveform.
        {"VIEW",
         "<path d='M1 12 L4 12 L6 5 L9 19 L12 3 L15 21 L18 8 L20 15 L23 12' fill='none' "
         "stroke='{fill}' stroke-width='2.2' stroke-linejoin='round' stroke-linecap='round'/>"
         "<path d='M1 12 L23 12' stroke='{ink}' stroke-width='0.8'/>"},
        // Copy to the clipboard: a board with an arrow going in.
        {"COPY",
         "<rect x='5' y='4' width='15' height='18' rx='2' fill='none' stroke='{ink}' "
         "stroke-width='2'/><rect x='9' y='2' width='7' height='4' rx='1' fill='{ink}'/>"
         "<path d='M12.5 9 L12.5 17 M9 14 L12.5 18 L16 14' fill='none' stroke='{fill}' "
         "stroke-width='2.4' stroke-linecap='round' stroke-linejoin='round'/>"},
        // Play the clipboard: a board with a play mark.
        {"PLAY",
         "<rect x='5' y='4' width='15' height='18' rx='2' fill='none' stroke='{ink}' "
         "stroke-width='2'/><rect x='9' y='2' width='7' height='4' rx='1' fill='{ink}'/>"
         "<path d='M10 9 L17 13.5 L10 18 Z' fill='{fill}'/>"},
        // Save to a file: a floppy disk.
        {"SAVE",
         "<path d='M3 3 L18 3 L21 6 L21 21 L3 21 Z' fill='{fill}' stroke='{ink}' "
         "stroke-width='1.6' stroke-linejoin='round'/>"
         "<rect x='7' y='3' width='9' height='6' fill='#ffffff' stroke='{ink}' "
         "stroke-width='1.2'/><rect x='6' y='13' width='12' height='8' fill='#ffffff' "
         "stroke='{ink}' stroke-width='1.2'/>"},
        // Play a file: a page with a play mark.
        {"PLAYF",
         "<path d='M5 2 L15 2 L20 7 L20 22 L5 22 Z' fill='none' stroke='{ink}' "
         "stroke-width='1.8' stroke-linejoin='round'/><path d='M15 2 L15 7 L20 7' "
         "fill='none' stroke='{ink}' stroke-width='1.4'/>"
         "<path d='M9 10 L16 14.5 L9 19 Z' fill='{fill}'/>"},
        // Add to the list: lines and a plus.
        {"ADDLST",
         "<path d='M2 5 L14 5 M2 10 L14 10 M2 15 L10 15' stroke='{ink}' stroke-width='2' "
         "stroke-linecap='round'/><path d='M18 12 L18 22 M13 17 L23 17' stroke='{fill}' "
         "stroke-width='2.8' stroke-linecap='round'/>"},
        {"PAUSE",
         "<rect x='5' y='4' width='5' height='16' rx='1' fill='{fill}' stroke='{ink}' "
         "stroke-width='1'/><rect x='14' y='4' width='5' height='16' rx='1' fill='{fill}' "
         "stroke='{ink}' stroke-width='1'/>"},
        // The pause button's second set, while paused.
        {"RESUME",
         "<path d='M6 4 L20 12 L6 20 Z' fill='{fill}' stroke='{ink}' stroke-width='1' "
         "stroke-linejoin='round'/>"},
        {"STOP",
         "<rect x='5' y='5' width='14' height='14' rx='1.5' fill='{fill}' stroke='{ink}' "
         "stroke-width='1'/>"},
        {"QTSTOP",
         "<rect x='7' y='7' width='10' height='10' rx='1' fill='{fill}' stroke='{ink}' "
         "stroke-width='1'/>"},
    };
    return kPictograms;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would be found at every position and
// the loop would not end.
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
}

}  // namespace

std::string ButtonSvg(const std::string& caption, ButtonState state) {
    const auto it = Pictograms().find(caption);
    // An empty string means "no picture": for a caption without a pictogram, and for QTSTOP while
    // disabled. ButtonBitmap turns it into an empty bundle.
    if (it == Pictograms().end() || (caption == "QTSTOP" && state == ButtonState::Disabled)) {
        return "";
    }
    std::string ink = "#26303c", fill = "#2f6fd0", frame;
    switch (state) {
        case ButtonState::Up:
            break;
        case ButtonState::Down:  // darker and pressed in by a pixel
            fill = "#1a4790";
            break;
        case ButtonState::Focused:  // the accent turns warm, with a ring
            fill = "#e07a10";
            // The ring's one-unit stroke is centred on its edge, so a rectangle from 0.5 to 23.5
            // paints from 0 to 24 and is not clipped by the view box.
            frame =
                "<rect x='0.5' y='0.5' width='23' height='23' rx='3' fill='none' "
                "stroke='#e07a10' stroke-width='1' stroke-dasharray='2,1'/>";
            break;
        case ButtonState::Disabled:
            ink = "#9aa0a8";
            fill = "#c4c8cc";
            break;
    }
    // A copy, because the template in the table still needs its placeholders for the next state.
    std::string body = it->second;
    ReplaceAll(body, "{ink}", ink);
    ReplaceAll(body, "{fill}", fill);
    // The shift is in grid units and grows with the button: 0.8 pixel at 24 pixels, 1.6 at 48.
    const char* shift = state == ButtonState::Down ? " transform='translate(0.8,0.8)'" : "";
    // The ring stands outside the group, so the shift does not apply to it, and before it, so the
    // pictogram is drawn on top.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' viewBox='0 0 24 24'>" +
           frame + "<g" + shift + ">" + body + "</g></svg>";
}

wxBitmapBundle ButtonBitmap(const std::string& caption, ButtonState state, const wxSize& size) {
    const std::string svg = ButtonSvg(caption, state);
    return svg.empty() ? wxBitmapBundle() : wxBitmapBundle::FromSVG(svg.c_str(), size);
}

wxCursor BusyCursor(int frame) {
    // A disc whose bright sector turns a quarter per frame.
    static const char* const kSectors[4] = {
        "M16 16 L16 3 A13 13 0 0 1 29 16 Z", "M16 16 L29 16 A13 13 0 0 1 16 29 Z",
        "M16 16 L16 29 A13 13 0 0 1 3 16 Z", "M16 16 L3 16 A13 13 0 0 1 16 3 Z"};
    // The mask accepts any running counter: frame 5 gives sector 1, and -1 gives sector 3. Rising
    // numbers turn the disc clockwise.
    const std::string svg =
        std::string(
            "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'>"
            "<circle cx='16' cy='16' r='13' fill='#b8c8e0' stroke='#000000' "
            "stroke-width='2'/><path d='") +
        kSectors[frame & 3] +
        "' fill='#2f6fd0'/><circle cx='16' cy='16' r='4' fill='#ffffff' stroke='#000000' "
        "stroke-width='1.5'/></svg>";
    wxImage image = wxBitmapBundle::FromSVG(svg.c_str(), wxSize(32, 32))
                        .GetBitmap(wxSize(32, 32))
                        .ConvertToImage();
    // The hot spot is the disc's centre in the 32 x 32 image. It has to be set before the cursor
    // is made from the image, which is when it is read.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 16);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 16);
    return wxCursor(image);
}

wxBitmapBundle AboutPicture() {
    return wxBitmapBundle::FromSVG(kIconSvg, wxSize(128, 128));
}

wxIconBundle ProgramIcons() {
    wxIconBundle icons;
    // The bundle holds the vector drawing, so each size below is rendered from it and not scaled
    // from a 64-pixel bitmap.
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVG(kIconSvg, wxSize(64, 64));
    for (int size : {16, 32, 48, 64, 128}) {
        wxIcon icon;
        icon.CopyFromBitmap(bundle.GetBitmap(wxSize(size, size)));
        icons.AddIcon(icon);
    }
    return icons;
}

wxColour DialogGrey() {
    return wxColour(192, 192, 192);
}
