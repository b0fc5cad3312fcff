// Read offset correction: a drive whose correction is +N delivers, when asked for a position, the
// audio N sample frames before it (AccurateRip's convention; N may be negative). Asked for the
// disc's blocks [p, p + n), this reader asks the drive for the frames N later and re-cuts them on
// block bounds, so that what it hands on is the disc's own audio. Frames that would have to come
// from beyond the disc's start or end, or from a data track, are delivered as zeros, as the
// drive cannot read them.
//
// With a correction of 0 each read is passed through unchanged: the drive's piece itself.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/errors/ZylErr.h"
#include "engine/interface/CDBuffer.h"

class CCDRom;

class CReadOffsetReader {
  public:
    static constexpr int32_t kFramesPerBlock = 588;
    // The range AccurateRip's offset search covers, in frames.
    static constexpr int32_t kMaxOffset = 3000;

    CReadOffsetReader(CCDRom& drive, CCDBuffer& buffer, int32_t offsetFrames);

    // The corrected audio of at most maxBlocks whole blocks from position: data and blocks (0
    // when the drive delivered nothing). data stays valid until the next call.
    CZylErr Read(uint32_t position, uint32_t maxBlocks, const uint8_t*& data, uint32_t& blocks);

  private:
    // Appends the drive's audio (or zeros) of up to maxBlocks blocks from m_nextBlock.
    CZylErr Fetch(uint32_t maxBlocks, bool& delivered);
    // The first block at or after b where readability changes, and whether b is readable.
    bool Readable(int64_t b, int64_t& boundary) const;

    CCDRom& m_drive;
    CCDBuffer& m_buffer;
    int32_t m_offset;
    bool m_layoutKnown = false;
    int64_t m_leadOut = 0;                                  // 0: unknown, no end to the reads
    std::vector<std::pair<int64_t, int64_t>> m_dataTracks;  // [start, end) blocks
    std::vector<uint8_t> m_stream;  // drive audio from frame m_streamFrame on
    int64_t m_streamFrame = 0;
    int64_t m_nextBlock = 0;  // the block the next fetch reads
    bool m_started = false;
};
