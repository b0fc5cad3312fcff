// CUE sheets for a rip into one file per track: the catalogue number, then per track its FILE
// line (the file's type word: WAVE, AIFF or BINARY), its TRACK line, FLAGS for pre-emphasis,
// copy permission and four channels from the table of contents, a PREGAP where the first track
// starts after the disc's first block (those blocks are in no file) and INDEX 01 at the file's
// start. Titles are written when the disc is named, performers where they are known.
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
};

std::string ZylCueSheet(const CCDToc& toc, ZylFileType type, const std::string& discTitle,
                        const std::vector<ZylCueTrack>& tracks,
                        const std::string& discPerformer = "");
