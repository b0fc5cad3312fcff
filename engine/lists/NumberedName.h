// The names under which the ranges of a list are saved, one file each: the chosen name's title
// padded with zeros towards eight characters (at most three), whose last three characters are
// then replaced by the range's index. song.wav gives song000.wav, song001.wav, ...; mytrack.wav
// gives mytra000.wav; longname1.wav gives longna000.wav.
#pragma once

#include <string>

// The name of range `index` (from 0) for the chosen path. Indexes from 1000 on take as many
// digits as they need, so that no two ranges share a name.
std::string NumberedFileName(const std::string& path, unsigned index);
