/*
 * Computes the waveform view's geometry around two shared values: scaleWidth, the whole disc's
 * width in columns, and scrollOffset, the disc column at the window's left edge. ZoomTo sets both;
 * FirstColumn, VisibleRange and OnSelectionChanged read them, so their answers go stale with the
 * next zoom. The static functions turn window height and peak records into rows and touch no
 * state.
 */
#include "program/controls/WaveViewModel.h"

#include "engine/disc/CDToc.h"

namespace {

uint32_t FramesOf(const CCDTime& t) {
    int32_t block = 0;
    t.GetTime(block);
    return static_cast<uint32_t>(block);
}

}  // namespace

CWaveViewModel::CWaveViewModel(int32_t clientWidth) : CDiscMapModel(clientWidth) {
    Set(LongLabels, true);
}

bool CWaveViewModel::ZoomTo(const CCDToc& toc, const CCDTime& start, const CCDTime& stop) {
    const uint32_t oldScale = scaleWidth;
    const int32_t oldScroll = scrollOffset;
    if (!toc.TocValid()) {
        return false;
    }
    // Unsigned arithmetic throughout, as the columns are counted; only the scroll offset is signed.
    const uint32_t s = FramesOf(start);
    const uint32_t e = FramesOf(stop);
    const uint32_t leadOut = FramesOf(*toc.TrackTime(toc.LastTrack() + 1));
    const uint32_t vw = visibleWidth;
    // A window of exactly 50 columns has no room for the margins; it is treated as one column
    // rather than dividing by zero.
    const uint32_t room = vw - 50 != 0 ? vw - 50 : 1;
    // f is the number of blocks per column. For s = 6000, e = 18000 and vw = 650 it starts at
    // 12000 / 600 = 20 with scroll at 275; 875 is below 900, so f goes to 21, where 860 is no
    // longer below 857.
    uint32_t f = (e - s) / room;
    if (f == 0) {
        f = 1;
    }
    int32_t scroll = static_cast<int32_t>(s / f) - 25;
    // Compared as unsigned numbers: a negative scroll (a range near the disc's start) ends it.
    while (static_cast<uint32_t>(scroll) + vw - 50 < e / f) {
        ++f;
        scroll = static_cast<int32_t>(s / f) - 25;
    }
    uint32_t newScale = leadOut / f;
    if (newScale < vw) {
        newScale = vw;
    }
    const uint32_t span = (e - s) / f;
    const uint32_t margin = (vw - span) / 2;
    // Continuing the example, the span is 571 columns, the margin 39 and the scroll 285 - 39 =
    // 246, which centres the range.
    scroll = static_cast<int32_t>(s / f) - static_cast<int32_t>(margin);
    if (scroll < 0) {
        scroll = 0;
    }
    scrollOffset = scroll;
    scaleWidth = newScale;
    return scaleWidth != oldScale || scrollOffset != oldScroll;
}

std::optional<uint32_t> CWaveViewModel::FirstColumn(const CCDToc& toc) const {
    if (!toc.TocValid() || toc.FirstAudioTrack() == 0) {
        return std::nullopt;
    }
    const CCDTime& audio = *toc.TrackTime(toc.FirstAudioTrack());
    // Bounded by the window: a scale finer than a block per column maps every column to block 0
    // and would never reach a later first audio track.
    for (uint32_t i = 0; i < visibleWidth; ++i) {
        CCDTime t;
        toc.GetTimeFromRange(t, static_cast<uint32_t>(scrollOffset) + i, scaleWidth);
        if (!(t < audio)) {
            return i;
        }
    }
    return std::nullopt;
}

bool CWaveViewModel::VisibleRange(const CCDToc& toc, CCDTime& first, CCDTime& last) const {
    const std::optional<uint32_t> column = FirstColumn(toc);
    if (!column) {
        return false;
    }
    toc.GetTimeFromRange(first, static_cast<uint32_t>(scrollOffset) + *column, scaleWidth);
    toc.GetTimeFromRange(last, static_cast<uint32_t>(scrollOffset) + visibleWidth, scaleWidth);
    return true;
}

CWaveViewModel::Reaction CWaveViewModel::OnSelectionChanged(const CCDToc& toc, const CCDTime& start,
                                                            const CCDTime& stop) {
    if (!toc.TocValid()) {
        return Reaction::Nothing;
    }
    const uint32_t scroll = static_cast<uint32_t>(scrollOffset);
    // A stop left of the window makes the unsigned difference wrap to a huge number, so the second
    // test catches a stop on either side.
    const bool out = toc.GetRangePos(start, scaleWidth) < scroll ||
                     toc.GetRangePos(stop, scaleWidth) - scroll > visibleWidth;
    bool zoom = out;
    if (!out) {
        // A request outlives a selection that is partly out of view, but is used up here even if
        // dragging then prevents the zoom.
        zoom = zoomRequested;
        zoomRequested = false;
    }
    if (zoom && !Has(Dragging)) {
        return Reaction::Zoom;
    }
    return Reaction::MoveMarkers;
}

CWaveViewModel::Layout CWaveViewModel::VerticalLayout(int32_t height, int32_t charHeight,
                                                      bool stereo) {
    // For height 220 and charHeight 13, stereo gives top 14, avail 196, centres 63 and 161 and
    // half 47; the 4 subtracted rows keep the two traces apart.
    Layout l{};
    l.top = charHeight + 1;
    l.avail = height - l.top - 10;
    if (stereo) {
        l.c1 = l.top + l.avail / 4;
        l.c2 = l.c1 + l.avail / 2;
        l.half = (l.avail / 2 - 4) / 2;
    } else {
        l.c1 = l.top + l.avail / 2;
        l.c2 = l.c1;
        l.half = (l.avail - 4) / 2;
    }
    return l;
}

CWaveViewModel::TraceValue CWaveViewModel::ValueOf(const _Viewdata& record, Trace trace) {
    // Channel 1 sits in the upper 16 bits: 0x40002000 gives 16384 and 8192, with a mean of 12288.
    // The mix counts as clipped if either channel is.
    const uint32_t v1 = record.peaks >> 16;
    const uint32_t v2 = record.peaks & 0xFFFF;
    const bool clip1 = (record.flags & ViewClipLeft) != 0;
    const bool clip2 = (record.flags & ViewClipRight) != 0;
    switch (trace) {
        case Trace1:
            return {v1, clip1};
        case Trace2:
            return {v2, clip2};
        case TraceMix:
            break;
    }
    return {(v1 + v2) / 2, clip1 || clip2};
}

int32_t CWaveViewModel::Amplitude(uint32_t v, int32_t half) {
    // A very low window can make half negative, which the unsigned cast below would turn into a
    // huge factor. For a normal case, v = 16384 with half = 47 gives 23.5, cut to 23.
    if (half <= 0) {
        return 0;
    }
    return static_cast<int32_t>((static_cast<uint64_t>(v) * static_cast<uint32_t>(half)) >> 15);
}
