// The options menu: what each command sets, the options text, the amplify dialog and what the
// engine is given.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/textctrl.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/dialogs/AmplifyDialog.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// Drives the options commands of the running program and checks each effect in several places: the
// options text, the menu check marks, the view's flags, the saved settings and the parameters the
// engine holds. Commands are sent by ID and take effect before the next line reads the result. The
// amplify dialog is modal, so its input is prepared before the command that opens it. The number
// parser is tested by itself, without the fixture.
class Options : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        m_frame = gui::StartProgram();
        ASSERT_TRUE(gui::WaitForStartUp(m_frame));
        ASSERT_TRUE(
            gui::WaitFor([this] { return gui::ControlText(m_frame, IDC_STATUS) == "Ready"; }));
    }
    void TearDown() override { gui::CloseProgram(m_frame); }

    // Types the text into the amplify dialog and presses OK (and Cancel, if it stays open).
    void Amplify(gui::DialogAnswers& answers, const wxString& text) {
        // The hook has to be in place before the command is sent, since the dialog blocks there
        // until it is closed. The queued step runs after the hook has returned, which is why it
        // keeps its own copy of the text.
        answers.Act([text](wxDialog* dialog) {
            dialog->CallAfter([dialog, text] {
                static_cast<wxTextCtrl*>(dialog->FindWindow(IDC_AMPLIFY))->SetValue(text);
                wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                ok.SetEventObject(dialog->FindWindow(wxID_OK));
                dialog->ProcessWindowEvent(ok);
                // The OK handler has finished by now, so a dialog that is still modal has refused
                // the text. It must be cancelled here, or the command below would not return.
                if (dialog->IsModal()) {
                    dialog->EndModal(wxID_CANCEL);
                }
            });
            return wxID_NONE;
        });
        gui::Command(m_frame, ID_AMPLIFYOPT);
    }

    // Constructed with the fixture and so already in force when SetUp starts the program; the
    // settings file is read back through it.
    gui::TestEnvironment m_env;
    CMainFrame* m_frame = nullptr;
};

// The steps build on each other: each command changes one part of the text and leaves the rest as
// earlier steps set it. The last one returns to the starting text, so the order of the table
// matters.
TEST_F(Options, TheTextFollowsEveryConversionOption) {
    EXPECT_EQ(gui::ControlText(m_frame, IDC_OPTIONS), "Stereo, 44 KHz, 16 bit");
    struct Step {
        int command;
        const char* text;
    } steps[] = {
        {ID_MIX, "Mixed Mono, 44 KHz, 16 bit"},  {ID_RATE22, "Mixed Mono, 22 KHz, 16 bit"},
        {ID_SIZE8, "Mixed Mono, 22 KHz, 8 bit"}, {ID_LEFT, "Left Mono, 22 KHz, 8 bit"},
        {ID_RIGHT, "Right Mono, 22 KHz, 8 bit"}, {ID_RATE11, "Right Mono, 11 KHz, 8 bit"},
        {ID_STEREO, "Stereo, 11 KHz, 8 bit"},    {ID_SIZE16, "Stereo, 11 KHz, 16 bit"},
        {ID_RATE44, "Stereo, 44 KHz, 16 bit"},
    };
    for (const Step& s : steps) {
        gui::Command(m_frame, s.command);
        EXPECT_EQ(gui::ControlText(m_frame, IDC_OPTIONS), s.text);
        EXPECT_TRUE(gui::Menu(m_frame, s.command).checked) << s.command;
    }
    // Choices within a group exclude each other: these two were checked during the steps and must
    // have lost their marks to later ones.
    EXPECT_FALSE(gui::Menu(m_frame, ID_MIX).checked);
    EXPECT_FALSE(gui::Menu(m_frame, ID_RATE11).checked);
}

TEST_F(Options, TheEngineGetsTheOptionsAndTheSizeTextFollows) {
    gui::Command(m_frame, ID_MIX);
    gui::Command(m_frame, ID_RATE22);
    gui::Command(m_frame, ID_SIZE8);
    gui::Command(m_frame, ID_TRIM);
    MixType mix{};
    // Rate, size and trim start at 0, a value the checks below do not accept, so they pass only if
    // the engine fills them in.
    uint16_t amplification = 0, size = 0;
    uint32_t rate = 0;
    uint8_t trim = 0;
    m_frame->View()->Engine()->GetCDDataTranslationParams(mix, amplification, rate, size, trim);
    EXPECT_EQ(mix, MixMono);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(trim, 1);
    EXPECT_TRUE(gui::Menu(m_frame, ID_TRIM).checked);
    // One second of the selection: 75 frames x 2352 bytes, halved for 8 bits, for 22 kHz and
    // for one channel; an upper bound while silence is trimmed.
    CCDTime second;
    second.SetTime(0, 1, 0);
    // 75 x 2352 is 176400 bytes for a second of CD audio; divided by 8 that leaves 22050.
    EXPECT_EQ(m_frame->View()->SelectionBytes(second), 75u * 2352 / 8);
    EXPECT_TRUE(gui::ControlText(m_frame, IDC_SIZE).StartsWith("<="));
    gui::Command(m_frame, ID_TRIM);
    EXPECT_FALSE(gui::ControlText(m_frame, IDC_SIZE).StartsWith("<="));
}

TEST_F(Options, AmplifyTakesANumberKeepsItsLow16BitsAndRefusesOtherText) {
    gui::DialogAnswers answers;
    gui::Command(m_frame, ID_MIX);
    gui::Command(m_frame, ID_RATE22);
    gui::Command(m_frame, ID_SIZE8);
    Amplify(answers, "150");
    EXPECT_EQ(gui::ControlText(m_frame, IDC_OPTIONS), "Mixed Mono, 22 KHz, 8 bit, Amplify %150");
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "Amplify");

    // The low 16 bits of 65636 are 100, and at 100 the options text leaves the amplify part out.
    Amplify(answers, "65636");  // 65536 + 100: no change
    EXPECT_EQ(m_frame->View()->Settings().amplification, 100);
    EXPECT_EQ(gui::ControlText(m_frame, IDC_OPTIONS), "Mixed Mono, 22 KHz, 8 bit");

    for (const char* refused : {"12a", "-5", "", "1.5"}) {
        // The record grows with every dialog, so it is emptied to make index 1 the refusal of this
        // round. The amplification must stay at the 100 set above.
        answers.seen.clear();
        Amplify(answers, refused);
        ASSERT_EQ(answers.seen.size(), 2u) << refused;  // the dialog, then the refusal
        EXPECT_EQ(answers.seen[1].message, "Please enter an integer.") << refused;
        EXPECT_EQ(m_frame->View()->Settings().amplification, 100) << refused;
    }
}

TEST_F(Options, DisplayOptionsFlipTheirBitsAndAreSavedAsFlags) {
    struct Toggle {
        int command;
        uint32_t bit;
    } toggles[] = {{ID_REMAINING, 0x10000},
                   {ID_ABSOLUTE, 0x20000},
                   {ID_AUTOVIEW, 0x40000},
                   {ID_OVERLAP, 0x80000}};
    // Each command flips its bit, so these checks also rely on all four being off at the start.
    for (const Toggle& t : toggles) {
        gui::Command(m_frame, t.command);
        EXPECT_TRUE(m_frame->View()->StateFlags() & t.bit) << t.command;
        EXPECT_TRUE(gui::Menu(m_frame, t.command).checked) << t.command;
    }
    gui::Command(m_frame, ID_AUTOVIEW);
    EXPECT_FALSE(m_frame->View()->StateFlags() & 0x40000);
    m_frame->View()->SaveSettings();
    // The three bits left on add up to 0xB0000, and shifted down by 16 that is 0xB, or 11. The
    // newline in the search keeps a longer number such as 110 from matching.
    EXPECT_NE(m_env.ReadSettings().find("Flags=11\n"), std::string::npos) << m_env.ReadSettings();
}

TEST(AmplifyNumber, OnlyUnsignedDecimalNumbers) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"0", true, 0}, {"100", true, 100}, {" 42 ", true, 42}, {"4294967296", true, 0},
                 {"", false, 0}, {"+1", false, 0},   {"0x10", false, 0}, {"1 2", false, 0}};
    for (const Case& c : cases) {
        // Starts at a value no case expects, so an accepted "0" has to be written to pass.
        // 4294967296 is 2 to the power 32: it is accepted, and its low 32 bits are 0. After a
        // refusal the value is not checked.
        uint32_t value = 7;
        EXPECT_EQ(CAmplifyDialog::ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
