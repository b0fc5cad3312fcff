// The program's error box: the text composed from an error value, its buttons, icon and caption,
// and the answer given back.
#include <gtest/gtest.h>

#include <cstring>

#include <wx/msgdlg.h>

#include "drivers/common/ZylDrv.h"
#include "program/ReportError.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

// Checks ShowErrorBox from error value to answer: the text it composes, the buttons and icon it
// picks, and the number it returns. DialogAnswers stands in for the user, giving a preset answer
// and recording each box in its seen list. The result is 0 when there was no error and no box, 1
// for a retry, and 2 otherwise.
class ErrorBox : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
};

// The record is static so that the pointer given to the error outlives this call. Each call
// overwrites it, so the case table below relies on every error keeping its own content once the
// next one is made.
CZylOSAPIErr DriverError(uint16_t code, const unsigned char* sense) {
    static OSAPIErr record;
    record = OSAPIErr{sense, 0, code};
    CZylOSAPIErr error;
    error = &record;
    return error;
}

TEST_F(ErrorBox, TextsOfTheExamples) {
    // Sense key 5 (illegal request), additional sense length 10, ASC 0x24 at byte 12.
    unsigned char sense[32] = {0x70, 0, 5, 0, 0, 0, 0, 10, 0, 0, 0, 0, 36, 0, 0, 0, 0, 0};
    // Byte 7 claims 200 more bytes, far past the 32 stored, so the text must stop at byte 31; the
    // 9 there shows that the last byte is still printed. In 0x12 only the low four bits are the
    // sense key: 2, not ready.
    unsigned char longSense[32] = {0x70, 0, 0x12, 0, 0, 0, 0, 200};
    longSense[31] = 9;
    std::string longTail;
    for (int i = 8; i < 32; ++i) {
        longTail += " " + std::to_string(longSense[i]) + ",";
    }
    // In the first case the length of 10 covers bytes 8 to 17, which puts the 36 of byte 12 fifth
    // in the list. CZylFileErr takes the OS error first, then the program's code; a code with no
    // text, such as 999, is shown as its number.
    struct Case {
        const char* what;
        CZylErr error;
        std::string text;
    } cases[] = {
        {"sense data", DriverError(2, sense),
         "Driver Error: Device error - Additional Info: - SCSI Check Condition, Sense Key: "
         "Illegal request/command parameter - Additional Data 0, 0, 0, 0, 36, 0, 0, 0, 0, 0,"},
        {"a length beyond the stored bytes", DriverError(2, longSense),
         "Driver Error: Device error - Additional Info: - SCSI Check Condition, Sense Key: "
         "Device not ready - Additional Data" +
             longTail},
        {"no sense data", DriverError(7, nullptr),
         "Driver Error: The ID does not reference a valid device."},
        {"an OS error", CZylFileErr(3, 2),
         std::string("File Error: Error opening file, OS Error = '") + std::strerror(3) + "'"},
        {"only an OS error", CZylFileErr(2, 0),
         std::string("File Error: File Error:, OS Error = '") + std::strerror(2) + "'"},
        {"a code without text", CZylFileErr(0, 999), "File Error: 999"},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case keeps the count of boxes at one.
        gui::DialogAnswers answers;
        answers.Answer(wxID_OK);
        EXPECT_EQ(ShowErrorBox(nullptr, c.error, false), 2) << c.what;
        ASSERT_EQ(answers.seen.size(), 1u) << c.what;
        EXPECT_EQ(answers.seen[0].message.utf8_string(), c.text) << c.what;
        EXPECT_EQ(answers.seen[0].title, "Trell");
    }
}

// OK means retry only where a retry was offered; in a box with OK alone it gives 2, the same as
// Cancel.
TEST_F(ErrorBox, RetryOrOkAndWhatTheAnswerGivesBack) {
    struct Case {
        bool retry;
        int answer;
        int result;
        long style;
    } cases[] = {
        {true, wxID_OK, 1, wxOK | wxCANCEL | wxICON_EXCLAMATION},
        {true, wxID_CANCEL, 2, wxOK | wxCANCEL | wxICON_EXCLAMATION},
        {false, wxID_OK, 2, wxOK | wxICON_STOP},
    };
    const long mask = wxOK | wxCANCEL | wxICON_EXCLAMATION | wxICON_STOP;
    for (const Case& c : cases) {
        gui::DialogAnswers answers;
        answers.Answer(c.answer);
        EXPECT_EQ(ShowErrorBox(nullptr, CZylEngineErr(0, 1), c.retry), c.result);
        ASSERT_EQ(answers.seen.size(), 1u);
        EXPECT_EQ(answers.seen[0].style & mask, c.style);
    }
    // An empty error shows nothing and returns 0, even with retry allowed, so a caller may pass a
    // result on without testing it first.
    gui::DialogAnswers none;
    EXPECT_EQ(ShowErrorBox(nullptr, CZylEngineErr(), true), 0);
    EXPECT_TRUE(none.seen.empty());
}

}  // namespace
