// Reading a data track as its user data: READ(10) of 2048-byte blocks through the drive's
// pass-through, which every CD-ROM drive takes for data, whatever its model reads audio with.
// What a Mode 1 sector holds beyond its user data (sync, header, error codes) follows from it,
// so a CUE sheet's MODE1/2048 file stands for the track.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "engine/errors/ZylErr.h"

class CCDRom;

// Copies the user data of blocks [start, end) into out, a piece at a time; between pieces it
// calls between(), and ends early when that returns false. reached: the first block not copied;
// crc: the CRC-32 of what was copied. A read's error comes back as it is; a failed write as a
// file error with the OS error.
CZylErr ZylReadDataTrack(CCDRom& drive, uint32_t start, uint32_t end, std::FILE* out, uint32_t& crc,
                         uint32_t& reached, const std::function<bool()>& between);
