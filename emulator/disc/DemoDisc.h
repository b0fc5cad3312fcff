// The built-in demo disc: synthesized music generated on the fly, block-exact and repeatable.
#pragma once

#include <memory>

#include "emulator/disc/Disc.h"

namespace emu {

enum class DemoKind {
    Audio,  // seven audio tracks
    Mixed,  // a leading data track, then the audio tracks
    Data,   // one data track only
    Extra,  // an Enhanced CD: the audio tracks in a first session, a data track in a second
};

constexpr int kDemoDefaultMinutes = 10;
constexpr int kDemoMaxMinutes = 90;

constexpr int kDemoDefaultTracks = 7;
constexpr int kDemoMaxTracks = 99;

// A demo disc of about `minutes` minutes (1 to kDemoMaxMinutes) with `tracks` audio tracks (the
// seven pieces in turn; a mixed disc and an Enhanced CD have one track more, the data track).
std::shared_ptr<Disc> MakeDemoDisc(DemoKind kind, int minutes = kDemoDefaultMinutes,
                                   int tracks = kDemoDefaultTracks);

}  // namespace emu
