// Whether a sound file of an estimated size fits where it is to be written, asked before a save
// starts so that a full disk is found before anything is written. The answer is the file system's
// own count of blocks free to an ordinary user, in 64 bits (a 32-bit product of cluster counts
// wraps on today's disks and calls a nearly empty terabyte disk full).
#pragma once

#include <cstdint>
#include <string>

struct ZylSpaceCheck {
    bool known = false;  // the file system answered
    uint64_t need = 0;   // the estimate plus room for a header
    uint64_t free = 0;   // bytes free to an ordinary user
    // A query that failed does not stop a save: its errors of writing are reported anyway.
    bool Enough() const { return !known || free >= need; }
};

// Room asked for besides the samples: a file header and the chunks around the data.
constexpr uint64_t ZYL_HEADER_ROOM = 512;

// The space on the file system that will hold the file at path (its folder, or the nearest
// folder above it that exists) against estimate + ZYL_HEADER_ROOM bytes.
ZylSpaceCheck ZylCheckFreeSpace(const std::string& path, uint64_t estimate);
