// The sound-file dialog on the desktop's file chooser: its type list, the name following the type,
// the extension of a bare name, the preset from the last choice, the question before replacing a
// file, and the question before a save that may not fit.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include "program/dialogs/SaveDialog.h"
#include "tests/program/ModalDriver.h"
#include "tests/program/harness/GuiHarness.h"
#include "tests/support/SmallDisk.h"

namespace {

namespace fs = std::filesystem;

std::vector<wxString> Entries(const CSaveDialog::Setup& setup) {
    std::vector<wxString> texts;
    for (const ZylSoundFileType* type : CSaveDialog::OfferedTypes(setup)) {
        texts.push_back(CSaveDialog::EntryText(*type));
    }
    return texts;
}

// The chooser's combo box of types, found among all its widgets, the internal ones too.
void FindCombo(GtkWidget* widget, gpointer found) {
    auto** combo = static_cast<GtkWidget**>(found);
    if (*combo != nullptr) {
        return;
    }
    if (GTK_IS_COMBO_BOX_TEXT(widget)) {
        gchar* first = nullptr;
        GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(widget));
        GtkTreeIter it;
        if (gtk_tree_model_get_iter_first(model, &it)) {
            gtk_tree_model_get(model, &it, 0, &first, -1);
        }
        if (first != nullptr && g_str_has_prefix(first, "Windows WAVE")) {
            *combo = widget;
        }
        g_free(first);
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), FindCombo, found);
    }
}

// A picture of the chooser as it is on the screen, under build/screenshots/ (wx does not know the
// native dialog's size, so the window's own place is taken).
void ScreenshotOf(CSaveDialog& d, const std::string& name) {
    gui::Pump(400);
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(d.GetHandle()));
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    const wxRect rect(x, y, gdk_window_get_width(window), gdk_window_get_height(window));
    wxBitmap bitmap(rect.GetSize());
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    const fs::path dir = fs::path(TRELL_BIN_DIR).parent_path() / "screenshots";
    fs::create_directories(dir);
    EXPECT_TRUE(bitmap.SaveFile((dir / (name + ".png")).string(), wxBITMAP_TYPE_PNG));
}

class SaveDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        char name[] = "/tmp/zyl4w-save-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Shows the dialog; drive runs once it is on the screen and ends it.
    int Run(CSaveDialog& dialog, const std::function<void(CSaveDialog&)>& drive) {
        return gui::ShowAndDrive(m_answers, dialog, [&] { drive(dialog); });
    }
    static GtkFileChooser* Chooser(CSaveDialog& d) { return GTK_FILE_CHOOSER(d.GetHandle()); }
    static wxString TypedName(CSaveDialog& d) {
        gchar* name = gtk_file_chooser_get_current_name(Chooser(d));
        const wxString text = wxString::FromUTF8(name != nullptr ? name : "");
        g_free(name);
        return text;
    }
    // Picks the entry at position in the type list, as a click into the list would.
    static void PickType(CSaveDialog& d, int position) {
        GtkWidget* combo = nullptr;
        FindCombo(GTK_WIDGET(d.GetHandle()), &combo);
        ASSERT_NE(combo, nullptr);
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), position);
    }
    // Types into the name field (which has the focus), replacing what it holds.
    static void TypeName(CSaveDialog& d, const wxString& name) {
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(name.utf8_str());
        EXPECT_TRUE(gui::WaitFor([&] { return TypedName(d) == name; })) << TypedName(d);
    }

    // The message boxes shown so far (a file dialog is recorded as it enters, twice).
    std::vector<gui::DialogAnswers::Seen> Boxes() const {
        std::vector<gui::DialogAnswers::Seen> boxes;
        for (const auto& s : m_answers.seen) {
            if (s.kind == "wxMessageDialog") {
                boxes.push_back(s);
            }
        }
        return boxes;
    }

    std::string m_dir;
    gui::DialogAnswers m_answers;
};

TEST_F(SaveDialogTest, ListsTheTypesThatCanHoldTheOutputOrThatPlay) {
    CSaveDialog::Setup cd;
    EXPECT_EQ(Entries(cd),
              (std::vector<wxString>{"Windows WAVE (.wav)", "Creative Labs Voice (.voc)",
                                     "Macintosh AIFF (.aif)", "QuickTime Movie (.mov)",
                                     "Raw PCM (.raw)", "FLAC (.flac)"}));
    struct Case {
        uint32_t rate;
        uint16_t bits;
        bool stereo;
    } notRaw[] = {{22050, 16, true}, {44100, 8, true}, {44100, 16, false}, {11025, 8, false}};
    for (const Case& c : notRaw) {
        CSaveDialog::Setup s;
        s.sampleRate = c.rate;
        s.sampleBits = c.bits;
        s.stereo = c.stereo;
        EXPECT_EQ(Entries(s),
                  (std::vector<wxString>{"Windows WAVE (.wav)", "Creative Labs Voice (.voc)",
                                         "Macintosh AIFF (.aif)", "QuickTime Movie (.mov)",
                                         "FLAC (.flac)"}))
            << c.rate << " " << c.bits << " " << c.stereo;
    }
    CSaveDialog::Setup play;
    play.forPlaying = true;
    play.offerMovies = false;
    EXPECT_EQ(Entries(play),
              (std::vector<wxString>{"Windows WAVE (.wav)", "Creative Labs Voice (.voc)",
                                     "Macintosh AIFF (.aif)", "Raw PCM (.raw)"}));
    play.offerMovies = true;
    EXPECT_EQ(Entries(play).size(), 5u);  // and never FLAC, which does not play
}

TEST_F(SaveDialogTest, PickingATypeRenamesAndABareNameGetsItsExtension) {
    CSaveDialog::Setup setup;
    setup.lastPath = m_dir + "/take1.wav";
    setup.lastTypeIndex = 1;
    CSaveDialog dialog(nullptr, setup);
    wxString preset, renamed, back, folder;
    const int result = Run(dialog, [&](CSaveDialog& d) {
        preset = TypedName(d);
        gchar* current = gtk_file_chooser_get_current_folder(Chooser(d));
        folder = wxString::FromUTF8(current);
        g_free(current);
        TypeName(d, "song.old.wav");
        PickType(d, 2);
        EXPECT_TRUE(gui::WaitFor([&] { return TypedName(d) != "song.old.wav"; }));
        renamed = TypedName(d);
        ScreenshotOf(d, "save-dialog");
        PickType(d, 5);
        EXPECT_TRUE(gui::WaitFor([&] { return TypedName(d) != renamed; }));
        back = TypedName(d);
        PickType(d, 2);
        TypeName(d, "bare");
        wxUIActionSimulator().Char(WXK_RETURN);
    });
    EXPECT_EQ(preset, "take1.wav");
    EXPECT_EQ(folder, wxString(m_dir));
    EXPECT_EQ(renamed, "song.aif");
    EXPECT_EQ(back, "song.flac");
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.ChosenPath(), m_dir + "/bare.aif");
    EXPECT_EQ(dialog.ChosenType(), FileTypeAiff);
    EXPECT_EQ(dialog.ChosenTypeIndex(), 3u);
}

TEST_F(SaveDialogTest, TheLastTypePresetsTheListAndAnUnlistedOneTheEntryBeforeIt) {
    std::ofstream(m_dir + "/x.wav") << "RIFF";
    struct Case {
        bool play;  // Play File without the movie player: WAVE, VOC, AIFF, raw
        bool raw;   // saving at 44100 Hz 16-bit stereo: raw PCM listed
        uint32_t index;
        int position;
    } cases[] = {{false, true, 5, 4}, {false, false, 5, 3}, {false, false, 6, 4},
                 {false, true, 3, 2}, {true, true, 4, 2},   {true, true, 5, 3},
                 {true, true, 1, 0}};
    for (const Case& c : cases) {
        CSaveDialog::Setup setup;
        setup.forPlaying = c.play;
        setup.offerMovies = !c.play;
        setup.sampleRate = c.raw ? 44100 : 22050;
        setup.lastTypeIndex = c.index;
        setup.lastPath = m_dir + "/x.wav";
        CSaveDialog dialog(nullptr, setup);
        int shown = -1;
        Run(dialog, [&](CSaveDialog& d) {
            shown = d.CurrentTypePosition();
            EXPECT_NE(gtk_file_chooser_get_filter(Chooser(d)), nullptr) << "the list shows a type";
            d.EndModal(wxID_CANCEL);
        });
        EXPECT_EQ(shown, c.position) << c.index << (c.play ? " playing" : " saving");
    }
}

TEST_F(SaveDialogTest, ReplacingAFileIsAskedForTheNameWritten) {
    std::ofstream(m_dir + "/song.wav") << "old";
    CSaveDialog::Setup setup;
    setup.lastPath = m_dir + "/x.wav";
    CSaveDialog dialog(nullptr, setup);
    bool openAfterNo = false;
    const int result = Run(dialog, [&](CSaveDialog& d) {
        m_answers.Answer(wxID_NO);
        m_answers.Answer(wxID_YES);
        TypeName(d, "song");  // becomes song.wav, which exists
        wxUIActionSimulator().Char(WXK_RETURN);
        EXPECT_TRUE(gui::WaitFor([&] { return Boxes().size() == 1; }));
        openAfterNo = d.IsShown();
        // Save again. The chooser takes a response only once it has settled after the last one,
        // which it does not tell: the click is repeated until the question comes.
        for (int tries = 0; tries < 50 && Boxes().size() < 2; ++tries) {
            gtk_dialog_response(GTK_DIALOG(d.GetHandle()), GTK_RESPONSE_ACCEPT);
            gui::WaitFor([&] { return Boxes().size() >= 2; }, 200);
        }
    });
    EXPECT_TRUE(openAfterNo);
    ASSERT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.ChosenPath(), m_dir + "/song.wav");
    const auto boxes = Boxes();
    ASSERT_GE(boxes.size(), 2u);  // a repeated click may have asked once more
    for (const auto& box : boxes) {
        EXPECT_EQ(box.message,
                  "A file named \"song.wav\" already exists. Do you want to replace it?");
        EXPECT_EQ(box.title, "Trell");
    }
}

TEST_F(SaveDialogTest, ASaveThatMayNotFitAsksWhetherToGoOn) {
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a test file system needs root";
    }
    const std::string path = disk.Path() + "/song.wav";
    // One second of CD audio fits; a minute does not.
    EXPECT_TRUE(ConfirmFreeSpace(nullptr, path, 176400));
    EXPECT_TRUE(Boxes().empty());
    m_answers.Answer(wxID_YES);
    m_answers.Answer(wxID_NO);
    EXPECT_TRUE(ConfirmFreeSpace(nullptr, path, 60 * 176400));
    EXPECT_FALSE(ConfirmFreeSpace(nullptr, path, 60 * 176400));
    ASSERT_EQ(m_answers.seen.size(), 2u);
    EXPECT_EQ(m_answers.seen[0].message,
              "There may not be enough disk space to save the selected file(s). Do you wish to "
              "continue?");
    EXPECT_EQ(m_answers.seen[0].title, "Trell");
    EXPECT_EQ(m_answers.seen[0].style & (wxYES_NO | wxICON_QUESTION), wxYES_NO | wxICON_QUESTION);
}

}  // namespace
