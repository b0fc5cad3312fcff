// The geometry of the disc map, without a window: the mapping between disc times and pixel
// columns, where the ticks, track boundaries, grey data tracks and markers go, the hit test and
// the clamping of a dragged marker, the inverted drag outline, the commits of a marker position
// and the play line. The window (CDiscMap) draws what this says and forwards the mouse to it; the
// tests call it with numbers.
//
// Positions are logical x values: logical x = device x - Margin, so logical x 0 is the first
// column of the disc strip. A time is drawn at pixel(t) = GetRangePos(t, scaleWidth) -
// scrollOffset.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/disc/CDTime.h"

class CCDToc;

class CDiscMapModel {
  public:
    // Columns of the client area left and right of the strip.
    static constexpr int32_t Margin = 6;
    // A marker or outline not drawn yet.
    static constexpr int32_t NoX = INT_MAX;
    // No play line (the line is drawn far outside the window).
    static constexpr int32_t NoPlay = -256;
    // The bottom rows where the flags are; there a marker answers over its flag too.
    static constexpr int32_t FlagBand = 6;

    enum Flag : uint32_t {
        Dragging = 0x0001,
        OverMarker = 0x0004,
        Enabled = 0x0008,
        LongLabels = 0x0010,
        HasFocus = 0x0020,
        DraggingStart = 0x1000,
        DraggingStop = 0x2000,
    };

    enum class Marker { None, Start, Stop };

    struct Hit {
        Marker marker = Marker::None;
        int32_t grabOffset = 0;
    };
    // Logical columns from left (included) to right (excluded).
    struct Span {
        int32_t left;
        int32_t right;
        bool operator==(const Span&) const = default;
    };
    // A tick at logical x; long ticks mark whole minutes.
    struct Tick {
        int32_t x;
        bool isLong;
        bool operator==(const Tick&) const = default;
    };
    // A track's boundary at logical x and the columns up to the next boundary.
    struct Boundary {
        uint8_t track;
        int32_t x;
        int32_t trackWidth;
    };
    // What a marker commit hands to the owner, if anything.
    struct Commit {
        CCDTime time;
        uint32_t flags;  // SelectionFlags
    };

    // The map of a window whose client area is clientWidth columns wide.
    explicit CDiscMapModel(int32_t clientWidth);
    // The waveform view's model extends this one and is owned through it.
    virtual ~CDiscMapModel() = default;
    CDiscMapModel(const CDiscMapModel&) = default;
    CDiscMapModel& operator=(const CDiscMapModel&) = default;

    // Mapping between times and logical columns.
    int32_t PixelOf(const CCDToc& toc, const CCDTime& t) const;
    // The time of logical column x; a column left of the scaled disc gives a time before the
    // program area (at most down to 00:00:00).
    CCDTime TimeOf(const CCDToc& toc, int32_t x) const;

    // Which marker a press at logical x and client row y (of a client height) grabs.
    Hit HitTest(int32_t x, int32_t y, int32_t height) const;
    // Keeps a dragged marker between the other marker and the strip's ends.
    int32_t Clamp(Marker marker, int32_t x) const;
    // Moves the inverted outline to x (NoX removes it); invert is called for each position whose
    // pixels must be inverted (the old, then the new). True if the outline moved.
    bool MoveOutline(int32_t x, const std::function<void(int32_t)>& invert);
    // The selection change of a marker placed at x, or nothing if it would change nothing. A drag
    // still in progress is a live update; otherwise ctrl adds the Ctrl flag.
    std::optional<Commit> CommitOf(const CCDToc& toc, Marker marker, int32_t x, bool ctrl) const;

    // Columns to repaint after the selection moved the markers to these columns (the old and
    // new footprint of each marker that moved); nothing while dragging.
    std::vector<Span> MarkerRepaints(int32_t newStartX, int32_t newStopX) const;
    // Whether a marker drawn at x touches the repainted columns (start marker x - 6 ... x + 1,
    // stop marker x ... x + 7).
    static bool StartMarkerTouches(int32_t x, Span area);
    static bool StopMarkerTouches(int32_t x, Span area);

    // Moves, shows (t given) or removes (t null) the play line; returns the columns to repaint.
    std::optional<Span> SetPlayPosition(const CCDToc& toc, const CCDTime* t, int32_t clientWidth);

    // The track a double-click at logical x selects, or 0 for none (outside the strip, before the
    // first audio track, past the lead-out or on a data track).
    uint8_t TrackAt(const CCDToc& toc, int32_t x) const;

    // Content layer geometry.
    // Seconds mode when one second is wider than 2 pixels.
    bool SecondsMode(const CCDToc& toc) const;
    // Ticks whose x lies in [left, right).
    std::vector<Tick> Ticks(const CCDToc& toc, int32_t left, int32_t right) const;
    // Grey columns [left, right) of the leading data tracks.
    std::vector<Span> DataTrackShading(const CCDToc& toc) const;
    // One boundary per track, then the lead-out's (trackWidth 0).
    std::vector<Boundary> Boundaries(const CCDToc& toc) const;
    // Width of a label box: the text and one column, cut at the next boundary except for the
    // last track.
    static int32_t LabelWidth(int32_t textWidth, int32_t trackWidth, bool lastTrack);

    // State, read and written by the window.
    uint32_t scaleWidth;
    uint32_t visibleWidth;
    int32_t scrollOffset = 0;
    int32_t startX = NoX;
    int32_t stopX = NoX;
    int32_t ghostX = NoX;
    int32_t grabOffset = 0;
    int32_t playX = NoPlay;
    uint32_t mapFlags = Enabled;

    bool Has(Flag flag) const { return (mapFlags & flag) != 0; }
    void Set(Flag flag, bool on) { mapFlags = on ? (mapFlags | flag) : (mapFlags & ~flag); }
};
