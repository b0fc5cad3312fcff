/*
 * Converts disc times to logical columns and back, and derives the rest of the map's geometry from
 * that one mapping. PixelOf and TimeOf share scaleWidth and scrollOffset, so zooming or scrolling
 * moves ticks, boundaries, shading and hits together. In a drag, HitTest finds the marker, Clamp
 * limits its column, MoveOutline tracks the outline in ghostX, and CommitOf turns the column into
 * a selection change. The code here reads startX and stopX but never stores them; only ghostX and
 * playX are updated. No table of contents is kept, so each conversion uses the one passed in.
 */
#include "program/controls/DiscMapModel.h"

#include <algorithm>

#include "engine/disc/CDToc.h"
#include "program/controls/DisplayOwner.h"

namespace {

int32_t BlockOf(const CCDTime& t) {
    int32_t block = 0;
    t.GetTime(block);
    return block;
}

// Any block is accepted: -500 becomes -150, which is 00:00:00, and too large a block becomes the
// last valid one.
CCDTime TimeAtBlock(int32_t block) {
    CCDTime t;
    t.SetTime(std::clamp(block, -CCDTime::BLOCK_OFFSET, CCDTime::MAX_BLOCK));
    return t;
}

}  // namespace

// A client width of 612 gives a strip of 600 columns. The difference is raised to 0 before the
// cast, since a negative one would become a huge unsigned width. visibleWidth copies scaleWidth,
// so scaleWidth must stay declared first.
CDiscMapModel::CDiscMapModel(int32_t clientWidth)
    : scaleWidth(static_cast<uint32_t>(std::max(clientWidth - 2 * Margin, 0))),
      visibleWidth(scaleWidth) {}

int32_t CDiscMapModel::PixelOf(const CCDToc& toc, const CCDTime& t) const {
    return static_cast<int32_t>(toc.GetRangePos(t, scaleWidth)) - scrollOffset;
}

CCDTime CDiscMapModel::TimeOf(const CCDToc& toc, int32_t x) const {
    const int64_t p = static_cast<int64_t>(scrollOffset) + x;
    if (p < 0) {
        // Left of the disc: the owner's clamping raises such a time to its lower limit.
        const CCDTime* leadOut = toc.TrackTime(toc.LastTrack() + 1);
        // Blocks per column, rounded down; 0 if there is no lead-out or no width to divide by.
        // With the lead-out at block 30000 and 600 columns it is 50, so column -2 gives block
        // -100.
        const int64_t perPixel =
            (leadOut != nullptr && scaleWidth != 0) ? BlockOf(*leadOut) / scaleWidth : 0;
        return TimeAtBlock(static_cast<int32_t>(std::max<int64_t>(p * perPixel, INT32_MIN)));
    }
    CCDTime t = TimeAtBlock(0);
    toc.GetTimeFromRange(t, static_cast<uint32_t>(p), scaleWidth);
    return t;
}

// In the flag band a marker also answers beside its line: the start marker for offsets -5 to 0,
// the stop marker for 0 to 4. Above the band only the exact column counts. The start marker is
// tested first and wins when both share a column.
CDiscMapModel::Hit CDiscMapModel::HitTest(int32_t x, int32_t y, int32_t height) const {
    const int32_t fromBottom = height - y;
    const bool inFlagBand = fromBottom >= 1 && fromBottom <= FlagBand;
    const int64_t lo = inFlagBand ? -6 : 0;
    const int64_t hi = inFlagBand ? 5 : 0;
    // 64-bit differences: a marker not drawn yet sits at NoX.
    int64_t d = static_cast<int64_t>(x) - startX;
    if (d == 0 || (lo < d && d < 0)) {
        return {Marker::Start, static_cast<int32_t>(d)};
    }
    d = static_cast<int64_t>(x) - stopX;
    if (d == 0 || (0 < d && d < hi)) {
        return {Marker::Stop, static_cast<int32_t>(d)};
    }
    return {};
}

int32_t CDiscMapModel::Clamp(Marker marker, int32_t x) const {
    if (marker == Marker::Start) {
        if (x > stopX) {
            return stopX;
        }
        // The start marker may go two columns left of the strip, where TimeOf yields times at or
        // before block 0.
        return std::max(x, -2);
    }
    if (x < startX) {
        return startX;
    }
    // Widened to 64 bits because visibleWidth is unsigned. The cast back is reached only when x is
    // greater than the limit, so the limit fits. With 600 visible columns, 700 becomes 601.
    const int64_t right = static_cast<int64_t>(visibleWidth) + 1;
    return x > right ? static_cast<int32_t>(right) : x;
}

// Inverting the same pixels twice restores them, so the call for the old position erases the
// outline without a saved background. The first placement returns false because nothing was there
// to move; removing a shown outline returns true.
bool CDiscMapModel::MoveOutline(int32_t x, const std::function<void(int32_t)>& invert) {
    const int32_t old = ghostX;
    if (old != NoX) {
        invert(old);
    }
    if (x != NoX) {
        invert(x);
    }
    ghostX = x;
    return x != old && old != NoX;
}

std::optional<CDiscMapModel::Commit> CDiscMapModel::CommitOf(const CCDToc& toc, Marker marker,
                                                             int32_t x, bool ctrl) const {
    if (!toc.TocValid() || marker == Marker::None) {
        return std::nullopt;
    }
    const bool start = marker == Marker::Start;
    // While an outline is up, even the marker's own column is committed; without one, it is no
    // change.
    if (x == (start ? startX : stopX) && ghostX == NoX) {
        return std::nullopt;
    }
    // Dragging takes precedence over ctrl: a dragged stop marker gives 0x0A whether or not Ctrl is
    // held, a start marker placed with Ctrl gives 0x05.
    uint32_t flags = Has(Dragging) ? uint32_t{SelLive} : (ctrl ? uint32_t{SelCtrl} : 0u);
    flags |= start ? SelStartGiven : SelStopGiven;
    return Commit{TimeOf(toc, x), flags};
}

std::vector<CDiscMapModel::Span> CDiscMapModel::MarkerRepaints(int32_t newStartX,
                                                               int32_t newStopX) const {
    std::vector<Span> spans;
    if (Has(Dragging)) {
        return spans;
    }
    // startX and stopX must still hold the old columns here, so store the new ones after this
    // call. A start marker going from 100 to 103 gives [94, 101) and [97, 104).
    auto add = [&spans](int32_t oldX, int32_t newX, int32_t left, int32_t right) {
        if (newX == oldX) {
            return;
        }
        // A marker not drawn yet has no old footprint, and adding an offset to NoX could overflow.
        if (oldX != NoX) {
            spans.push_back({oldX + left, oldX + right});
        }
        spans.push_back({newX + left, newX + right});
    };
    add(startX, newStartX, -6, 1);
    add(stopX, newStopX, -1, 6);
    return spans;
}

// The sums are 64-bit here and in StopMarkerTouches, because x may be NoX and adding to it would
// wrap to a negative column.
bool CDiscMapModel::StartMarkerTouches(int32_t x, Span area) {
    return static_cast<int64_t>(x) - 6 < area.right && static_cast<int64_t>(x) + 1 > area.left;
}

bool CDiscMapModel::StopMarkerTouches(int32_t x, Span area) {
    return x<area.right&& static_cast<int64_t>(x) + 7> area.left;
}

std::optional<CDiscMapModel::Span> CDiscMapModel::SetPlayPosition(const CCDToc& toc,
                                                                  const CCDTime* t,
                                                                  int32_t clientWidth) {
    const bool show = t != nullptr && toc.TocValid();
    // Stands in for the new column when the line is removed, so that the span below starts at the
    // old line and covers it.
    int32_t x = playX + 1;
    if (show) {
        x = PixelOf(toc, *t);
        if (x == playX) {
            return std::nullopt;
        }
    }
    std::optional<Span> repaint;
    if (playX != NoPlay) {
        // Taken before playX is reset. One span covers the old and the new line: from 100 to 103
        // it is [100, 104).
        repaint = Span{std::min(playX, x), std::max(playX, x) + 1};
        playX = NoPlay;
    }
    // Logical -Margin is device column 0, so a 612 column window accepts -6 to 605. Outside that
    // range playX stays NoPlay.
    if (show && x >= -Margin && x < clientWidth - Margin) {
        playX = x;
    }
    return repaint;
}

uint8_t CDiscMapModel::TrackAt(const CCDToc& toc, int32_t x) const {
    // The test for negative x must precede the cast, which would turn -1 into a huge column.
    if (!toc.TocValid() || x < 0 || static_cast<uint32_t>(x) >= visibleWidth) {
        return 0;
    }
    const uint8_t n = toc.GetTrackFromTime(TimeOf(toc, x));
    // A data track is never selected: its blocks hold no audio to preview or save.
    if (n < toc.FirstAudioTrack() || n == toc.LastTrack() + 1 || !toc.IsAudioTrack(n)) {
        return 0;
    }
    return n;
}

bool CDiscMapModel::SecondsMode(const CCDToc& toc) const {
    // Both columns carry the same scrollOffset, so it cancels out and only the scale decides; a
    // second needs at least 3 columns.
    return PixelOf(toc, TimeAtBlock(CCDTime::FRAMES_PER_SECOND)) > PixelOf(toc, TimeAtBlock(0)) + 2;
}

std::vector<CDiscMapModel::Tick> CDiscMapModel::Ticks(const CCDToc& toc, int32_t left,
                                                      int32_t right) const {
    std::vector<Tick> ticks;
    if (!toc.TocValid()) {
        return ticks;
    }
    const bool seconds = SecondsMode(toc);
    // Block 0 is 00:02:00, the first instant of the program area; 01:00:00 is block 4350.
    const int32_t step = seconds ? CCDTime::FRAMES_PER_SECOND : CCDTime::FRAMES_PER_MINUTE;
    const int32_t first =
        seconds ? 0 : static_cast<int32_t>(CCDTime::FRAMES_PER_MINUTE) - CCDTime::BLOCK_OFFSET;
    const int32_t leadOut = BlockOf(*toc.TrackTime(toc.LastTrack() + 1));
    // Walks from the first tick whatever area is asked for, so a partial repaint gets the same
    // ticks as a full one. In seconds mode block 4350 is reached after 58 steps, so whole minutes
    // fall on the grid.
    for (int32_t b = first; b < leadOut; b += step) {
        const int32_t x = PixelOf(toc, TimeAtBlock(b));
        if (x < left || x >= right) {
            continue;
        }
        const bool wholeMinute = (b + CCDTime::BLOCK_OFFSET) % CCDTime::FRAMES_PER_MINUTE == 0;
        if (wholeMinute || seconds) {
            ticks.push_back({x, wholeMinute});
        }
    }
    return ticks;
}

std::vector<CDiscMapModel::Span> CDiscMapModel::DataTrackShading(const CCDToc& toc) const {
    std::vector<Span> spans;
    if (!toc.TocValid() || toc.FirstTrack() == toc.FirstAudioTrack()) {
        return spans;
    }
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        const auto track = static_cast<uint8_t>(n);
        if (toc.IsAudioTrack(track)) {
            break;
        }
        const int32_t x1 = PixelOf(toc, *toc.TrackTime(track));
        const int32_t x2 = PixelOf(toc, *toc.TrackTime(track + 1));
        if (x2 < -Margin) {
            break;
        }
        // Shading that begins left of the window is cut at device column 0.
        spans.push_back({std::max(x1, -Margin), x2});
    }
    return spans;
}

std::vector<CDiscMapModel::Boundary> CDiscMapModel::Boundaries(const CCDToc& toc) const {
    std::vector<Boundary> result;
    if (!toc.TocValid()) {
        return result;
    }
    for (int n = toc.FirstTrack(); n <= toc.LastTrack() + 1; ++n) {
        const auto track = static_cast<uint8_t>(n);
        const int32_t x = PixelOf(toc, *toc.TrackTime(track));
        // A width is known only once the next boundary is, so each pass completes the entry before
        // it. Boundaries at 0, 200 and 600 (lead-out) get widths 200, 400 and 0.
        if (!result.empty()) {
            result.back().trackWidth = x - result.back().x;
        }
        result.push_back({track, x, 0});
    }
    return result;
}

int32_t CDiscMapModel::LabelWidth(int32_t textWidth, int32_t trackWidth, bool lastTrack) {
    // A 30 pixel text in a 20 column track gets 20 columns; for the last track it gets 31.
    const int32_t w = textWidth + 1;
    return (!lastTrack && w > trackWidth) ? trackWidth : w;
}
