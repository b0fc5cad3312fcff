/*
 * Decides which disc blocks are bad and corrupts the audio of a read that covers them. The block
 * tests depend on the settings alone, while Spoil draws from the caller's generator, so a damaged
 * block can differ between reads.
 */
#include "emulator/drives/DiscDamage.h"

#include <algorithm>

namespace emu {

namespace {

bool InRanges(const std::vector<DriveSettings::BlockRange>& ranges, int64_t block) {
    for (const DriveSettings::BlockRange& r : ranges)
        if (block >= r.first && block <= r.last)
            return true;
    return false;
}

}  // namespace

// Keeps a reference, so the settings must outlive this object; any_ is worked out once and misses
// later changes to them.
DiscDamage::DiscDamage(const DriveSettings& settings)
    : settings_(settings),
      any_(!settings.damaged.empty() || !settings.unreadable.empty() || settings.damageShare > 0) {}

bool DiscDamage::Unreadable(int64_t block) const {
    return InRanges(settings_.unreadable, block);
}

bool DiscDamage::Damaged(int64_t block) const {
    if (block < 0)
        return false;
    // A positive share replaces the damaged list entirely; hashing the seed with the block keeps
    // damage in the same places on every read.
    if (settings_.damageShare > 0)
        return HashUnit(settings_.seed, static_cast<uint64_t>(block)) < settings_.damageShare;
    return InRanges(settings_.damaged, block);
}

void DiscDamage::Spoil(int64_t frame, uint32_t frames, uint8_t* audio, uint8_t* wrong,
                       Rng& rng) const {
    if (!any_ || frames == 0)
        return;
    const int64_t firstByte = frame * 4, endByte = firstByte + int64_t{frames} * 4;
    const int64_t first =
        std::max<int64_t>(0, (frame >= 0 ? frame : frame - 587) / kFramesPerBlock);
    const int64_t last = (frame + frames - 1) / kFramesPerBlock;
    for (int64_t block = first; block <= last; ++block) {
        const bool unreadable = Unreadable(block);
        if (!unreadable && !Damaged(block))
            continue;
        if (!unreadable && !(rng.Unit() < settings_.damageRate))
            continue;
        // One to four bursts of 4 to 256 wrong bytes somewhere in the block.
        const int bursts = rng.In(1, 4);
        for (int b = 0; b < bursts; ++b) {
            const int32_t length = rng.In(4, 256);
            // The start is limited so that a burst stays in its block: 256 bytes start at 2096 at
            // the latest.
            const int32_t at = rng.In(0, static_cast<int32_t>(kRawBlockBytes) - length);
            for (int32_t k = at; k < at + length; ++k) {
                const int64_t disc = block * kRawBlockBytes + k;
                // Drawn before the bounds check, so a spoilt block uses as many draws however
                // little of it was read. Never zero, so the XOR always alters the byte.
                const uint8_t change = static_cast<uint8_t>(rng.In(1, 255));
                if (disc < firstByte || disc >= endByte)
                    continue;  // outside what this read delivered
                const int64_t d = disc - firstByte;
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (d % 8));
                if (wrong[d / 8] & bit)
                    continue;  // already wrong from a burst before: stays wrong
                audio[d] ^= change;
                wrong[d / 8] |= bit;
            }
        }
    }
}

}  // namespace emu
