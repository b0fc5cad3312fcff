// CD-TEXT as a drive reports it (READ TOC/PMA/ATIP format 5): 18-byte packs of TITLE (0x80) and
// PERFORMER (0x81) text for the disc and its tracks, each closed by its inverted CRC-16.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/disc/Disc.h"

namespace emu {

constexpr uint32_t kCdTextPackBytes = 18;

// The CRC a pack carries in its last two bytes (high byte first): CRC-16 CCITT (x^16 + x^12 +
// x^5 + 1, starting at 0) of its first 16 bytes, inverted.
uint16_t CdTextCrc(const uint8_t* pack);

// The packs of the disc's titles and performers, block 0 in ISO-8859-1; empty when the disc has
// no text. Text that is valid UTF-8 (as CUE sheets are written today) is turned into ISO-8859-1,
// a character beyond it into '?'.
std::vector<uint8_t> BuildCdTextPacks(const DiscLayout& layout);

}  // namespace emu
