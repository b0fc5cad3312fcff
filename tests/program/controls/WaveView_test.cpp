#include "program/controls/WaveView.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <memory>
#include <string>

#include "tests/program/controls/ControlsFixture.h"

namespace {

using namespace controls_test;

constexpr int kWidth = 612;  // 600 visible columns
constexpr int kHeight = 200;

class WaveViewTest : public testing::Test {
  protected:
    void SetUp() override { Make(ThreeTracks(), 50000, 150000); }

    void Make(const CCDToc& toc, int32_t startBlock, int32_t stopBlock) {
        frame = std::make_unique<TestFrame>(wxRect(10, 10, kWidth, kHeight), 120);
        owner.toc = toc;
        owner.start = Block(startBlock);
        owner.stop = Block(stopBlock);
        owner.names = &names;
        view = new CWaveView(owner, frame->placeholder);
        owner.displays = {view};
        input.Watch(view);
        view->SetChannelMode(CWaveViewModel::Stereo);
        Pump(40);
        view->RenderPicture();
    }

    // The first steps of the main view's View: zoom, let the cleared view repaint, ask for the
    // times and the records.
    struct HandedOut {
        CCDTime first;
        CCDTime last;
        _Viewdata* records = nullptr;
        uint32_t count = 0;
    };
    HandedOut HandOut() {
        HandedOut out;
        view->ZoomTo(owner.start, owner.stop);
        Pump();
        view->GetVisibleRange(out.first, out.last);
        view->GetColumnBuffer(out.records, out.count);
        return out;
    }

    // The View operation of the main view, with the engine's part played by filling records
    // from peakOf(column index); columns from `stopAt` on stay unfilled, as after a stopped View.
    void View(const std::function<_Viewdata(uint32_t)>& peakOf, uint32_t stopAt = UINT32_MAX) {
        const HandedOut out = HandOut();
        ASSERT_NE(out.records, nullptr);
        for (uint32_t i = 0; i < out.count && i < stopAt; ++i) {
            out.records[i] = peakOf(i);
        }
        view->FillDone();
        Pump();
    }

    CWaveViewModel::Layout Layout(bool stereo) {
        wxBitmap bitmap(10, 10, 24);
        wxMemoryDC dc(bitmap);
        dc.SetFont(view->LabelFont());
        return CWaveViewModel::VerticalLayout(kHeight, dc.GetCharHeight(), stereo);
    }

    wxImage Picture() { return view->RenderPicture().ConvertToImage(); }

    FakeOwner owner;
    FakeNames names;
    std::unique_ptr<TestFrame> frame;
    CWaveView* view = nullptr;
    SimulatedInput input;
};

_Viewdata Peaks(uint32_t left, uint32_t right, uint32_t flags = 0) {
    return {(left << 16) | right, flags | ViewFilled};
}

// The rows of a column that carry trace colour c, as the range [from, to].
std::pair<int, int> Extent(const wxImage& img, int x, char c, int y0, int y1) {
    int from = -1;
    int to = -1;
    for (int y = y0; y <= y1; ++y) {
        if (PixelAt(img, x, y) == c) {
            from = from < 0 ? y : from;
            to = y;
        }
    }
    return {from, to};
}

TEST_F(WaveViewTest, TakesThePlaceholdersPlaceWithOneRecordPerColumn) {
    EXPECT_EQ(view->GetId(), 120);
    EXPECT_EQ(view->Columns().size(), static_cast<size_t>(kWidth));
    EXPECT_TRUE(view->Model().Has(CDiscMapModel::LongLabels));
}

TEST_F(WaveViewTest, ColumnBufferMatchesTheVisibleRange) {
    Make(DataFirst(), 10000, 60000);  // the window starts inside the data track
    const auto [first, last, records, count] = HandOut();
    const uint32_t column = static_cast<uint32_t>(records - view->Columns().data());
    EXPECT_GT(column, 0u);
    EXPECT_EQ(count, 600 - column);
    // The first record belongs to the first column that is not before the first audio track.
    EXPECT_EQ(BlockOf(first), BlockOf(view->Model().TimeOf(owner.toc, column)));
    EXPECT_GE(BlockOf(first), 25000);
    EXPECT_LT(BlockOf(view->Model().TimeOf(owner.toc, column - 1)), 25000);
    EXPECT_EQ(BlockOf(last), BlockOf(view->Model().TimeOf(owner.toc, 600)));
}

// A column from `from` on with no tick, boundary or marker within one column of it, so that
// only the waveform is drawn there above the bottom band.
int FreeColumn(const CWaveView& view, const FakeOwner& owner, int from) {
    const CDiscMapModel& m = view.Model();
    std::vector<int> busy;
    for (const auto& tick : m.Ticks(owner.toc, 0, 600))
        busy.push_back(tick.x);
    for (const auto& b : m.Boundaries(owner.toc))
        busy.push_back(b.x);
    busy.push_back(m.PixelOf(owner.toc, owner.start));
    busy.push_back(m.PixelOf(owner.toc, owner.stop));
    for (int x = from;; ++x) {
        bool free = true;
        for (int b : busy)
            free = free && (b < x - 8 || b > x + 8);
        if (free)
            return x;
    }
}

TEST_F(WaveViewTest, TracesAtTheComputedHeights) {
    view->ZoomTo(owner.start, owner.stop);
    const int c0 = FreeColumn(*view, owner, 100);
    // Three columns with peaks that tell the traces apart; the View stops 30 columns later.
    auto peaks = [c0](uint32_t i) {
        const int d = static_cast<int>(i) - c0;
        if (d == 0)
            return Peaks(32768, 16384);
        if (d == 1)
            return Peaks(8192, 32768, ViewClipLeft);
        if (d == 2)
            return Peaks(20000, 4000, ViewClipRight);
        return Peaks(0, 0);
    };
    View(peaks, static_cast<uint32_t>(c0 + 30));
    struct Case {
        uint8_t mode;
        int column;  // from c0
        char colour1;
        uint32_t v1;
        char colour2;  // 0: no second trace
        uint32_t v2;
    };
    const Case cases[] = {
        {CWaveViewModel::Stereo, 0, 'K', 32768, 'K', 16384},
        {CWaveViewModel::Stereo, 1, 'R', 8192, 'K', 32768},
        {CWaveViewModel::Mix, 1, 'R', 20480, 0, 0},
        {CWaveViewModel::Mix, 2, 'R', 12000, 0, 0},
        {CWaveViewModel::Left, 2, 'K', 20000, 0, 0},
        {CWaveViewModel::Right, 2, 'R', 4000, 0, 0},
        {CWaveViewModel::Right, 0, 'K', 16384, 0, 0},
    };
    // The channel option changes only the layout: the same records are drawn again.
    for (const Case& c : cases) {
        view->SetChannelMode(c.mode);
        const bool stereo = c.mode == CWaveViewModel::Stereo;
        const CWaveViewModel::Layout l = Layout(stereo);
        const wxImage img = Picture();
        Screenshot(view->RenderPicture(), "waveview_mode" + std::to_string(c.mode));
        const int x = c0 + c.column + 6;
        const int a1 = CWaveViewModel::Amplitude(c.v1, l.half);
        const int split = stereo ? (l.c1 + l.c2) / 2 : l.c1 + l.half + 1;
        EXPECT_EQ(Extent(img, x, c.colour1, l.top, split), std::make_pair(l.c1 - a1 + 1, l.c1 + a1))
            << int(c.mode) << " " << c.column;
        if (c.colour2 != 0) {
            const int a2 = CWaveViewModel::Amplitude(c.v2, l.half);
            EXPECT_EQ(Extent(img, x, c.colour2, split + 1, l.c2 + l.half + 1),
                      std::make_pair(l.c2 - a2 + 1, l.c2 + a2))
                << int(c.mode) << " " << c.column;
        }
    }
    // Columns the stopped View never reached stay blank but for the dotted centre line: of two
    // neighbours, one carries a dot.
    view->SetChannelMode(CWaveViewModel::Mix);
    const CWaveViewModel::Layout l = Layout(false);
    const int blank = FreeColumn(*view, owner, c0 + 40) + 6;
    const wxImage img = Picture();
    const auto e1 = Extent(img, blank, 'K', l.top, l.c1 + l.half);
    const auto e2 = Extent(img, blank + 1, 'K', l.top, l.c1 + l.half);
    EXPECT_TRUE((e1 == std::make_pair(l.c1, l.c1) && e2 == std::make_pair(-1, -1)) ||
                (e2 == std::make_pair(l.c1, l.c1) && e1 == std::make_pair(-1, -1)));
    // The filled zero-peak columns draw nothing either.
    const auto zero = Extent(img, c0 + 10 + 6, 'K', l.top, l.c1 - 1);
    EXPECT_EQ(zero, std::make_pair(-1, -1));
}

TEST_F(WaveViewTest, ColumnsAreRepaintedAsTheEngineFillsThem) {
    const HandedOut out = HandOut();
    ASSERT_GT(out.count, 100u);
    const int first = static_cast<int>(out.records - view->Columns().data()) + 6;
    Pump(60);
    std::vector<wxRect> painted;
    view->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        painted.push_back(view->GetUpdateRegion().GetBox());
        e.Skip();
    });
    // The engine fills 40 records and yields; the view repaints them without being told.
    for (uint32_t i = 0; i < 40; ++i) {
        out.records[i] = Peaks(20000, 20000);
    }
    ASSERT_TRUE(PumpUntil([&] {
        for (const wxRect& r : painted) {
            if (r.GetLeft() <= first && r.GetRight() >= first + 39)
                return true;
        }
        return false;
    }));
    // After the fill is done the rest is repainted too.
    for (uint32_t i = 40; i < out.count; ++i) {
        out.records[i] = Peaks(20000, 20000);
    }
    painted.clear();
    view->FillDone();
    ASSERT_TRUE(PumpUntil([&] { return !painted.empty(); }));
    EXPECT_LE(painted.back().GetLeft(), first + 40);
    EXPECT_GE(painted.back().GetRight(), 6 + 599);
}

TEST_F(WaveViewTest, MovingAMarkerInsideKeepsTheWaveform) {
    // A swelling and fading signal, clipped where it is loudest.
    View([](uint32_t i) {
        const uint32_t left = (i * 211) % 33000;
        const uint32_t right = ((600 - i) * 173) % 33000;
        return Peaks(std::min(left, 32768u), std::min(right, 32768u),
                     (left > 31000 ? 1u : 0u) | (right > 31000 ? 2u : 0u));
    });
    Screenshot(view->RenderPicture(), "waveview_waveform");
    const uint32_t scale = view->Model().scaleWidth;
    const CCDTime moved = Block(60000);
    owner.SetSelection(&moved, nullptr, SelStartGiven, true, true);
    Pump();
    EXPECT_EQ(view->Model().scaleWidth, scale);
    EXPECT_NE(view->Columns()[300].flags & ViewFilled, 0u);
}

TEST_F(WaveViewTest, SelectionLeavingTheWindowReZoomsAndClears) {
    View([](uint32_t) { return Peaks(16000, 16000); });
    const uint32_t scale = view->Model().scaleWidth;
    const CCDTime moved = Block(240000);
    owner.SetSelection(nullptr, &moved, SelStopGiven, true, true);
    Pump();
    EXPECT_NE(view->Model().scaleWidth, scale);
    for (const _Viewdata& r : view->Columns()) {
        ASSERT_EQ(r.flags, 0u);
    }
    // The new range fits the window.
    EXPECT_LE(view->Model().PixelOf(owner.toc, owner.stop), 600);
}

TEST_F(WaveViewTest, RequestedZoomAppliesToTheNextSelection) {
    view->ZoomTo(owner.start, owner.stop);
    const int32_t scroll = view->Model().scrollOffset;
    const CCDTime inside = Block(70000);
    view->RequestZoom();
    owner.SetSelection(&inside, nullptr, SelStartGiven, true, true);
    EXPECT_NE(view->Model().scrollOffset, scroll);
    EXPECT_FALSE(view->Model().zoomRequested);
}

TEST_F(WaveViewTest, DoubleClickZoomsToTheTrackEvenWhenVisible) {
    Make(ThreeTracks(), 0, 250000);  // the whole disc is visible
    view->ZoomTo(owner.start, owner.stop);
    Pump();
    const uint32_t scale = view->Model().scaleWidth;
    ASSERT_TRUE(input.MoveTo(OnScreen(view, 300 + 6, 50)));  // track 2
    ASSERT_TRUE(input.DoubleClick());
    ASSERT_FALSE(owner.sets.empty());
    EXPECT_EQ(owner.sets.back().start, 100000);
    EXPECT_EQ(owner.sets.back().stop, 200000);
    EXPECT_NE(view->Model().scaleWidth, scale);
    EXPECT_EQ(view->Model().PixelOf(owner.toc, owner.start) >= 37, true);
    Screenshot(view->RenderPicture(), "waveview_track2");
}

TEST_F(WaveViewTest, LabelsCarryNamesAndAreCutAtTheNextTrack) {
    // Track 1 only 10 columns wide with a long name; track 2 with a short one.
    names.names = {"A rather long name for a short first track", "x"};
    const CDToc raw = disc_test::MakeToc(1, {{0}, {4170}, {150000}}, 250000);
    Make(CCDToc(&raw, nullptr), 50000, 100000);
    EXPECT_EQ(view->TrackLabel(1), "1  A rather long name for a short first track");
    EXPECT_EQ(view->TrackLabel(3), "Track 3");
    const wxImage img = Picture();
    Screenshot(view->RenderPicture(), "waveview_labels");
    const int x2 = view->Model().PixelOf(owner.toc, Block(4170)) + 6;
    EXPECT_EQ(x2, 10 + 6);
    wxBitmap probe(10, 10, 24);
    wxMemoryDC dc(probe);
    dc.SetFont(view->LabelFont());
    const int shortLabel = dc.GetTextExtent("2  x").GetWidth();
    const int top = Layout(true).top;
    int dark = 0;
    for (int y = 1; y < top; ++y) {
        for (int x = x2 + shortLabel + 4; x < x2 + 200; ++x) {
            dark += img.GetRed(x, y) < 128 ? 1 : 0;
        }
    }
    EXPECT_EQ(dark, 0);
    // The names source was asked with the track numbers (and a 128-character buffer).
    EXPECT_NE(std::find(names.asked.begin(), names.asked.end(), 3), names.asked.end());
    // The disc map keeps its short labels.
    EXPECT_FALSE(CDiscMapModel(100).Has(CDiscMapModel::LongLabels));
}

}  // namespace
