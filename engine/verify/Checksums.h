// Checksums of one whole track of CD audio, accumulated piece by piece as the copy reads it:
//  - CRC-32 (the polynomial of zlib, PNG and Ethernet) of the track's bytes, and the same CRC over
//    the bytes of the non-zero 16-bit samples only, so that a copy that differs from another only
//    in leading or trailing digital silence still compares equal;
//  - the AccurateRip v1 and v2 checksums: each sample frame, read as a little-endian 32-bit word,
//    is multiplied by its 1-based position in the track; v1 sums the low 32 bits of the products,
//    v2 the low and the high 32 bits. The first track of a disc leaves out its first five blocks
//    less one frame, the last track its last five blocks, where drives disagree most;
//  - the AccurateRip "offset finding" checksum: the v1 checksum of the track's block 450 alone,
//    positions counted within that block, which a database response carries per track so that a
//    drive's read offset can be found from one block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/verify/AudioTap.h"

// CRC-32 of bytes, continuing from crc (0 to start).
uint32_t ZylCrc32(uint32_t crc, const uint8_t* data, size_t bytes);

struct ZylTrackSums {
    uint32_t crc = 0;           // CRC-32 of every byte
    uint32_t crcNonZero = 0;    // CRC-32 of the bytes of the non-zero samples
    uint32_t arV1 = 0;          // AccurateRip v1
    uint32_t arV2 = 0;          // AccurateRip v2
    uint32_t arOffsetFind = 0;  // AccurateRip v1 of block 450 alone (0 for a shorter track)
    uint64_t frames = 0;        // sample frames seen
};

class CTrackChecksums : public CAudioTap {
  public:
    static constexpr uint32_t kFramesPerBlock = 588;
    // Frames left out of the first track's start and the last track's end.
    static constexpr uint32_t kFirstTrackSkip = 5 * kFramesPerBlock - 1;
    static constexpr uint32_t kLastTrackSkip = 5 * kFramesPerBlock;
    static constexpr uint32_t kOffsetFindBlock = 450;

    // totalFrames: the length of the whole track, known before the copy starts (the last track's
    // rule counts from its end).
    CTrackChecksums(uint64_t totalFrames, bool firstTrack, bool lastTrack);

    void OnAudio(const uint8_t* data, size_t bytes) override;
    // The checksums of what has been seen so far.
    ZylTrackSums Sums() const;

  private:
    uint64_t m_checkFrom;  // 1-based positions [m_checkFrom, m_checkTo] count
    uint64_t m_checkTo;
    uint64_t m_v2High = 0;      // sum of the high halves of the products, for v2
    uint32_t m_crcState = ~0u;  // running CRCs, inverted as the CRC-32 keeps them
    uint32_t m_nonZeroState = ~0u;
    ZylTrackSums m_sums;
    // A frame split across two pieces (pieces are whole frames in practice).
    uint8_t m_partial[4] = {};
    size_t m_partialBytes = 0;

    void AddFrames(const uint8_t* data, size_t frames);
    void AddNonZero(const uint8_t* data, size_t bytes);
    void AddAccurateRip(const uint8_t* data, size_t frames);
    // x^(8n) for the piece length last seen, n = m_shiftBytes.
    size_t m_shiftBytes = 0;
    uint32_t m_shiftFactor = 1u << 31;  // x^0: no shift
};
