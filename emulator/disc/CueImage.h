// CUE/BIN disc images: one BIN file of raw 2352-byte sectors described by a CUE sheet.
#pragma once

#include <memory>
#include <string>

#include "emulator/disc/Disc.h"

namespace emu {

// What a CUE sheet says, before its BIN file is looked at.
struct CueSheet {
    std::string binFile;  // as written in the FILE line
    DiscLayout layout;    // leadOut left 0: the BIN's size decides it
};

// Parses CUE sheet text. `name` is used in messages ("NAME line 3: ..."). Accepts CATALOG,
// FILE ... BINARY (one only), TRACK nn AUDIO | MODE1/2352, INDEX 00/01 mm:ss:ff, and ignores
// REM, TITLE, PERFORMER, SONGWRITER, FLAGS, ISRC and CDTEXTFILE.
bool ParseCueSheet(const std::string& text, const std::string& name, CueSheet& sheet,
                   std::string& error);

// Opens a CUE file and its BIN (looked for beside the CUE file).
std::shared_ptr<Disc> OpenCueImage(const std::string& cuePath, std::string& error);

// Writes `disc` as FILE.cue with FILE.bin beside it (every block from 0 to the lead-out).
bool WriteCueImage(const Disc& disc, const std::string& cuePath, std::string& error);

}  // namespace emu
