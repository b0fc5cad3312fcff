// The spin button without a window: which half a point belongs to, the counter the button steps
// and the press state (which arrow is held, whether the pointer left its half).
#pragma once

#include <cstdint>

class CSpinButtonModel {
  public:
    enum class Half { None, Left, Right };

    struct Box {
        int32_t left, top, right, bottom;  // right and bottom excluded
        bool Contains(int32_t x, int32_t y) const {
            return x >= left && x < right && y >= top && y < bottom;
        }
    };

    // The right half for x > w/2, else the left one (x = w/2 belongs to the left arrow).
    static Half HalfAt(int32_t x, int32_t w);
    // The left half reaches to w/2 + 1, the right one starts at w/2.
    static Box HalfBox(Half half, int32_t w, int32_t h);
    // Centre of a half's arrow.
    static int32_t ArrowCentreX(Half half, int32_t w);

    // One step of the held arrow: the counter moves unless at its limit. Returns the half.
    Half Step();
    Half Held() const {
        return pressedLeft ? Half::Left : (pressedRight ? Half::Right : Half::None);
    }

    uint16_t minValue = 0;
    uint16_t maxValue = 9;
    uint16_t position = 5;
    bool pressedLeft = false;
    bool pressedRight = false;
    bool pointerOutside = false;
};
