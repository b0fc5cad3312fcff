// The waveform view: a stretch of the disc as a peak graph, one vertical line per pixel column, as
// two traces (stereo) or one (mix, left or right), under the disc map's ticks, boundaries, named
// track labels, markers and play line. It zooms so that the owner's selection fills the window.
// The engine writes the peaks straight into the view's column records (GetColumnBuffer); the view
// never reads the disc. While the engine fills them (it yields after every column) the view
// repaints the columns as they complete, and once more when told the fill is done.
#pragma once

#include <wx/timer.h>

#include <vector>

#include "engine/core/Engine.h"
#include "program/controls/DiscMap.h"
#include "program/controls/WaveViewModel.h"

class CWaveView : public CDiscMap {
  public:
    // How often completed columns are looked for while the engine fills the records.
    static constexpr int FillCheckMs = 100;

    CWaveView(CDisplayOwner& owner, wxWindow* placeholder);
    ~CWaveView() override;

    // Scales and scrolls so that start ... stop fills the window; clears the waveform if either
    // changed.
    void ZoomTo(const CCDTime& start, const CCDTime& stop);
    // The disc times the engine must fetch; both unchanged without a table or an audio column.
    void GetVisibleRange(CCDTime& first, CCDTime& last) const;
    // Clears all records and hands out where the engine writes and how many records, starting
    // at the column of GetVisibleRange's first time; both unchanged without such a column.
    void GetColumnBuffer(_Viewdata*& records, uint32_t& count);
    // The engine has finished (or was stopped): repaint what it filled.
    void FillDone();
    // 4 stereo, 3 mix, 1 left, 2 right; redraws the same peaks in the new layout.
    void SetChannelMode(uint8_t mode);
    // The next selection change zooms to the selection.
    void RequestZoom() { Model().zoomRequested = true; }

    void SelectionChanged() override;

    const std::vector<_Viewdata>& Columns() const { return m_columns; }
    CWaveViewModel& Model() { return static_cast<CWaveViewModel&>(*m_model); }
    const CWaveViewModel& Model() const { return static_cast<const CWaveViewModel&>(*m_model); }

  protected:
    void DrawContent(wxDC& dc, const wxRect& area) override;
    void BeforeTrackSelect() override { RequestZoom(); }

  private:
    void _ClearColumns();
    void _RefreshFilled();

    // One record per client column; record i belongs to logical x = i.
    std::vector<_Viewdata> m_columns;
    // Columns whose filled record has been asked to repaint since the records were handed out.
    std::vector<bool> m_shown;
    wxTimer m_fillTimer;
};
