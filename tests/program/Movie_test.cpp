// Movies in a real window: a .mov the engine writes, opened with the movie bar, played and
// paused with the bar's button, kept open after its end, closed, and a second movie closing the
// first. GStreamer plays into its fake sink: the real audio sinks are ranked out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include "engine/files/ZylMovFile.h"
#include "program/Resource.h"
#include "program/platform/MoviePlayer.h"
#include "tests/program/harness/GuiHarness.h"

namespace {

namespace fs = std::filesystem;

// A movie of `seconds` seconds of a quiet stereo ramp, written by the engine.
void WriteMovie(const std::string& path, int seconds) {
    // The calls follow a fixed order: open, set the format, clear the data, write samples, write
    // the header, close. The function returns void so that it can use ASSERT.
    CZylQTMovFile movie(path.c_str(), 0);
    ASSERT_EQ(movie.Open(), 0);
    ASSERT_EQ(movie.SetDataFormat(1, 44100, 16), 0);
    ASSERT_EQ(movie.ClearData(), 0);
    // One second of sound: 44100 sample pairs for two channels, 88200 values in all.
    std::vector<int16_t> samples(44100 * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The ramp runs from -2000 to 1980 and repeats every 200 values. For i = 0 the subtraction
        // wraps in size_t, and the cast to 16 bits brings it back to -2000.
        samples[i] = static_cast<int16_t>((i % 200) * 20 - 2000);
    }
    for (int s = 0; s < seconds; ++s) {
        // The length is given in bytes, not samples: 88200 values of 2 bytes are 176400. The same
        // second is written again on each pass.
        ASSERT_EQ(movie.WriteSampleData(samples.data(), static_cast<uint32_t>(samples.size() * 2)),
                  0);
    }
    ASSERT_EQ(movie.WriteSoundHeader(), 0);
    movie.Close();
}

// Gives each test a temporary directory and a visible frame whose panel holds the movie bar. SetUp
// can skip before or after the frame exists, and TearDown handles both.
class Movie : public ::testing::Test {
  protected:
    void SetUp() override {
        // Before GStreamer starts: no real audio sink, so its fake one plays.
        setenv("GST_PLUGIN_FEATURE_RANK",
               "pulsesink:NONE,alsasink:NONE,jackaudiosink:NONE,pipewiresink:NONE,osssink:NONE,"
               "oss4sink:NONE,openalsink:NONE",
               1);
        if (!gui::EnsureApp()) {
            GTEST_SKIP() << "no X display";
        }
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the name it made.
        char name[] = "/tmp/zyl4w-movie-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
        m_frame = new wxFrame(nullptr, wxID_ANY, "movie", wxPoint(30, 30), wxSize(420, 260));
        m_panel = new wxPanel(m_frame);
        m_frame->Show();
        ASSERT_TRUE(gui::WaitFor([&] { return m_frame->IsShownOnScreen(); }));
        if (!CMoviePlayer::Available(m_panel)) {
            GTEST_SKIP() << "no media backend";
        }
    }
    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->Destroy();
            // Destroy only marks a top-level window for deletion; running events lets it really go
            // before the next test.
            gui::Pump(20);
        }
        fs::remove_all(m_dir);
    }
    // Clicks the middle of the bar's button.
    static void ClickButton(CMovieBar* bar) {
        // The button's rectangle is in the bar's own coordinates, while the simulator wants screen
        // coordinates.
        const auto& b = bar->Model().button;
        wxUIActionSimulator sim;
        sim.MouseMove(bar->ClientToScreen(wxPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2)));
        gui::Pump(30);
        sim.MouseClick();
    }
    // Counts the bar windows on the panel itself, so the tests can see a leftover window even when
    // the player reports no bar. Each comparison adds 0 or 1.
    int Bars() const {
        int n = 0;
        for (wxWindow* child : m_panel->GetChildren()) {
            n += child->GetId() == res::IDC_MOVIE;
        }
        return n;
    }

    std::string m_dir;
    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    // The bar takes its place and width from this area, but its height is kBarHeight whatever the
    // 24 says.
    const wxRect m_area{40, 180, 240, 24};
};

TEST_F(Movie, PlaysAndPausesWithTheBarAndClosesWithItsBar) {
    const std::string path = m_dir + "/take.mov";
    WriteMovie(path, 3);
    CMoviePlayer player(m_panel);
    wxString error;
    ASSERT_TRUE(player.Open(path, m_area, error)) << error;
    EXPECT_TRUE(player.IsOpen());
    CMovieBar* bar = player.Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetRect(), wxRect(40, 180, 240, CMoviePlayer::kBarHeight));
    // The length is not known as soon as Open returns, so it is awaited. It is in milliseconds: 3
    // seconds give about 3000.
    ASSERT_TRUE(gui::WaitFor([&] { return bar->Model().length > 0; }));
    EXPECT_NEAR(static_cast<double>(bar->Model().length), 3000, 50);
    EXPECT_FALSE(player.IsPlaying()) << "the person starts it";

    ClickButton(bar);
    // Waiting until the position is past 400 ms puts the pause well inside the movie, so the
    // limits below tell a pause from a movie that ran to its end.
    ASSERT_TRUE(gui::WaitFor([&] { return player.IsPlaying() && bar->Model().position > 400; }));
    EXPECT_TRUE(bar->Model().playing);
    gui::Screenshot(m_frame, "movie-bar");
    ClickButton(bar);
    ASSERT_TRUE(gui::WaitFor([&] { return !player.IsPlaying() && !bar->Model().playing; }));
    const int64_t paused = bar->Model().position;
    EXPECT_GT(paused, 400);
    EXPECT_LT(paused, 3000);
    EXPECT_EQ(bar->Model().TimeText().substr(bar->Model().TimeText().size() - 4), "0:03");

    player.Close();
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.Bar(), nullptr);
    gui::Pump(20);
    EXPECT_EQ(Bars(), 0);
}

TEST_F(Movie, StaysOpenAfterItsEndAndASecondMovieClosesTheFirst) {
    const std::string first = m_dir + "/first.mov", second = m_dir + "/second.mov";
    WriteMovie(first, 1);
    WriteMovie(second, 2);
    CMoviePlayer player(m_panel);
    wxString error;
    ASSERT_TRUE(player.Open(first, m_area, error)) << error;
    ASSERT_TRUE(gui::WaitFor([&] { return player.Bar()->Model().length > 0; }));
    player.MoviePlayPause();
    // The movie is also not playing just before it starts; a position above 0 rules that moment
    // out.
    ASSERT_TRUE(
        gui::WaitFor([&] { return !player.IsPlaying() && player.Bar()->Model().position > 0; }));
    EXPECT_TRUE(player.IsOpen()) << "played to its end, the movie stays until it is closed";

    ASSERT_TRUE(player.Open(second, m_area, error)) << error;
    gui::Pump(20);
    EXPECT_EQ(Bars(), 1);
    // The bar is asked for again each time, because the first movie's bar is gone. A length near
    // 2000 instead of 1000 shows that the second movie is the one open.
    ASSERT_TRUE(gui::WaitFor([&] { return player.Bar()->Model().length > 0; }));
    EXPECT_NEAR(static_cast<double>(player.Bar()->Model().length), 2000, 50);

    // A failed Open still closes the movie that was open before, and the error text names the
    // file.
    EXPECT_FALSE(player.Open(m_dir + "/missing.mov", m_area, error));
    EXPECT_NE(error.find("missing.mov"), wxString::npos) << error;
    EXPECT_FALSE(player.IsOpen());
    gui::Pump(20);
    EXPECT_EQ(Bars(), 0);
}

}  // namespace
