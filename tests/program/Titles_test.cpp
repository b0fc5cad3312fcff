// The "Edit Track Names" dialog as a person uses it: keys typed into its edits, lines chosen in
// its list, and what the settings file holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "engine/names/TitleStore.h"
#include "engine/profile/ProfileFile.h"
#include "program/Resource.h"
#include "program/dialogs/TitlesDialog.h"
#include "tests/engine/disc/TocFixture.h"
#include "tests/program/ModalDriver.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// A disc of `count` audio tracks, 20000 blocks apart, numbered from 1.
CCDToc Disc(unsigned count) {
    // Disc(3) has tracks at blocks 0, 20000 and 40000 and its lead-out at 60000.
    std::vector<disc_test::Track> tracks;
    for (unsigned i = 0; i < count; ++i) {
        tracks.push_back({i * 20000});
    }
    const CDToc raw = disc_test::MakeToc(1, tracks, count * 20000);
    return CCDToc(&raw, nullptr);
}

// Runs the dialog without the main window, on a settings file in m_env. The order matters: the
// file is written first, then the store is made and given the disc, then the dialog is built on
// that store. Googletest makes a new fixture for each test, so files and recorded boxes are not
// shared.
class Titles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }

    // The disc's section in the settings file, from entries "key=value\n...".
    void Store(const CCDToc& toc, const std::string& entries) {
        // The section name comes from CTitleStore itself, so the entries land where the store
        // looks for this disc. [Defaults] is there as a section that the dialog has no business
        // with.
        m_env.WriteConfigFile("zyl4w/zyl4w.ini",
                              "[Defaults]\nVolume=200\n\n[" +
                                  CTitleStore::SectionName(CTitleStore::DiscKey(toc)) + "]\n" +
                                  entries);
    }
    std::string Stored(const CCDToc& toc, const std::string& key) const {
        CProfileFile settings;
        settings.Load(m_env.SettingsFile());
        return settings.GetString(CTitleStore::SectionName(CTitleStore::DiscKey(toc)), key,
                                  "<none>");
    }

    // Shows the dialog; drive runs once it is on the screen and ends it.
    int Run(CTitlesDialog& dialog, const std::function<void(CTitlesDialog&)>& drive) {
        // Returns the dialog's result, such as wxID_OK. A drive that does not end the dialog
        // leaves this call waiting.
        return gui::ShowAndDrive(m_answers, dialog, [&] { drive(dialog); });
    }

    static wxListBox* List(wxDialog& d) {
        return static_cast<wxListBox*>(d.FindWindow(IDC_TITLELIST));
    }
    static wxTextCtrl* Name(wxDialog& d) {
        return static_cast<wxTextCtrl*>(d.FindWindow(IDC_TRACKNAME));
    }
    static wxTextCtrl* Title(wxDialog& d) {
        return static_cast<wxTextCtrl*>(d.FindWindow(IDC_CDTITLE));
    }
    static wxString Number(wxDialog& d) { return d.FindWindow(IDC_TRACKNUMBER)->GetLabel(); }

    // Clicks a button of the dialog with the pointer.
    static void Click(wxDialog& d, int id) {
        // Aims 8 pixels inside the button's top left corner and lets the move be handled before
        // the click. It does not wait for the click to take effect; a caller that depends on that
        // must wait itself.
        wxWindow* button = d.FindWindow(id);
        wxUIActionSimulator sim;
        sim.MouseMove(button->GetScreenRect().GetPosition() + wxPoint(8, 8));
        gui::Pump(50);
        sim.MouseClick();
    }
    // Types text into the focused edit and waits until the edit holds it.
    static void Type(wxTextCtrl* edit, const wxString& text) {
        // The keys go to whichever window has the focus, not to the edit passed in, so the caller
        // must focus it first. Only the end of the text is compared, as the typed part may follow
        // text that was there before.
        wxUIActionSimulator sim;
        const wxString before = edit->GetValue();
        sim.Text(text.utf8_str());
        EXPECT_TRUE(gui::WaitFor([&] { return edit->GetValue().EndsWith(text); }))
            << edit->GetValue() << " after " << before;
    }
    // Selects the whole text of the focused edit (so that typing replaces it).
    static void PressEnter(wxDialog& d, const wxString& expectNumber) {
        // The changed number shows that Enter was handled and the next track is in the edit.
        // expectNumber must differ from the number shown now, or the wait ends at once.
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        EXPECT_TRUE(gui::WaitFor([&] { return Number(d) == expectNumber; })) << Number(d);
    }

    gui::TestEnvironment m_env;
    gui::DialogAnswers m_answers;
};

TEST_F(Titles, ListsStoredNamesAndDefaultLinesForTracksOfOneAndTwoDigits) {
    const CCDToc toc = Disc(12);
    // Quotes around a whole value are taken off and protect its outer blanks, as for track 12. In
    // the title they enclose only one word and remain part of the text.
    Store(toc,
          "CDTitle=\"Live\" in the Park\nTrack Number 1=Intro\nTrack Number 9=Nine\n"
          "Track Number 10=Ten\nTrack Number 12=\"  Spaced  \"\n");
    CTitleStore store(m_env.SettingsFile());
    store.SetDisc(toc, 0);
    const std::string before = m_env.ReadSettings();
    CTitlesDialog dialog(nullptr, toc, store);
    std::vector<wxString> lines;
    wxString title, name9, name10, number10, firstName, firstNumber;
    const int result = Run(dialog, [&](CTitlesDialog& d) {
        for (unsigned i = 0; i < List(d)->GetCount(); ++i) {
            lines.push_back(List(d)->GetString(i));
        }
        title = Title(d)->GetValue();
        firstName = Name(d)->GetValue();
        firstNumber = Number(d);
        gui::Screenshot(&d, "titles-dialog");
        // Choosing a line in the list puts its name into the edit.
        const auto choose = [&](int line) {
            // SetSelection sends no event in wxWidgets, so the one a click would cause is built
            // and sent by hand.
            List(d)->SetSelection(line);
            wxCommandEvent select(wxEVT_LISTBOX, IDC_TITLELIST);
            select.SetInt(line);
            select.SetEventObject(List(d));
            List(d)->ProcessWindowEvent(select);
        };
        choose(8);
        name9 = Name(d)->GetValue();
        choose(9);
        name10 = Name(d)->GetValue();
        number10 = Number(d);
        Click(d, 2);
    });
    EXPECT_EQ(result, wxID_CANCEL);
    // A line is the number, two blanks and the name. Track 12 shows four blanks because two belong
    // to its name.
    const std::vector<wxString> expected = {
        "1  Intro",   "2  track 2", "3  track 3", "4  track 4", "5  track 5",   "6  track 6",
        "7  track 7", "8  track 8", "9  Nine",    "10  Ten",    "11  track 11", "12    Spaced  "};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(title, "\"Live\" in the Park");
    EXPECT_EQ(firstName, "Intro");
    EXPECT_EQ(firstNumber, "#1");
    EXPECT_EQ(name9, "Nine");
    EXPECT_EQ(name10, "Ten");
    EXPECT_EQ(number10, "#10");
    // Compares the whole file, so a change in any other section would show too.
    EXPECT_EQ(m_env.ReadSettings(), before) << "Cancel writes nothing";
}

// Nothing is stored for this disc beforehand, so the dialog opens with default names. Enter goes
// from #1 to #2, #3 and back to #1, and the file is looked at after OK.
TEST_F(Titles, EnterKeepsTheNameAndMovesToTheNextTrackWrappingAfterTheLast) {
    const CCDToc toc = Disc(3);
    CTitleStore store(m_env.SettingsFile());
    store.SetDisc(toc, 0);
    CTitlesDialog dialog(nullptr, toc, store);
    wxString wrappedName, title;
    const int result = Run(dialog, [&](CTitlesDialog& d) {
        // Type and PressEnter send keys to the focused window, so the name edit must have the
        // focus before the first key.
        EXPECT_TRUE(gui::WaitFor([&] { return Name(d)->HasFocus(); }));
        Type(Name(d), "First");  // the default text is selected: typing replaces it
        PressEnter(d, "#2");
        EXPECT_EQ(List(d)->GetString(0), "1  First");
        EXPECT_EQ(List(d)->GetSelection(), 1);
        Type(Name(d), "Second");
        PressEnter(d, "#3");
        PressEnter(d, "#1");  // track 3 keeps its default line; back to the first
        wrappedName = Name(d)->GetValue();
        title = Title(d)->GetValue();
        EXPECT_TRUE(d.IsShown()) << "Enter in the name edit does not close the dialog";
        Click(d, 1);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(wrappedName, "First");
    EXPECT_EQ(title, "<no title>");
    EXPECT_EQ(Stored(toc, "Track Number 1"), "First");
    EXPECT_EQ(Stored(toc, "Track Number 2"), "Second");
    // Walking past a track without typing must not turn its default text into a stored name.
    EXPECT_EQ(Stored(toc, "Track Number 3"), "<none>");
    EXPECT_EQ(Stored(toc, "CDTitle"), "<none>") << "the stand-in title is not stored";
    // The store has the new names at once.
    EXPECT_EQ(store.TrackName(2), "Second");
}

// Two cases that look alike in the dialog but end differently: an emptied name deletes the stored
// key, while typing the default text "track 3" over "Keep" leaves "Keep" in the file.
TEST_F(Titles, AClearedNameIsRemovedAndADefaultLineLeavesTheStoredName) {
    const CCDToc toc = Disc(3);
    Store(toc, "CDTitle=Old Title\nTrack Number 2=Old\nTrack Number 3=Keep\n");
    CTitleStore store(m_env.SettingsFile());
    store.SetDisc(toc, 0);
    CTitlesDialog dialog(nullptr, toc, store);
    const int result = Run(dialog, [&](CTitlesDialog& d) {
        EXPECT_TRUE(gui::WaitFor([&] { return Name(d)->HasFocus(); }));
        // Track 1 is passed unchanged to reach track 2, whose stored name is then emptied.
        PressEnter(d, "#2");
        wxUIActionSimulator sim;
        sim.Char(WXK_BACK);  // the name is selected: this empties the edit
        EXPECT_TRUE(gui::WaitFor([&] { return Name(d)->GetValue().empty(); }));
        PressEnter(d, "#3");
        Type(Name(d), "track 3");
        PressEnter(d, "#1");
        // An emptied name leaves the number and its two blanks; the default text does not come
        // back in the list.
        EXPECT_EQ(List(d)->GetString(1), "2  ");
        EXPECT_EQ(List(d)->GetString(2), "3  track 3");
        Title(d)->SetFocus();
        EXPECT_TRUE(gui::WaitFor([&] { return Title(d)->HasFocus(); }));
        Title(d)->SelectAll();
        sim.Char(WXK_BACK);
        EXPECT_TRUE(gui::WaitFor([&] { return Title(d)->GetValue().empty(); }));
        // This must be the last step, as it ends the dialog.
        sim.Char(WXK_RETURN);  // Enter in the title edit is OK
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(Stored(toc, "Track Number 2"), "<none>");
    EXPECT_EQ(Stored(toc, "Track Number 3"), "Keep");
    EXPECT_EQ(Stored(toc, "CDTitle"), "<none>");
    // Searches the raw text, so a key left behind with an empty value or under another section is
    // found as well.
    EXPECT_EQ(m_env.ReadSettings().find("Track Number 2"), std::string::npos);
}

TEST_F(Titles, ANameWithALineBreakIsRefusedAndTheFileStaysAsItWas) {
    const CCDToc toc = Disc(2);
    Store(toc, "Track Number 1=One\n");
    const std::string before = m_env.ReadSettings();
    CTitleStore store(m_env.SettingsFile());
    store.SetDisc(toc, 0);
    CTitlesDialog dialog(nullptr, toc, store);
    bool stillOpen = false;
    size_t longest = 0;  // of the name edit's texts
    const int result = Run(dialog, [&](CTitlesDialog& d) {
        // Text arrives in the edit as a paste would bring it.
        Name(d)->SelectAll();
        // Fills the edit to its limit of 127 characters; the "y" that follows must be dropped, so
        // the length stays 127.
        Name(d)->WriteText(wxString(127, 'x'));
        Name(d)->WriteText("y");
        longest = Name(d)->GetValue().length();
        // Written out as it stands, this name would add a second [Defaults] section with Volume=0
        // to the file. ChangeValue puts it in without sending a text event.
        Name(d)->ChangeValue("two\n[Defaults]\nVolume=0");
        Click(d, 1);
        EXPECT_TRUE(gui::WaitFor([&] { return m_answers.seen.size() >= 2; }));
        // Gives a dialog that was wrongly closing the time to do so before stillOpen is read.
        gui::Pump(100);
        stillOpen = d.IsShown();
        Click(d, 2);
    });
    EXPECT_EQ(longest, 127u);
    // Cancel as the result confirms that the earlier click on OK did not end the dialog.
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(m_answers.seen.size(), 2u);
    EXPECT_EQ(m_answers.seen[1].title, "Trell");
    EXPECT_NE(m_answers.seen[1].message.find("line break"), wxString::npos)
        << m_answers.seen[1].message;
    EXPECT_EQ(m_env.ReadSettings(), before);
}

}  // namespace
