// AccurateRip database responses ("dBAR" files, as the database serves them for a disc ID) and
// the verdict for a ripped track.
//
// A response is a series of chunks, one per pressing or submission group. A chunk starts with
// 13 bytes: the track count (1 byte) and the three disc IDs (32-bit little-endian each: ID 1,
// ID 2, freedb ID); then per track 9 bytes: the confidence (how many rips agreed, 1 byte), the
// track's checksum (v1 or v2, 32-bit little-endian) and its offset-finding checksum (the v1
// checksum of block 450 alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/verify/Checksums.h"

struct ZylArEntry {
    uint8_t confidence = 0;
    uint32_t checksum = 0;
    uint32_t offsetFind = 0;
};

struct ZylArChunk {
    uint32_t id1 = 0;
    uint32_t id2 = 0;
    uint32_t cddb = 0;
    std::vector<ZylArEntry> tracks;
};

struct ZylArResponse {
    std::vector<ZylArChunk> chunks;
};

// Parses a whole response; false with a reason for a damaged one (a chunk cut short, a chunk of
// no tracks, an empty file).
bool ZylParseArResponse(const uint8_t* data, size_t size, ZylArResponse& response,
                        std::string& error);
// Reads and parses a response file.
bool ZylReadArResponse(const std::string& path, ZylArResponse& response, std::string& error);

struct ZylArVerdict {
    enum class Kind { NotInDatabase, NoMatch, Accurate } kind = Kind::NotInDatabase;
    unsigned confidence = 0;  // of the best matching entry
    int version = 0;          // 1 or 2: which checksum matched
};

// "accurate (confidence N, v2)", "not in database", "no match"
std::string ZylArVerdictText(const ZylArVerdict& verdict);

// The verdict for audio track index (0-based among the disc's audio tracks) with these sums:
// the chunks of the disc's IDs (and track count) are consulted. A track none of them holds with a
// non-zero confidence is not in the database.
ZylArVerdict ZylArVerdictFor(const ZylArResponse& response, uint32_t id1, uint32_t id2,
                             uint32_t cddb, uint32_t audioTracks, uint32_t index,
                             const ZylTrackSums& sums);
