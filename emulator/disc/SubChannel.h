// The sub-channel a disc carries beside its audio: the Q channel's frames (positions with track
// and index numbers, the media catalogue number, the ISRCs) and the P channel's pause flag, block
// by block, as a pressed disc holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "emulator/disc/Disc.h"

namespace emu {

// One Q frame: control (high nibble) and ADR (low nibble) in byte 0, nine bytes of data, the
// CRC-16 over bytes 0 to 9 (x^16 + x^12 + x^5 + 1, inverted, high byte first) in bytes 10 and 11.
using QFrame = std::array<uint8_t, 12>;

// Of every 100 blocks, counted on the absolute time from 00:00:00, the one at
// kQCataloguePhase carries the media catalogue number (ADR 2) when the disc has one, and the one
// at kQIsrcPhase the ISRC (ADR 3) inside a track that has one, from its INDEX 01 to its end; all
// others carry the position (ADR 1). So position frames are 98 in 100, as pressed discs have them,
// and a reader finds either code within 100 blocks.
constexpr int kQModePeriod = 100;
constexpr int kQCataloguePhase = 25;
constexpr int kQIsrcPhase = 75;

// Where a block lies as the Q channel counts it.
struct QPlace {
    const DiscTrack* track = nullptr;  // the track the block belongs to; null in lead-in/lead-out
    uint8_t number = 0;                // track number; 0xAA in a lead-out, 0 in the lead-in
    uint8_t index = 1;                 // 0 in a track's pregap (before its INDEX 01)
    int64_t relative = 0;              // blocks from the track's INDEX 01: negative in the pregap
    uint8_t control = 0;               // the track's control nibble (data 0x04, flags 0x0B)
};

// Blocks from -150 to the lead-out (and beyond) as Q numbers them: each track's pregap (INDEX 00,
// `DiscTrack::pregap` blocks before its start; for track 1 every block before its start from
// -150 on) and its indexes; after a session's last track its lead-out, up to the next session's
// first pregap; before block -150 the lead-in.
QPlace PlaceOf(const DiscLayout& layout, int64_t block);

// The position frame (ADR 1) of `block`: track, index, relative and absolute time in BCD.
QFrame PositionQ(const DiscLayout& layout, int64_t block);
// The frame the disc carries with `block`: a catalogue or ISRC frame at their places in every
// 100 blocks, otherwise the position frame.
QFrame DiscQ(const DiscLayout& layout, int64_t block);

// The CRC a frame must carry in bytes 10 and 11, computed over its bytes 0 to 9.
uint16_t QCrc(const uint8_t* frame);
bool QCrcGood(const QFrame& q);

// The P channel: 1 in pauses (a track's INDEX 00, the blocks before track 1) and, alternating at
// 2 Hz, in a lead-out; 0 in the music.
bool PFlag(const DiscLayout& layout, int64_t block);

// The 96 bytes of raw P-W sub-channel of one block, as drives deliver it: byte i holds bit i of
// each channel, P in bit 7, Q in bit 6 (bit 0 of the channel being the most significant bit of
// its byte 0), R to W in bits 5 to 0 (no CD+G: zeros).
void InterleavePw(const QFrame& q, bool p, uint8_t* out);

// The block of the first frame of ADR `adr` at or after `from` (for 2, a catalogue frame; for 3,
// an ISRC frame of track `track`, from the track's start when `from` lies outside it), or failing
// that the first one on the disc, as a drive searching the Q channel finds one; false when the
// disc carries none.
bool FindCodeFrame(const DiscLayout& layout, int adr, uint8_t track, int64_t from, int64_t& found);

// BCD byte of 0..159 (100 and more as 0xA0 and up, as discs longer than 99 minutes count).
uint8_t ToBcd(int v);

// The 6-bit code of an ISRC character in Q (digits 0x00 to 0x09, letters 0x11 to 0x2A).
uint8_t IsrcCode(char c);

}  // namespace emu
