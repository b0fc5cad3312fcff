// The platform pieces of the program: the yield function the engine calls, and the link through
// which a second start reaches the first.
#include <gtest/gtest.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/platform/InstanceLink.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

class Platform : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        gui::Drain();  // nothing left over from the start
    }
    gui::TestEnvironment m_env;
};

TEST_F(Platform, TheYieldFunctionLetsWaitingEventsThroughAndReturnsWhenNoneWait) {
    int handled = 0;
    wxEvtHandler handler;
    handler.Bind(wxEVT_THREAD, [&](wxThreadEvent&) { ++handled; });
    for (int i = 0; i < 3; ++i) {
        handler.QueueEvent(new wxThreadEvent);
    }
    for (int calls = 0; handled < 3 && calls < 1000; ++calls) {
        CMainView::YieldCallback();
    }
    EXPECT_EQ(handled, 3);
    for (int i = 0; i < 100; ++i) {
        CMainView::YieldCallback();  // nothing waiting: each call returns at once
    }
    EXPECT_EQ(handled, 3);
}

TEST_F(Platform, TheYieldFunctionMayBeEnteredFromAHandlerItRuns) {
    int depth = 0, deepest = 0, handled = 0;
    wxEvtHandler handler;
    handler.Bind(wxEVT_THREAD, [&](wxThreadEvent&) {
        ++handled;
        ++depth;
        deepest = std::max(deepest, depth);
        for (int i = 0; i < 50 && handled < 3; ++i) {
            CMainView::YieldCallback();  // a long operation inside a handler
        }
        --depth;
    });
    for (int i = 0; i < 3; ++i) {
        handler.QueueEvent(new wxThreadEvent);
    }
    EXPECT_TRUE(gui::WaitFor([&] {
        CMainView::YieldCallback();
        return handled == 3;
    }));
    EXPECT_GE(deepest, 2);
    EXPECT_EQ(depth, 0);
}

TEST_F(Platform, ASecondStartFindsTheFirstAndAsksItToRaise) {
    int raised = 0;
    {
        CInstanceLink first;
        ASSERT_TRUE(first.Claim([&] { ++raised; }));
        EXPECT_TRUE(std::filesystem::exists(CInstanceLink::SocketPath()));
        EXPECT_EQ(CInstanceLink::SocketPath().rfind(m_env.RuntimeDir(), 0), 0u);

        // (Another process finds the lock taken; that part runs with the program itself.)
        EXPECT_TRUE(CInstanceLink::AskFirstToRaise());
        EXPECT_TRUE(gui::WaitFor([&] { return raised == 1; }));
    }
    // The first has ended: nobody answers, and the next start is the only one again.
    EXPECT_FALSE(std::filesystem::exists(CInstanceLink::SocketPath()));
    EXPECT_FALSE(CInstanceLink::AskFirstToRaise());
    CInstanceLink again;
    EXPECT_TRUE(again.Claim([] {}));
    EXPECT_EQ(raised, 1);
}

}  // namespace

namespace {

TEST_F(Platform, TheBusyCursorTurnsWhileAnOperationRunsAndStopsWithIt) {
    CMainFrame* frame = gui::StartProgram();
    ASSERT_TRUE(gui::WaitForStartUp(frame));
    EXPECT_FALSE(frame->IsBusy());
    frame->View()->BeginOperation(StateViewing);
    EXPECT_TRUE(frame->IsBusy());
    EXPECT_TRUE(wxIsBusy());
    const int first = frame->CursorFrame();
    // Four frames, one every 250 ms, round and round.
    for (int step = 1; step <= 5; ++step) {
        EXPECT_TRUE(gui::WaitFor([&] { return frame->CursorFrame() == (first + step) % 4; }))
            << step;
    }
    frame->View()->EndOperation(StateViewing);
    EXPECT_FALSE(frame->IsBusy());
    EXPECT_FALSE(wxIsBusy());
    const int stopped = frame->CursorFrame();
    // Over two of the cursor's periods (the form's timer ticks every 110 ms) it stays.
    const uint64_t ticks = frame->View()->TickCount();
    ASSERT_TRUE(gui::WaitFor([&] { return frame->View()->TickCount() > ticks + 5; }));
    EXPECT_EQ(frame->CursorFrame(), stopped);
    gui::CloseProgram(frame);
}

}  // namespace
