// A scratched disc under an emulated drive: which blocks are damaged, and what a read of them
// delivers. A damaged block reads back wrong by chance (bursts of wrong bytes, different on
// every read, as a drive's error correction gives up on different symbols each time); an
// unreadable one reads back wrong every time. The drive marks the wrong bytes it knows of with
// C2 error pointers.
#pragma once

#include <cstdint>

#include "emulator/drives/EmulatedDrive.h"
#include "emulator/drives/Rng.h"

namespace emu {

// C2 error pointers of one block: one bit for each of its 2352 bytes, the most significant bit of
// byte k for byte 8k.
constexpr uint32_t kC2Bytes = kRawBlockBytes / 8;

class DiscDamage {
  public:
    explicit DiscDamage(const DriveSettings& settings);

    bool Any() const { return any_; }
    // Whether the block (from the disc's start; none before it) is damaged, or unreadable.
    bool Damaged(int64_t block) const;
    bool Unreadable(int64_t block) const;

    // Spoils the audio of a read that delivered `frames` sample frames from sample frame `frame`
    // of the disc into `audio`: each damaged block under it comes out wrong with the damage rate
    // (unreadable ones always), and every byte made wrong is marked in `wrong` (C2 layout, one
    // bit per delivered byte, which the caller has zeroed). Draws from `rng` in disc order.
    void Spoil(int64_t frame, uint32_t frames, uint8_t* audio, uint8_t* wrong, Rng& rng) const;

  private:
    const DriveSettings& settings_;
    bool any_;
};

}  // namespace emu
