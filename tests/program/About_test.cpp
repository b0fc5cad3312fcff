// The about box, the splash and the statistics dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/stattext.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/dialogs/AboutDialog.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

using namespace res;

// Dialogs are driven from inside their own modal loops: each test queues callbacks with
// DialogAnswers before the call that opens a box, and a callback reads labels or posts further
// steps. The results land in locals checked once the modal call has returned. This fixture skips
// the tests that open windows when there is no display, while the plain StatisticsTexts test needs
// none and checks the report wording directly.
class About : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
};

// Nothing here ends the dialog, so a ShowModal result of 0 must come from the splash itself. The
// flag for the button starts as true, so a callback that never ran fails the test too.
TEST_F(About, TheSplashClosesItselfAndHasNoStatisticsButton) {
    gui::TestEnvironment env;
    gui::DialogAnswers answers;
    bool statisticsShown = true;
    bool closedByItself = false;
    answers.Act([&](wxDialog* dialog) {
        // The look at the button is deferred until the dialog's event loop runs. The pointer is
        // captured by value because the parameter is gone by then.
        dialog->CallAfter([&, dialog] {
            statisticsShown = dialog->FindWindow(IDC_STATISTICS)->IsShown();
            gui::Screenshot(dialog, "about-splash");
        });
        return wxID_NONE;
    });
    CAboutDialog splash(nullptr, nullptr, true);
    const int result = splash.ShowModal();
    closedByItself = result == 0;
    EXPECT_TRUE(closedByItself);
    EXPECT_FALSE(statisticsShown);
    ASSERT_EQ(answers.seen.size(), 1u);
    EXPECT_EQ(answers.seen[0].title, "About Trell");
}

// Two modal boxes nest: the click on the statistics button opens the second box inside the handler
// of the first, so the about box is ended only after the statistics box has gone. The two
// callbacks must therefore be queued in that order.
TEST_F(About, TheAboutCommandAsksTheModuleAndOpensTheStatistics) {
    gui::TestEnvironment env;
    CMainFrame* frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(frame));
    gui::DialogAnswers answers;
    // The marker shows whether the count label was really read.
    wxString bufferLine, report, count = "<unset>";
    answers.Act([&](wxDialog* about) {
        about->CallAfter([&, about] {
            EXPECT_TRUE(about->FindWindow(IDC_STATISTICS)->IsShown());
            EXPECT_NE(about->FindWindow(IDC_ABOUTPICTURE), nullptr);
            gui::Screenshot(about, "about-box");
            wxCommandEvent click(wxEVT_BUTTON, IDC_STATISTICS);
            about->ProcessWindowEvent(click);
            about->EndModal(1);
        });
        return wxID_NONE;
    });
    answers.Act([&](wxDialog* statistics) {
        bufferLine = statistics->FindWindow(IDC_BUFFERSIZE)->GetLabel();
        count = statistics->FindWindow(IDC_BUFFERCOUNT)->GetLabel();
        report = statistics->FindWindow(IDC_INTERFACEINFO)->GetLabel();
        statistics->CallAfter([statistics] { statistics->EndModal(1); });
        return wxID_NONE;
    });
    gui::Command(frame, ID_APP_ABOUT);
    ASSERT_EQ(answers.seen.size(), 2u);
    EXPECT_EQ(answers.seen[1].title, "Statistics");
    const ZylBufferInfo& info = ProcessStatistics().info;
    EXPECT_GT(info.blocks, 0);  // the module answered
    EXPECT_EQ(bufferLine, BufferSizeText(info));
    EXPECT_EQ(count, "");
    // The module in use is named (the emulated drives' module here).
    EXPECT_EQ(report, "Driver module libzyldrvemu.so initialized");
    gui::CloseProgram(frame);
}

TEST(StatisticsTexts, BufferLineAndInterfaceReports) {
    // The size is that of one buffer: 20 blocks of 2352 bytes make 47040, with one buffer or two.
    // A second buffer changes only the wording to the plural.
    ZylBufferInfo one{20, 1, nullptr}, two{20, 2, nullptr}, none{};
    EXPECT_EQ(BufferSizeText(one), "Read Buffer size: 47040 bytes");
    EXPECT_EQ(BufferSizeText(two), "Read Buffers size: 47040 bytes");
    EXPECT_EQ(BufferSizeText(none), "Read Buffer size: 0 bytes");

    // With nt set, only the first status field decides between initialized and not. Without it,
    // the second field tells whether WINASPI.DLL was found, the third whether it is in use, and
    // the last selects the failure text; the first then decides the DOS line.
    struct Case {
        ZylModuleStatus status;
        bool nt;
        const char* report;
    } cases[] = {
        {{1, 0, 0, 0, 0}, true, "Driver module libzyldrv32.so initialized"},
        {{0, 1, 1, 0, 0}, true, "Driver module libzyldrv32.so not initialized"},
        {{0, 0, 0, 0, 0}, false, "WINASPI.DLL not found\nDOS Aspi not loaded - NO ASPI PRESENT"},
        {{1, 0, 0, 0, 0}, false, "WINASPI.DLL not found\nDOS Aspi manager being used"},
        {{0, 1, 1, 0, 0}, false, "Using Windows ASPI\n"},
        {{1, 1, 0, 0, 225},
         false,
         "Could not initialize Windows aspi: DOS Aspi manager does not support Win Aspi\n"
         "DOS Aspi manager being used"},
        {{0, 1, 0, 0, 226},
         false,
         "Could not initialize Windows aspi: Windows operating mode not supported\n"
         "DOS Aspi not loaded - NO ASPI PRESENT"},
        {{0, 1, 0, 0, 227},
         false,
         "Could not initialize Windows aspi: No DOS aspi manager loaded\n"
         "DOS Aspi not loaded - NO ASPI PRESENT"},
        {{0, 1, 0, 0, 228},
         false,
         "Could not initialize Windows aspi: Initialize failed, reason unknown\n"
         "DOS Aspi not loaded - NO ASPI PRESENT"},
        {{1, 1, 0, 0, 229},
         false,
         "Could not initialize Windows aspi: unknown code 229\nDOS Aspi manager being used"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterfaceReport(c.status, c.nt, "libzyldrv32.so"), c.report);
    }
    EXPECT_EQ(InterfaceReport({}, true, ""), "No driver module loaded");
}

}  // namespace
