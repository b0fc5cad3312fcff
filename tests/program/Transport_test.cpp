// The transport commands as a person uses them over an emulated drive, which plays PLAY AUDIO in
// real time: Preview with its status line, play line and volume, Pause and Resume, Set Start and
// Set Stop, Stop, Eject; View filling the waveform, stopped, and Eject and Exit during a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <wx/bmpbuttn.h>

#include "program/controls/Accessible.h"
#include "program/controls/DiscMap.h"
#include "program/controls/VolumeSlider.h"
#include "program/controls/WaveView.h"
#include "tests/program/harness/FormFixture.h"

namespace {

using namespace res;
using gui::Time;

class Transport : public gui::FormTest {
  protected:
    void Select(const char* start, const char* stop) {
        const CCDTime a = Time(start);
        const CCDTime b = Time(stop);
        View()->SetSelection(&a, &b, SelStartGiven | SelStopGiven, true, true);
        ASSERT_EQ(Selection(), std::string(start) + "-" + stop);
    }
    // Where the waveform view (zoomed to the selection, so that a second is many columns) draws
    // the play line.
    int32_t PlayX() const { return View()->WaveView()->Model().playX; }
    wxString Status() const { return Text(IDC_STATUS); }
};

TEST_F(Transport, APreviewShowsWhereItPlaysAndEndsAtTheRangeEndWithTheVolumeBack) {
    Start("sony561:demo");
    const uint16_t before = DriveVolume();
    View()->VolumeSlider()->SetPos(100);
    Select("00:04:00", "00:07:00");
    gui::Command(m_frame, ID_ZOOM);
    std::vector<int32_t> lines;
    gui::Steps steps;
    steps.Do("preview", [&] { gui::Post(m_frame, ID_PREVIEW); })
        .Until("Previewing with the position",
               [&] { return Status().StartsWith("Previewing 00:0"); })
        .Do("during the preview",
            [&] {
                EXPECT_EQ(DriveVolume(), 100 * 257);
                EXPECT_FALSE(Enabled(IDC_PREV));
                EXPECT_TRUE(Enabled(IDC_STOP));
                EXPECT_TRUE(Enabled(IDC_STARTTIME)) << "the selection stays usable";
                EXPECT_FALSE(gui::Menu(m_frame, ID_PREVIEW).enabled);
                EXPECT_TRUE(gui::Menu(m_frame, ID_SETSTART).enabled);
                lines.push_back(PlayX());
            })
        .Until("the play line moves", [&] { return PlayX() > lines[0] + 10; })
        .Until(
            "the end of the range ends it", [&] { return Status() == "Ready"; }, 15000);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(DriveVolume(), before);
    EXPECT_EQ(PlayX(), CDiscMapModel::NoPlay);
    EXPECT_EQ(View()->DiscMap()->Model().playX, CDiscMapModel::NoPlay);
    EXPECT_TRUE(Enabled(IDC_PREV));
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_EQ(View()->Settings().volume, 100);
}

}  // namespace
