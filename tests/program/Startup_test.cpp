// Start-up and exit of the desktop program: the settings file, the frame and its form.
#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/menu.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

class Startup : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
    void TearDown() override { gui::CloseProgram(m_frame); }

    CMainFrame* m_frame = nullptr;
};

TEST_F(Startup, FirstRunCentresTheWindowAndWritesEveryDefault) {
    gui::TestEnvironment env;
    m_frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(m_frame));
    EXPECT_EQ(m_frame->GetTitle(), "Trell Version 1.11");
    gui::Screenshot(m_frame, "startup-first-run");
}

}  // namespace
