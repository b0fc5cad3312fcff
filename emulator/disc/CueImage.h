// CUE disc images: a CUE sheet over one or more BINARY, MOTOROLA, WAVE or FLAC files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/disc/Disc.h"

namespace emu {

enum class CueFileType { Binary, Motorola, Wave, Aiff };  // WAVE also names FLAC files

enum class CueTrackMode { Audio, Mode1Raw, Mode1, Mode2Raw, Mode2 };

// Bytes one sector of the mode takes in its file: 2352, 2352, 2048, 2352, 2336.
uint32_t CueSectorBytes(CueTrackMode mode);

struct CueFile {
    std::string name;  // as written in the FILE line
    CueFileType type = CueFileType::Binary;
    int line = 0;
};

// An INDEX line: a position in a file, in sectors of its track's mode.
struct CueIndex {
    int number = 0;
    size_t file = 0;  // into CueSheet::files
    int32_t position = 0;
    int line = 0;
};

struct CueTrack {
    uint8_t number = 0;
    CueTrackMode mode = CueTrackMode::Audio;
    int line = 0;     // of the TRACK line
    int session = 1;  // 2 after REM SESSION 02
    // INDEX 00 when given, 01, then any further ones. A track's indexes may lie in two files
    // (INDEX 00 at the end of one file, INDEX 01 at the start of the next).
    std::vector<CueIndex> indexes;
    int32_t pregap = 0, postgap = 0;  // blocks of silence that are not in the files
    uint8_t flags = 0;                // the TOC's control bits beside the data bit
    std::string isrc, title, performer;
};

// What a CUE sheet says, before its files are looked at.
struct CueSheet {
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
    std::string catalogue, title, performer;
};

// Parses CUE sheet text. `name` is used in messages ("NAME line 3: ...").
bool ParseCueSheet(const std::string& text, const std::string& name, CueSheet& sheet,
                   std::string& error);

// Where the file `name` of the sheet at `cuePath` is: a relative name is taken from the sheet's
// folder, and when it does not exist there as written, the one entry matching it without regard
// to case is taken instead. An absolute name, or one leading out of the folder, is used as given.
// A name not found as written whose backslashes are Windows folder separators is then looked
// up the same way with slashes; one starting with a drive letter or a backslash is not.
std::string FindCueFile(const std::string& cuePath, const std::string& name, std::string& error);

// Opens a CUE file and the files it names.
std::shared_ptr<Disc> OpenCueImage(const std::string& cuePath, std::string& error);

// Writes `disc` as FILE.cue with FILE.bin beside it: every recorded block of its sessions.
bool WriteCueImage(const Disc& disc, const std::string& cuePath, std::string& error);

}  // namespace emu
