// The movie bar without a window: where its play/pause button, position track and time text lie
// for a given size, which time a point on the track stands for, and the time text.
#pragma once

#include <cstdint>
#include <string>

class CMovieBarModel {
  public:
    struct Box {
        int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
        bool Contains(int32_t x, int32_t y) const {
            return x >= left && x < right && y >= top && y < bottom;
        }
        int32_t Width() const { return right - left; }
    };

    // The button is square at the left; the time text takes timeWidth pixels at the right (less
    // when the bar is narrow); the track lies between them.
    void Layout(int32_t w, int32_t h, int32_t timeWidth);
    // The time at x on the track, in milliseconds: 0 at its left end, length at its right end,
    // held inside the track.
    int64_t TimeAt(int32_t x) const;
    // The track's column of the knob for the current position.
    int32_t KnobX() const;
    // "m:ss / m:ss" of the position and the length (hours as further minutes).
    std::string TimeText() const;

    Box button, track, time;
    int64_t position = 0;  // milliseconds
    int64_t length = 0;
    bool playing = false;
};
