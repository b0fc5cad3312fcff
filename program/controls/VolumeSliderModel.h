// The volume slider without a window: the range, the position counted from the top, the channel
// and thumb geometry, the mapping between positions and thumb rows, and the hit test of the
// thumb. The top of the channel is the maximum.
#pragma once

#include <cstdint>

class CVolumeSliderModel {
  public:
    static constexpr int32_t ThumbHeight = 6;

    struct Box {
        int32_t left, top, right, bottom;  // right and bottom excluded
        int32_t Width() const { return right - left; }
        int32_t Height() const { return bottom - top; }
    };

    // a x b / d with a 64-bit intermediate, rounded to the nearest integer (halves away from
    // zero); 0 when d is 0.
    static int32_t MulDiv(int32_t a, int32_t b, int32_t d);

    // Recomputes the geometry for a client area of w x h pixels.
    void Layout(int32_t w, int32_t h);
    // Fails (false, nothing changes) if high < low; otherwise the range and SetPos(low).
    bool SetRange(uint16_t low, uint16_t high);
    // False (ignored) outside the range.
    bool SetPos(uint16_t value);
    uint16_t GetPos() const { return static_cast<uint16_t>(maxValue - minValue - internalPos); }

    // The thumb's top row for the current position.
    int32_t ThumbYForPosition() const;
    // The position (counted from the top) of a thumb whose top row is thumbTop, kept in range.
    uint16_t PositionForThumb(int32_t thumbTop) const;
    // Whether a point is strictly inside the thumb at its current row.
    bool InThumb(int32_t x, int32_t y) const;
    // The rectangle the pointer is kept in during a drag (the thumb's column over the channel).
    Box DragArea() const;

    int32_t width = 0;
    int32_t height = 0;
    Box channel{};
    int32_t thumbWidth = 4;
    int32_t thumbLeft = -1;
    int32_t thumbY = 0;
    uint16_t minValue = 0;
    uint16_t maxValue = 9;
    uint16_t internalPos = 5;
};
