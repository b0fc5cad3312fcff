// List files ("*.vur"): the ranges of a range list, kept on disk.
//
// The text form, which is written and read, is the number of ranges on the first line and then
// one line per range: start, a tab, stop, each in CD frames from 00:00:00 (00:02:00 is 150), every
// line ending in a single line feed. The older binary form, read only, is "VURFILE", a 16-bit
// little-endian count and 16 characters per range: start and stop as "MM:SS:FF".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/disc/CDTimeList.h"
#include "engine/errors/ZylErr.h"

// How far a list file was readable, for a front end that tells the user: the form, the count of
// ranges the file announces, and where reading stopped before that count (0 when it did not).
// The text form counts lines from 1 (the first range is on line 2); the binary form counts
// ranges from 1.
struct ListFileReading {
    bool binary = false;
    uint32_t announced = 0;
    uint32_t stoppedAt = 0;
};

// Reads a list file of either form into list, which then holds exactly the file's ranges. A file
// that cannot be opened or read leaves list unchanged and gives a file error.
CZylFileErr ReadListFile(const char* path, CCDTimeList& list, ListFileReading* reading = nullptr);

// Writes list in the text form, replacing the file.
CZylFileErr WriteListFile(const char* path, const CCDTimeList& list);

// The same two forms in memory. Reading stops early at the end of the data, at an empty line, or
// at a range that does not hold two times (the ranges before it are kept).
void ParseListFile(const uint8_t* data, size_t size, CCDTimeList& list,
                   ListFileReading* reading = nullptr);
std::string FormatListFile(const CCDTimeList& list);
