// Finding a drive's read offset from an AccurateRip response, as rippers do with a key disc: the
// block 450 of each audio track is read once without correction, with 3000 frames either side,
// and its one-block checksum is computed for every correction from -3000 to +3000 frames (each
// from the one before in constant time); the corrections whose checksums the response holds are
// ranked by the confidence they gather over the tracks, and the best one whose whole-track
// AccurateRip checksum also matches wins.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/errors/ZylErr.h"
#include "engine/verify/AccurateRip.h"
#include "engine/verify/DiscIds.h"

class CCDToc;
class CEngine;

struct ZylOffsetFound {
    bool found = false;
    int32_t offset = 0;
    unsigned confidence =
        0;                // summed over every entry (track and pressing) whose block 450 matched
    unsigned tracks = 0;  // the tracks whose block 450 matched in some pressing
};

// The one-block checksums at every correction from -range to +range frames of the 588 frames
// that start at `first` within samples (little-endian 32-bit sample frames); samples must hold
// frames first - range to first + 588 + range. Index k + range holds correction k.
std::vector<uint32_t> ZylSlidingBlockSums(const uint8_t* samples, size_t first, int32_t range);

// Searches the offsets; the engine's read offset is left at 0 and its tap unset.
CZylErr ZylFindReadOffset(CEngine& engine, const CCDToc& toc, const ZylDiscIds& ids,
                          const ZylArResponse& response, ZylOffsetFound& result);
