/*
 * Shows recorded peaks as one vertical line per pixel column and repaints them bit by bit while
 * the records are being filled. ZoomTo settles scale and scroll through the model and wipes stale
 * columns; GetColumnBuffer then lends out the records and starts a timer, whose ticks repaint
 * newly filled runs until FillDone makes a last pass. Records and shown flags share one index,
 * which is also the logical x that DrawContent paints at.
 */
#include "program/controls/WaveView.h"

#include <wx/dc.h>

#include <algorithm>

#include "engine/disc/CDToc.h"
#include "program/controls/DisplayOwner.h"
#include "program/controls/Drawing.h"

using controls::FillBox;

namespace {

const wxColour kRed(255, 0, 0);

}  // namespace

// The model is sized from the placeholder because the view's own window does not exist yet at that
// point. m_shown takes its length from m_columns, so m_columns must stay declared before it.
CWaveView::CWaveView(CDisplayOwner& owner, wxWindow* placeholder)
    : CDiscMap(owner, placeholder,
               std::make_unique<CWaveViewModel>(placeholder->GetClientSize().GetWidth()),
               "Waveform view"),
      m_columns(static_cast<size_t>(std::max(GetClientSize().GetWidth(), 0)), _Viewdata{0, 0}),
      m_shown(m_columns.size(), false),
      m_fillTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _RefreshFilled(); });
}

CWaveView::~CWaveView() {
    m_fillTimer.Stop();
}

// Records and shown flags are reset together: a flag left true would make _RefreshFilled skip that
// column after it is filled again.
void CWaveView::_ClearColumns() {
    std::fill(m_columns.begin(), m_columns.end(), _Viewdata{0, 0});
    std::fill(m_shown.begin(), m_shown.end(), false);
}

void CWaveView::ZoomTo(const CCDTime& start, const CCDTime& stop) {
    if (!Model().ZoomTo(m_owner.GetToc(), start, stop)) {
        return;
    }
    // The waveform shown so far no longer fits the scale.
    m_fillTimer.Stop();
    _ClearColumns();
    Refresh(true);
    Update();
}

void CWaveView::GetVisibleRange(CCDTime& first, CCDTime& last) const {
    Model().VisibleRange(m_owner.GetToc(), first, last);
}

void CWaveView::GetColumnBuffer(_Viewdata*& records, uint32_t& count) {
    _ClearColumns();
    const std::optional<uint32_t> column = Model().FirstColumn(m_owner.GetToc());
    if (!column || *column >= m_columns.size()) {
        return;
    }
    Refresh(true);
    // With visibleWidth 600 and a first column of 40, the engine gets 560 records, columns 40 to
    // 599. The pointer leads straight into m_columns, so the vector must not be resized while a
    // fill runs.
    count = Model().visibleWidth - *column;
    records = m_columns.data() + *column;
    m_fillTimer.Start(FillCheckMs);
}

void CWaveView::FillDone() {
    m_fillTimer.Stop();
    _RefreshFilled();
    Update();
}

void CWaveView::_RefreshFilled() {
    // Runs of newly filled columns, each repainted once.
    const size_t n = std::min<size_t>(m_columns.size(), Model().visibleWidth + 1);
    size_t i = 0;
    while (i < n) {
        if ((m_columns[i].flags & ViewFilled) == 0 || m_shown[i]) {
            ++i;
            continue;
        }
        // With columns 0 to 4 filled and 0 and 1 already shown, the run starts at 2 and ends with
        // i at 5, the first column outside it.
        const size_t from = i;
        while (i < n && (m_columns[i].flags & ViewFilled) != 0 && !m_shown[i]) {
            m_shown[i] = true;
            ++i;
        }
        RefreshSpan({static_cast<int32_t>(from), static_cast<int32_t>(i)}, false);
    }
}

void CWaveView::SetChannelMode(uint8_t mode) {
    const bool changed = mode != Model().channelMode;
    Model().channelMode = mode;
    if (changed) {
        Refresh(true);
        Update();
    }
}

void CWaveView::SelectionChanged() {
    const CCDToc& toc = m_owner.GetToc();
    const CCDTime* start = nullptr;
    const CCDTime* stop = nullptr;
    if (!Selection(start, stop)) {
        return;
    }
    switch (Model().OnSelectionChanged(toc, *start, *stop)) {
        case CWaveViewModel::Reaction::Nothing:
            return;
        case CWaveViewModel::Reaction::Zoom:
            ZoomTo(*start, *stop);
            // ZoomTo returns without repainting when scale and scroll come out the same, so the
            // repaint is requested here in either case.
            Refresh(true);
            return;
        case CWaveViewModel::Reaction::MoveMarkers:
            CDiscMap::SelectionChanged();
            return;
    }
}

void CWaveView::DrawContent(wxDC& dc, const wxRect& area) {
    // The font has to be set first, as GetCharHeight below sizes the label band from it.
    dc.SetFont(m_labelFont);
    const uint8_t mode = Model().channelMode;
    const bool stereo = mode == CWaveViewModel::Stereo;
    const CWaveViewModel::Layout layout =
        CWaveViewModel::VerticalLayout(m_height, dc.GetCharHeight(), stereo);
    const int right = GetClientSize().GetWidth() - CDiscMapModel::Margin;

    // Dotted centre lines from logical x -5 to the window's right edge.
    auto centreLine = [&](int y) {
        for (int x = -5; x < right; x += 2) {
            FillBox(dc, x, y, x + 1, y + 1, *wxBLACK);
        }
    };
    centreLine(layout.c1);
    if (stereo) {
        centreLine(layout.c2);
    }

    // With yc = 100 and a = 3 the line covers rows 98 to 103; an amplitude of zero gives an empty
    // box and leaves just the centre line.
    auto trace = [&](int x, const _Viewdata& record, CWaveViewModel::Trace which, int yc) {
        const CWaveViewModel::TraceValue value = CWaveViewModel::ValueOf(record, which);
        const int a = CWaveViewModel::Amplitude(value.v, layout.half);
        // From yc + a up to yc - a, the end point not included.
        FillBox(dc, x, yc - a + 1, x + 1, yc + a + 1, value.clipped ? kRed : *wxBLACK);
    };
    const int32_t last = std::min<int32_t>(static_cast<int32_t>(Model().visibleWidth),
                                           static_cast<int32_t>(m_columns.size()) - 1);
    for (int32_t i = std::max(area.x, 0); i <= std::min(last, area.GetRight()); ++i) {
        const _Viewdata& record = m_columns[static_cast<size_t>(i)];
        if ((record.flags & ViewFilled) == 0) {
            continue;
        }
        switch (mode) {
            case CWaveViewModel::Stereo:
                trace(i, record, CWaveViewModel::Trace1, layout.c1);
                trace(i, record, CWaveViewModel::Trace2, layout.c2);
                break;
            case CWaveViewModel::Mix:
                trace(i, record, CWaveViewModel::TraceMix, layout.c1);
                break;
            case CWaveViewModel::Left:
                trace(i, record, CWaveViewModel::Trace1, layout.c1);
                break;
            case CWaveViewModel::Right:
                trace(i, record, CWaveViewModel::Trace2, layout.c1);
                break;
            default:
                break;
        }
    }
    // Drawn last so that ticks, labels and markers lie on top of the waveform.
    CDiscMap::DrawContent(dc, area);
}
