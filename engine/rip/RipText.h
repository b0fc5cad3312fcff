// The small texts a rip's log, verdicts and file names share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/disc/CDTime.h"

// A track number as two digits: "03".
inline std::string ZylTwoDigits(unsigned n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", n);
    return text;
}

// A block's place on the disc as the user reads disc times: block 0 is 00:02:00.
inline std::string ZylBlockTime(uint32_t block) {
    CCDTime t;
    t.SetTime(static_cast<int32_t>(block));
    return t.Text();
}
