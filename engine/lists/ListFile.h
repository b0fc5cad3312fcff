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

// Reads a list file of either form into list, which then holds exactly the file's ranges. A file
// that cannot be opened or read leaves list unchanged and gives a file error.
CZylFileErr ReadListFile(const char* path, CCDTimeList& list);

// Writes list in the text form, replacing the file.
CZylFileErr WriteListFile(const char* path, const CCDTimeList& list);

// The same two forms in memory. Reading stops early at the end of the data, at an empty line, or
// at a range that does not hold two times (the ranges before it are kept).
void ParseListFile(const uint8_t* data, size_t size, CCDTimeList& list);
std::string FormatListFile(const CCDTimeList& list);
