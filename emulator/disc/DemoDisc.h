// The built-in demo disc: synthesized music generated on the fly, block-exact and repeatable.
#pragma once

#include <cstdint>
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
// The shortest audio track a disc may have: four seconds.
constexpr int kDemoMinTrackBlocks = 300;

// Whether `tracks` audio tracks of at least kDemoMinTrackBlocks fit on a demo disc of `minutes`.
inline bool DemoShapeFits(int minutes, int tracks) {
    return tracks >= 1 && minutes >= 1 &&
           int64_t{tracks} * kDemoMinTrackBlocks <= int64_t{minutes} * 60 * 75;
}

// A demo disc whose audio lasts exactly `minutes` minutes (1 to kDemoMaxMinutes), in `tracks`
// audio tracks (the seven pieces in turn, stretched alike; a mixed disc and an Enhanced CD have
// one track more, the data track). A shape that does not fit (DemoShapeFits) gets as many
// tracks as fit.
std::shared_ptr<Disc> MakeDemoDisc(DemoKind kind, int minutes = kDemoDefaultMinutes,
                                   int tracks = kDemoDefaultTracks);

}  // namespace emu
