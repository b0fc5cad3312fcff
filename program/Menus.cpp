/*
 * Builds the main frame's menu bar and accelerator table from constant item lists, and finds the
 * device pop-up again in a finished bar. BuildMenuBar first puts a filter in front of the wx
 * assertion handler, because adding items with IDs above 0x7FFF could otherwise raise an
 * assertion, and then turns the lists into menus whose help strings LoadString finds by command
 * ID. A new command therefore needs a row in its list here and one in the string table. The device
 * pop-up starts with a placeholder, and FindDeviceMenu reaches it by title.
 */
#include "program/Menus.h"

#include <iterator>

#include <wx/menu.h>

#include "program/Resource.h"
#include "program/StringTable.h"

using namespace res;

namespace {

// Used both to create the pop-up and to find it. It holds no ampersand, so it equals the label
// text that wx returns with the mnemonics removed.
constexpr const char* kDeviceMenuTitle = "Device ID";

// Items of one pop-up: command ID (0 a separator), text with its shortcut, check item.
struct Item {
    int id;
    // An ampersand marks the mnemonic, and a tab separates the label from the shortcut, which wx
    // turns into an accelerator. Separators leave this null, since their text is not read.
    const char* text;
    bool check;
};

wxMenu* MakeMenu(const Item* items, size_t count) {
    wxMenu* menu = new wxMenu;
    for (size_t i = 0; i < count; ++i) {
        if (items[i].id == 0) {
            menu->AppendSeparator();
        } else {
            menu->Append(items[i].id, wxString::FromUTF8(items[i].text), LoadString(items[i].id),
                         items[i].check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
    return menu;
}

// Takes the count from the array's type, so a list can gain or lose rows without a number to
// update.
template <size_t N>
wxMenu* MakeMenu(const Item (&items)[N]) {
    return MakeMenu(items, N);
}

// The handler that was active before the filter. If it is null, FilterAssert reports nothing.
wxAssertHandler_t g_defaultAssertHandler = nullptr;

// The command IDs above 0x7FFF (the list and edit commands, the drive entries) are the program's
// own numbers. wx checks menu IDs against the signed 16-bit range that Windows messages carry;
// GTK keeps the full int, so that one check is left out and every other assertion stays.
void FilterAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    // Both parts must match, so the same message with another condition still gets through.
    // ID_EJECT, 32769 or 0x8001, is already past 0x7FFF.
    if (msg == "invalid itemid value" && cond.Contains("0x7fff")) {
        return;
    }
    if (g_defaultAssertHandler) {
        g_defaultAssertHandler(file, line, func, cond, msg);
    }
}

void InstallAssertFilter() {
    static bool installed = false;
    // A second install would make the filter its own default handler, and the next assertion would
    // recurse without end. The flag keeps it to one install however many bars are built.
    if (!installed) {
        installed = true;
        g_defaultAssertHandler = wxSetAssertHandler(&FilterAssert);
    }
}

}  // namespace

wxMenuBar* BuildMenuBar() {
    InstallAssertFilter();
    static const Item kFile[] = {
        {ID_NEWLIST, "&New List\tCtrl+N", false},
        {ID_OPENLIST, "&Open List...\tCtrl+O", false},
        {ID_CLOSELIST, "&Close\tCtrl+W", false},
        {ID_SAVELIST, "&Save List...\tCtrl+S", false},
        {ID_SAVELISTAS, "Save List &As...", false},
        {0, nullptr, false},
        {ID_EDITITEM, "&Edit Item", false},
        {ID_DELETEITEM, "&Delete Item", false},
        {ID_SAVELISTED, "Save &Listed CD Audio to Files...\tCtrl+K", false},
        {0, nullptr, false},
        {ID_APP_EXIT, "E&xit", false},
    };
    static const Item kEdit[] = {
        {ID_EDIT_UNDO, "&Undo\tCtrl+Z", false},   {0, nullptr, false},
        {ID_EDIT_CUT, "Cu&t\tCtrl+X", false},     {ID_EDIT_COPY, "&Copy\tCtrl+C", false},
        {ID_EDIT_PASTE, "&Paste\tCtrl+V", false}, {ID_EDIT_CLEAR, "C&lear", false},
    };
    static const Item kCD[] = {
        {ID_PREVIEW, "&Preview CD Audio\tCtrl+R", false},
        {ID_VIEWDATA, "&View CD Audio Data\tCtrl+D", false},
        {ID_COPYCLIP, "Copy CD &Audio to Clipboard\tCtrl+Y", false},
        {ID_PLAYCLIP, "&Play from Clipboard\tCtrl+B", false},
        {ID_SAVEFILE, "&Save CD Audio to File...\tCtrl+A", false},
        {ID_PLAYFILE, "Play from &File...\tCtrl+F", false},
        {ID_ADDLIST, "Add to L&ist\tCtrl+L", false},
        {0, nullptr, false},
        {ID_SETSTART, "Set Sta&rt\tAlt+[", false},
        {ID_SETSTOP, "Set St&op\tAlt+]", false},
        {0, nullptr, false},
        {ID_EJECT, "&Eject CD\tCtrl+E", false},
    };
    // These are independent check items, not radio items: wx does not clear the others when one is
    // chosen, so the command handling has to keep the group consistent. The rates and sizes below
    // work the same way.
    static const Item kChannels[] = {
        {ID_STEREO, "&Stereo", true},
        {ID_MIX, "&Mix", true},
        {ID_LEFT, "&Left", true},
        {ID_RIGHT, "&Right", true},
    };
    static const Item kRates[] = {
        {ID_RATE44, "&44 KHz", true},
        {ID_RATE22, "&22 KHz", true},
        {ID_RATE11, "&11 KHz", true},
    };
    static const Item kSizes[] = {
        {ID_SIZE8, "&8 Bit", true},
        {ID_SIZE16, "&16 Bit", true},
    };
    // The closing separator divides these items from the device pop-up, which is appended after
    // them.
    static const Item kOptions[] = {
        {ID_AMPLIFYOPT, "&Amplify...", false},
        {ID_TRIM, "&Trim Digital Silence", true},
        {0, nullptr, false},
        {ID_OVERLAP, "&Overlap Reads", true},
        {0, nullptr, false},
        {ID_ABSOLUTE, "&Show Absolute Time", true},
        {ID_REMAINING, "Show Re&maining Time", true},
        {ID_AUTOVIEW, "Auto &View", true},
        {ID_ZOOM, "&Zoom\tCtrl+M", false},
        {0, nullptr, false},
    };
    static const Item kTitles[] = {
        {ID_EDITTITLES, "Edit Titles!", false},
    };
    static const Item kHelp[] = {
        {ID_HELP_INDEX, "&Index", false},
        {ID_HELP_USING, "&Using Help", false},
        {0, nullptr, false},
        {ID_APP_ABOUT, "&About...", false},
    };

    // Assembled here because MakeMenu fills only a new menu, and this one has submenus before its
    // listed items.
    wxMenu* options = new wxMenu;
    options->AppendSubMenu(MakeMenu(kChannels), "&Channels");
    options->AppendSubMenu(MakeMenu(kRates), "Sample &Rate");
    options->AppendSubMenu(MakeMenu(kSizes), "Sample Si&ze");
    for (const Item& item : kOptions) {
        if (item.id == 0) {
            options->AppendSeparator();
        } else {
            options->Append(item.id, item.text, LoadString(item.id),
                            item.check ? wxITEM_CHECK : wxITEM_NORMAL);
        }
    }
    // The drive entries go in front of the placeholder on the first tick of the form's timer.
    wxMenu* devices = new wxMenu;
    devices->Append(ID_DEVICE_PLACEHOLDER, "44");
    options->AppendSubMenu(devices, kDeviceMenuTitle);

    // The bar takes ownership of each menu appended to it.
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(MakeMenu(kFile), "&File");
    bar->Append(MakeMenu(kEdit), "&Edit");
    bar->Append(MakeMenu(kCD), "&CD");
    bar->Append(options, "&Options");
    bar->Append(MakeMenu(kTitles), "&Titles");
    bar->Append(MakeMenu(kHelp), "&Help");
    return bar;
}

wxMenu* FindDeviceMenu(wxMenuBar* bar) {
    // FindMenu ignores mnemonics, so "Options" matches the title "&Options". A null bar is treated
    // like a bar without that menu.
    const int options = bar ? bar->FindMenu("Options") : wxNOT_FOUND;
    if (options == wxNOT_FOUND) {
        return nullptr;
    }
    wxMenu* menu = bar->GetMenu(options);
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu() && item->GetItemLabelText() == kDeviceMenuTitle) {
            return item->GetSubMenu();
        }
    }
    return nullptr;
}

wxAcceleratorTable BuildAccelerators() {
    // The shortcuts the menu texts do not already carry, and the second keys of the edit
    // commands.
    const wxAcceleratorEntry entries[] = {
        {wxACCEL_CTRL, WXK_INSERT, ID_EDIT_COPY},   {wxACCEL_SHIFT, WXK_DELETE, ID_EDIT_CUT},
        {wxACCEL_SHIFT, WXK_INSERT, ID_EDIT_PASTE}, {wxACCEL_ALT, WXK_BACK, ID_EDIT_UNDO},
        {wxACCEL_NORMAL, WXK_ESCAPE, IDC_STOP},     {wxACCEL_NORMAL, WXK_F1, ID_HELP},
        {wxACCEL_SHIFT, WXK_F1, ID_CONTEXT_HELP},   {wxACCEL_NORMAL, WXK_F6, ID_NEXT_PANE},
        {wxACCEL_SHIFT, WXK_F6, ID_PREV_PANE},
    };
    return wxAcceleratorTable(static_cast<int>(std::size(entries)), entries);
}
