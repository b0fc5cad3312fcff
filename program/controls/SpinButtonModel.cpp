/*
 * Splits the button's width into two halves for hit tests and drawing, and steps the counter for
 * the held one.
 */
#include "program/controls/SpinButtonModel.h"

namespace {

int32_t HalfWidth(int32_t w) {
    return static_cast<uint16_t>(w) / 2;
}

}  // namespace

CSpinButtonModel::Half CSpinButtonModel::HalfAt(int32_t x, int32_t w) {
    return x > HalfWidth(w) ? Half::Right : Half::Left;
}

CSpinButtonModel::Box CSpinButtonModel::HalfBox(Half half, int32_t w, int32_t h) {
    if (half == Half::Right) {
        return {HalfWidth(w), 0, w, h};
    }
    return {0, 0, HalfWidth(w) + 1, h};
}

int32_t CSpinButtonModel::ArrowCentreX(Half half, int32_t w) {
    const int32_t quarter = static_cast<uint16_t>(w) / 4;
    // For w = 40 the arrows are centred at 10 and 30.
    return half == Half::Right ? HalfWidth(w) + quarter : quarter;
}

CSpinButtonModel::Half CSpinButtonModel::Step() {
    const Half held = Held();
    // The limit test also prevents wrap-around: stepping the unsigned counter down from 0 would
    // give 65535.
    if (held == Half::Left && position != minValue) {
        --position;
    } else if (held == Half::Right && position != maxValue) {
        ++position;
    }
    return held;
}
