// Shared pieces of the controls' tests: a fake owner that records every call, tables of contents
// with easy arithmetic, a test frame with a placeholder, event pumping and pixel reading.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/disc/CDToc.h"
#include "engine/names/CDNamesSource.h"
#include "program/controls/DiscMap.h"
#include "program/controls/DisplayOwner.h"
#include "tests/engine/disc/TocFixture.h"

namespace controls_test {

inline CCDTime Block(int32_t block) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(block), 0) << block;
    return t;
}

inline int32_t BlockOf(const CCDTime& t) {
    int32_t b = 0;
    t.GetTime(b);
    return b;
}

// Three audio tracks at blocks 0, 100000 and 200000, lead-out 250000: on a 500-column scale one
// column is 500 blocks, so the tracks start at x 0, 200 and 400 and the lead-out is at 500.
inline CCDToc ThreeTracks() {
    const CDToc raw = disc_test::MakeToc(1, {{0}, {100000}, {200000}}, 250000);
    return CCDToc(&raw, nullptr);
}

// A data track from block 0, audio tracks from 25000 (x 50) and 150000 (x 300).
inline CCDToc DataFirst() {
    const CDToc raw = disc_test::MakeToc(1, {{0, true}, {25000}, {150000}}, 250000);
    return CCDToc(&raw, nullptr);
}

struct SetCall {
    std::optional<int32_t> start;  // block numbers
    std::optional<int32_t> stop;
    uint32_t flags;
    bool notify;
    bool absolute;
};

class FakeNames : public CCDNamesSource {
  public:
    std::vector<std::string> names;  // names[i] for track i + 1
    std::vector<int> asked;
    bool LoadNames() override { return true; }
    bool SetDisc(const CCDToc&, uint32_t) override { return true; }
    bool Reserved(uint32_t) override { return false; }
    bool GetCDTitle(char*, uint16_t) override { return false; }
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override {
        asked.push_back(track);
        EXPECT_EQ(size, 128);
        if (track < 1 || track > names.size() || names[track - 1].empty()) {
            return false;
        }
        std::strncpy(buffer, names[track - 1].c_str(), size - 1);
        buffer[size - 1] = '\0';
        return true;
    }
    void Flush() override {}
};

// The owner as the main view behaves towards the displays: it clamps a new time into the audio
// area, keeps start <= stop and tells every display when notify is set.
class FakeOwner : public CDisplayOwner {
  public:
    CCDToc toc;
    CCDTime start;
    CCDTime stop;
    std::vector<SetCall> sets;
    int previews = 0;
    FakeNames* names = nullptr;
    std::vector<CDiscMap*> displays;

    const CCDToc& GetToc() const override { return toc; }
    void GetSelection(const CCDTime*& s, const CCDTime*& e) const override {
        s = &start;
        e = &stop;
    }
    void SetSelection(const CCDTime* s, const CCDTime* e, uint32_t flags, bool notify,
                      bool absolute) override {
        SetCall call{std::nullopt, std::nullopt, flags, notify, absolute};
        if (s != nullptr) {
            call.start = BlockOf(*s);
            start = Clamped(*call.start);
        }
        if (e != nullptr) {
            call.stop = BlockOf(*e);
            stop = Clamped(*call.stop);
        }
        sets.push_back(call);
        if (notify) {
            for (CDiscMap* d : displays) {
                d->SelectionChanged();
            }
        }
    }
    void Preview(bool) override { ++previews; }
    CCDNamesSource* GetNamesSource() override { return names; }

  private:
    CCDTime Clamped(int32_t block) const {
        if (!toc.TocValid()) {
            return Block(std::max(block, 0));
        }
        const int32_t lo = static_cast<int32_t>(toc.TrackBlock(toc.FirstAudioTrack()));
        const int32_t hi = static_cast<int32_t>(toc.TrackBlock(toc.LastTrack() + 1));
        return Block(std::clamp(block, lo, hi));
    }
};

// Lets the toolkit deliver what is pending, for at least ms milliseconds.
inline void Pump(int ms = 30) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    } while (wxGetLocalTimeMillis() < end);
}

// Pumps until done() holds or a generous limit passes (the limit only stops a broken test).
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end) {
            return false;
        }
        // One round at a time, so that the test looks as soon as the awaited event is in.
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(1);
    }
    return true;
}

// Simulated mouse and keyboard input aimed at one window, and what that window has been handed
// of it (counted before the window's own handlers run). Simulated input is only queued at the X
// server; with many processes on one display it arrives whenever the server and this process get
// to it, so every action waits until the window has seen its event, never for a fixed time. An
// action returns false when its event did not arrive within the generous limit.
class SimulatedInput : public wxEventFilter {
  public:
    struct Seen {
        int motions = 0;
        int downs = 0;
        int ups = 0;
        int doubles = 0;
        int timers = 0;  // timer events of timers the window owns
        wxPoint lastMotion{-100000, -100000};
        wxPoint lastMotionAnywhere{-100000, -100000};  // on screen, in any window
        std::vector<int> keysUp;
    };

    SimulatedInput() { wxEvtHandler::AddFilter(this); }
    ~SimulatedInput() override {
        // A failed test must not leave a button or Ctrl held for the next test on the display.
        if (m_buttonHeld) {
            Up();
        }
        if (m_ctrlHeld) {
            ReleaseCtrl();
        }
        wxEvtHandler::RemoveFilter(this);
    }
    SimulatedInput(const SimulatedInput&) = delete;
    SimulatedInput& operator=(const SimulatedInput&) = delete;

    // Aims at w and counts afresh.
    void Watch(wxWindow* w) {
        m_window = w;
        m_seen = Seen{};
    }
    const Seen& seen() const { return m_seen; }

    // Moves the pointer to a screen point and waits until the window has seen a motion there. A
    // pointer already on the point sends nothing, so it is first moved one pixel aside.
    bool MoveTo(const wxPoint& screen) {
        if (wxGetMousePosition() == screen) {
            const wxPoint aside = screen + wxPoint(1, 0);
            m_sim.MouseMove(aside);
            if (!PumpUntil([&] { return wxGetMousePosition() == aside; })) {
                return false;
            }
        }
        const wxPoint client = m_window->ScreenToClient(screen);
        m_sim.MouseMove(screen);
        return PumpUntil([&] { return m_seen.lastMotion == client; });
    }
    bool Down() {
        const int before = m_seen.downs;
        m_buttonHeld = true;
        m_sim.MouseDown();
        return PumpUntil([&] { return m_seen.downs > before; });
    }
    bool Up() {
        const int before = m_seen.ups;
        m_buttonHeld = false;
        m_sim.MouseUp();
        return PumpUntil([&] { return m_seen.ups > before; });
    }
    bool Click() {
        const int before = m_seen.ups;
        m_sim.MouseClick();
        return PumpUntil([&] { return m_seen.ups > before; });
    }
    bool DoubleClick() {
        const int doubles = m_seen.doubles;
        const int ups = m_seen.ups;
        m_sim.MouseDblClick();
        return PumpUntil([&] { return m_seen.doubles > doubles && m_seen.ups >= ups + 2; });
    }
    // A key pressed and released on the focused window; waits for its release there.
    bool Char(int key, int modifiers = wxMOD_NONE) {
        const size_t before = m_seen.keysUp.size();
        m_sim.Char(key, modifiers);
        return PumpUntil([&] {
            return std::find(m_seen.keysUp.begin() + static_cast<std::ptrdiff_t>(before),
                             m_seen.keysUp.end(), key) != m_seen.keysUp.end();
        });
    }
    // Moves the pointer onto another of the test's windows at a screen point and waits until that
    // window has seen it there. The server hands out events in order, so whatever was sent before
    // (a click on a disabled window, which no window is given) has then been dealt with too.
    bool Fence(const wxPoint& screen) {
        if (wxGetMousePosition() == screen) {
            m_sim.MouseMove(screen + wxPoint(1, 0));
        }
        m_sim.MouseMove(screen);
        return PumpUntil([&] { return m_seen.lastMotionAnywhere == screen; });
    }
    // The simulator itself, for input the watched window is not given.
    wxUIActionSimulator& Simulator() { return m_sim; }

    // Ctrl held for the mouse events that follow (they carry it wherever the focus is); waits
    // until the server's keyboard state has it.
    bool HoldCtrl() {
        m_ctrlHeld = true;
        m_sim.KeyDown(WXK_CONTROL);
        return PumpUntil([] { return wxGetKeyState(WXK_CONTROL); });
    }
    bool ReleaseCtrl() {
        m_ctrlHeld = false;
        m_sim.KeyUp(WXK_CONTROL);
        return PumpUntil([] { return !wxGetKeyState(WXK_CONTROL); });
    }

    int FilterEvent(wxEvent& e) override {
        if (m_window == nullptr) {
            return Event_Skip;
        }
        const wxEventType t = e.GetEventType();
        if (t == wxEVT_MOTION) {
            auto* w = wxDynamicCast(e.GetEventObject(), wxWindow);
            if (w != nullptr) {
                m_seen.lastMotionAnywhere =
                    w->ClientToScreen(static_cast<wxMouseEvent&>(e).GetPosition());
            }
        }
        if (t == wxEVT_TIMER) {
            m_seen.timers += static_cast<wxTimerEvent&>(e).GetTimer().GetOwner() == m_window;
        } else if (e.GetEventObject() == m_window) {
            if (t == wxEVT_MOTION) {
                ++m_seen.motions;
                m_seen.lastMotion = static_cast<wxMouseEvent&>(e).GetPosition();
            } else if (t == wxEVT_LEFT_DOWN) {
                ++m_seen.downs;
            } else if (t == wxEVT_LEFT_UP) {
                ++m_seen.ups;
            } else if (t == wxEVT_LEFT_DCLICK) {
                ++m_seen.doubles;
            } else if (t == wxEVT_KEY_UP) {
                m_seen.keysUp.push_back(static_cast<wxKeyEvent&>(e).GetKeyCode());
            }
        }
        return Event_Skip;
    }

  private:
    wxUIActionSimulator m_sim;
    wxWindow* m_window = nullptr;
    Seen m_seen;
    bool m_buttonHeld = false;
    bool m_ctrlHeld = false;
};

// A shown frame with a placeholder at a known rectangle, the way the main form holds one.
class TestFrame {
  public:
    explicit TestFrame(const wxRect& placeholderRect, wxWindowID id = 101) {
        frame = new wxFrame(nullptr, wxID_ANY, "controls test", wxPoint(20, 20), wxSize(760, 520));
        panel = new wxPanel(frame, wxID_ANY);
        placeholder = new wxStaticText(panel, id, "", placeholderRect.GetPosition(),
                                       placeholderRect.GetSize(), wxST_NO_AUTORESIZE);
        frame->Show();
        PumpUntil([this] { return frame->IsShownOnScreen(); });
        Pump(50);
    }
    ~TestFrame() {
        frame->Destroy();
        Pump(10);
    }
    wxFrame* frame;
    wxWindow* panel;
    wxWindow* placeholder;
};

// Colour names of a pixel: W white, K black, R red, B blue, G grey (128), ? anything else.
inline char PixelAt(const wxImage& image, int x, int y) {
    const int r = image.GetRed(x, y);
    const int g = image.GetGreen(x, y);
    const int b = image.GetBlue(x, y);
    if (r == 255 && g == 255 && b == 255)
        return 'W';
    if (r == 0 && g == 0 && b == 0)
        return 'K';
    if (r == 255 && g == 0 && b == 0)
        return 'R';
    if (r == 0 && g == 0 && b == 255)
        return 'B';
    if (r == 128 && g == 128 && b == 128)
        return 'G';
    return '?';
}

// One row (or column) of pixel names from x0 to x1 inclusive.
inline std::string Row(const wxImage& image, int y, int x0, int x1) {
    std::string s;
    for (int x = x0; x <= x1; ++x)
        s += PixelAt(image, x, y);
    return s;
}
inline std::string Column(const wxImage& image, int x, int y0, int y1) {
    std::string s;
    for (int y = y0; y <= y1; ++y)
        s += PixelAt(image, x, y);
    return s;
}

// Writes a picture under build/screenshots/ for a person to look at.
inline void Screenshot(const wxBitmap& bitmap, const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(TRELL_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(dir);
    wxImage image = bitmap.ConvertToImage();
    // Small controls are written four times enlarged, pixel for pixel, so they can be looked at.
    if (image.GetWidth() < 100) {
        image.Rescale(image.GetWidth() * 4, image.GetHeight() * 4, wxIMAGE_QUALITY_NEAREST);
    }
    EXPECT_TRUE(image.SaveFile((dir / (name + ".png")).string(), wxBITMAP_TYPE_PNG)) << name;
}

// Screen position of a client point of a window.
inline wxPoint OnScreen(wxWindow* w, int x, int y) {
    return w->ClientToScreen(wxPoint(x, y));
}

}  // namespace controls_test
