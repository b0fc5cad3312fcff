// The fixture of the tests that work the main form over an emulated drive: start the program on
// a disc, read the form's texts, set times as a person types them, and look at the drive.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "drivers/common/ZylDrv.h"
#include "engine/disc/CDTime.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"
#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "tests/program/harness/GuiHarness.h"

namespace gui {

inline CCDTime Time(const char* text) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(text), 0) << text;
    return t;
}

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
    }
    void TearDown() override { CloseProgram(m_frame); }

    // Starts the program on the emulation and waits for the status text.
    void Start(const std::string& emulate, const wxString& status = "Ready") {
        m_env = std::make_unique<TestEnvironment>(emulate);
        Launch(status);
    }
    // The same in the environment the test has made (m_env).
    void Launch(const wxString& status = "Ready") {
        m_frame = StartProgram();
        ASSERT_TRUE(WaitForStartUp(m_frame));
        ASSERT_TRUE(WaitFor([&] { return Text(res::IDC_STATUS) == status; }))
            << Text(res::IDC_STATUS).utf8_string();
    }

    CMainView* View() const { return m_frame->View(); }
    wxString Text(int id) const { return ControlText(m_frame, id); }
    wxTextCtrl* Edit(int id) const { return static_cast<wxTextCtrl*>(m_frame->FindWindow(id)); }
    wxChoice* List(int id) const { return static_cast<wxChoice*>(m_frame->FindWindow(id)); }
    const CCDTime& Start() const {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        View()->GetSelection(start, stop);
        return *start;
    }
    const CCDTime& Stop() const {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        View()->GetSelection(start, stop);
        return *stop;
    }
    std::string Selection() const { return std::string(Start().Text()) + "-" + Stop().Text(); }
    // Sets the selection as the displays do (absolute times, both ends).
    void Select(const char* start, const char* stop) {
        const CCDTime a = Time(start);
        const CCDTime b = Time(stop);
        View()->SetSelection(&a, &b, SelStartGiven | SelStopGiven, true, true);
    }
    bool Enabled(int id) const { return m_frame->FindWindow(id)->IsEnabled(); }

    // Types the text into the time edit as a person does: the keys go to the focused edit,
    // over its whole text. Leaving the edit (Enter, Tab) is the test's next key.
    void Type(int id, const wxString& text) {
        ASSERT_TRUE(FocusControl(m_frame, id));
        wxTextCtrl* edit = Edit(id);
        edit->SelectAll();
        wxUIActionSimulator sim;
        if (text.empty()) {
            sim.Char(WXK_DELETE);
        } else {
            sim.Text(text.utf8_str());
        }
        ASSERT_TRUE(WaitFor([&] { return edit->GetValue() == text; })) << edit->GetValue();
    }

    // Chooses a track list's entry as the list reports a choice.
    void Choose(int id, int position) {
        wxChoice* list = List(id);
        list->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, id);
        event.SetEventObject(list);
        event.SetInt(position);
        list->ProcessWindowEvent(event);
    }

    // The drive's own output volume (both ports).
    uint16_t DriveVolume() const {
        uint16_t volume = 0;
        EXPECT_FALSE(View()->CurrentDrive()->GetCDVolume(volume));
        return volume;
    }

    // What the drive's own buttons do, past the program: the tray opens (the disc is taken
    // out), or the disc goes back in. Sent to the emulated drive as the command it is.
    void DriveButton(bool load) const {
        const uint8_t cdb[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(load ? 3 : 2), 0};
        GenericScsi record{};
        record.cdbLength = sizeof cdb;
        std::memcpy(record.cdb, cdb, sizeof cdb);
        ASSERT_FALSE(View()->Interface()->Ioctl(View()->CurrentDrive()->GetID(),
                                                ZYL_IOCTL_PASSTHROUGH, &record));
    }

    std::unique_ptr<TestEnvironment> m_env;
    CMainFrame* m_frame = nullptr;
};

}  // namespace gui
