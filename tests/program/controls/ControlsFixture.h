// Shared pieces of the controls' tests: a fake owner that records every call, tables of contents
// with easy arithmetic, a test frame with a placeholder, event pumping and pixel reading.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <algorithm>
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
inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
    const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end) {
            return false;
        }
        Pump(5);
    }
    return true;
}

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
