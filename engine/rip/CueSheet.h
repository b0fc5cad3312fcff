// CUE sheets for a rip into one file per track: remarks, the catalogue number, then per track its
// FILE line (the type word the type table gives: WAVE, AIFF or BINARY), its TRACK line, FLAGS for
// pre-emphasis, copy permission and four channels from the table of contents, a PREGAP where the
// first track starts after the disc's first block (those blocks are in no file) and INDEX 01 at
// the file's start. Titles are written when the disc is named, performers where they are known.
//
// Strings are quoted. A sheet has no escapes, and readers that take \" for a quote inside a
// string would run a string ending in a backslash into the next line, so a quote in a name
// becomes an apostrophe and a name's trailing backslashes are left out.
#pragma once

#include <string>
#include <vector>

#include "engine/files/ZylFile.h"

class CCDToc;

struct ZylCueTrack {
    uint8_t number = 0;
    std::string file;            // the file's name, relative to the sheet
    std::string title;           // empty: none
    std::string performer = {};  // empty: none
    // A data track's mode and sector size ("MODE1/2048"), in a BINARY file; empty: audio, in a
    // file of the sheet's type.
    std::string mode = {};
};

// The sheet; type is that of the audio files, remarks go first as REM lines.
std::string ZylCueSheet(const CCDToc& toc, ZylFileType type, const std::string& discTitle,
                        const std::vector<ZylCueTrack>& tracks,
                        const std::string& discPerformer = "",
                        const std::vector<std::string>& remarks = {});
