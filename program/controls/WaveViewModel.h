// The geometry of the waveform view beyond the disc map's: the zoom that makes a range fill the
// window, the range of disc times the columns cover, when a selection change re-zooms, the
// vertical layout of the traces and a column record's trace heights. Plain numbers, no window.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/Engine.h"
#include "program/controls/DiscMapModel.h"

class CWaveViewModel : public CDiscMapModel {
  public:
    // Channel modes: which traces are drawn.
    enum ChannelMode : uint8_t { Left = 1, Right = 2, Mix = 3, Stereo = 4 };
    // The traces of a column record: channel 1, channel 2, their mean.
    enum Trace { Trace1 = 1, Trace2 = 2, TraceMix = 3 };

    enum class Reaction { Nothing, Zoom, MoveMarkers };

    struct Layout {
        int32_t top;    // T: rows of the label band
        int32_t avail;  // rows between the label band and the bottom band of ticks and flags
        int32_t c1;     // centre line of the (upper) trace
        int32_t c2;     // centre line of the lower trace in stereo
        int32_t half;   // h: rows a full-scale peak reaches from its centre line
    };

    struct TraceValue {
        uint32_t v;
        bool clipped;
    };

    explicit CWaveViewModel(int32_t clientWidth);

    // Chooses scaleWidth and scrollOffset so that start ... stop fills the window with a margin;
    // true if either changed (the waveform shown so far then no longer fits).
    bool ZoomTo(const CCDToc& toc, const CCDTime& start, const CCDTime& stop);
    // The record index of the first visible column that is not before the first audio track, or
    // nothing (invalid table, no audio track in sight).
    std::optional<uint32_t> FirstColumn(const CCDToc& toc) const;
    // The disc times the columns from FirstColumn to the right edge cover; false (both
    // unchanged) without a first column.
    bool VisibleRange(const CCDToc& toc, CCDTime& first, CCDTime& last) const;
    // How the view answers a change of the owner's selection; uses up a requested zoom when the
    // selection is entirely visible.
    Reaction OnSelectionChanged(const CCDToc& toc, const CCDTime& start, const CCDTime& stop);

    static Layout VerticalLayout(int32_t height, int32_t charHeight, bool stereo);
    static TraceValue ValueOf(const _Viewdata& record, Trace trace);
    // Rows a peak of v reaches from the centre line: v x h / 32768, truncated.
    static int32_t Amplitude(uint32_t v, int32_t half);

    uint8_t channelMode = 0;
    bool zoomRequested = false;
};
