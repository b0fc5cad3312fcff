// Driving a modal dialog from a test: the dialog is shown as the program shows it, and the test's
// steps run once it is on the screen; the steps end it. A dialog they leave open is a failure and
// is closed, so that a broken test does not hang.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <wx/dialog.h>

#include "tests/program/harness/GuiHarness.h"

namespace gui {

inline int ShowAndDrive(DialogAnswers& answers, wxDialog& dialog,
                        const std::function<void()>& drive) {
    answers.Act([&](wxDialog*) {
        dialog.CallAfter([&] {
            EXPECT_TRUE(WaitFor([&] { return dialog.IsShownOnScreen(); }));
            Pump(300);
            drive();
            if (!WaitFor([&] { return !dialog.IsShown(); }, 10000)) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog.EndModal(wxID_CANCEL);
            }
        });
        return wxID_NONE;
    });
    return dialog.ShowModal();
}

}  // namespace gui
