/*
 * Maps slider positions to thumb rows and back. Layout must set the channel before either mapping
 * is used, and InThumb tests against thumbY, which the owner of the model keeps up to date.
 */
#include "program/controls/VolumeSliderModel.h"

#include <algorithm>

int32_t CVolumeSliderModel::MulDiv(int32_t a, int32_t b, int32_t d) {
    if (d == 0) {
        return 0;
    }
    const int64_t p = static_cast<int64_t>(a) * b;
    const int64_t half = (d < 0 ? -d : d) / 2;
    const bool negative = (p < 0) != (d < 0);
    // Adding half the divisor to the magnitude rounds to nearest: 7 x 1 / 2 gives (7 + 1) / 2 = 4,
    // and -7 gives -4.
    const int64_t magnitude = ((p < 0 ? -p : p) + half) / (d < 0 ? -d : d);
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

void CVolumeSliderModel::Layout(int32_t w, int32_t h) {
    width = w;
    height = h;
    const auto eighth = static_cast<int32_t>(static_cast<uint32_t>(w / 2) / 4);
    // For w = 40 the channel spans columns 5 to 25, half the width.
    channel = {eighth, 8, w / 2 + eighth, h - 8};
    thumbWidth = channel.Width() + 4;
    thumbLeft = channel.left - 1;
}

bool CVolumeSliderModel::SetRange(uint16_t low, uint16_t high) {
    if (high < low) {
        return false;
    }
    minValue = low;
    maxValue = high;
    SetPos(low);
    return true;
}

bool CVolumeSliderModel::SetPos(uint16_t value) {
    if (value < minValue || value > maxValue) {
        return false;
    }
    internalPos = static_cast<uint16_t>(maxValue - minValue - value);
    return true;
}

int32_t CVolumeSliderModel::ThumbYForPosition() const {
    // With the range 0 to 9, a channel from 8 to 108 and internalPos 4, this is 8 - 3 + 44 = 49;
    // PositionForThumb(49) leads back to 4.
    return channel.top - ThumbHeight / 2 +
           MulDiv(channel.Height() - 1, internalPos - minValue, maxValue - minValue);
}

uint16_t CVolumeSliderModel::PositionForThumb(int32_t thumbTop) const {
    const int32_t pos =
        minValue +
        MulDiv(maxValue - minValue, thumbTop + ThumbHeight / 2 - channel.top, channel.Height() - 1);
    // A drag beyond either end of the channel stops at the limit.
    return static_cast<uint16_t>(std::clamp<int32_t>(pos, minValue, maxValue));
}

bool CVolumeSliderModel::InThumb(int32_t x, int32_t y) const {
    return thumbLeft < x && x < thumbLeft + thumbWidth && thumbY < y && y < thumbY + ThumbHeight;
}

CVolumeSliderModel::Box CVolumeSliderModel::DragArea() const {
    return {thumbLeft, channel.top, thumbLeft + thumbWidth, channel.bottom};
}
