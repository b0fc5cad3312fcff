/*
 * Lays out the movie bar and converts between track pixels and milliseconds. Layout has to run
 * first, because TimeAt and KnobX measure against the track box it stores.
 */
#include "program/controls/MovieBarModel.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Clock(int64_t ms) {
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace

void CMovieBarModel::Layout(int32_t w, int32_t h, int32_t timeWidth) {
    const int32_t side = std::min(h, w);
    button = {0, 0, side, h};
    // The text gets at most half of what the button leaves. With w = 100, h = 20 and timeWidth =
    // 60 it gets 40, so the time box starts at 60 and the track runs from 24 to 56.
    const int32_t timeLeft = std::max(side, w - std::min(timeWidth, (w - side) / 2));
    time = {timeLeft, 0, w, h};
    // The track keeps a margin on each side for the knob's half width.
    track = {side + 4, 0, std::max(side + 4, timeLeft - 4), h};
}

int64_t CMovieBarModel::TimeAt(int32_t x) const {
    if (track.Width() <= 0 || length <= 0) {
        return 0;
    }
    const int32_t at = std::clamp(x, track.left, track.right) - track.left;
    return length * at / track.Width();
}

int32_t CMovieBarModel::KnobX() const {
    if (length <= 0) {
        return track.left;
    }
    // A position before 0 or past the length keeps the knob on the track.
    const int64_t at = std::clamp<int64_t>(position, 0, length);
    return track.left + static_cast<int32_t>(at * track.Width() / length);
}

std::string CMovieBarModel::TimeText() const {
    return Clock(position) + " / " + Clock(length);
}
