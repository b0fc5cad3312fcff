// The names of a rip's files, made in one place: the naming (by default "NN - TITLE" for a track
// and the disc's title for its sheet and log; a naming template can replace it) gives a name,
// and the folder's file system decides what of it can be written: characters it refuses are
// replaced and a name too long is cut where a UTF-8 character starts, keeping the extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a name is made from. For the disc's own files the track fields are empty.
struct ZylNamingFields {
    uint8_t number = 0;         // the track's number; 0 for the disc's files
    std::string title;          // the track's name, or "Track NN"
    std::string performer;      // the track's, else the disc's; empty: none
    std::string discTitle;      // empty: the disc is not named
    std::string discPerformer;  // empty: none
};

class CZylRipNaming {
  public:
    virtual ~CZylRipNaming() = default;
    // A track's file name without extension: "NN - TITLE".
    virtual std::string TrackName(const ZylNamingFields& fields) const;
    // The CUE sheet's and the log's name without extension: the disc's title, else "disc".
    virtual std::string DiscName(const ZylNamingFields& fields) const;
};

// What a folder's file system takes in a name.
struct ZylNameRules {
    size_t maxBytes = 255;           // the longest name, in bytes
    bool windowsCharacters = false;  // FAT, exFAT, NTFS, SMB: no \ : * ? " < > | in names
    bool noQuotes = false;           // for files a CUE sheet names: its strings hold no '"'
};

// The rules of the file system the folder lies on (the defaults when it cannot be asked).
ZylNameRules ZylNameRulesOf(const std::string& folder);

// name + "." + extension made fit: '/' and, under Windows rules, the characters those systems
// refuse become '-' ('"' becomes '\'', as it does with noQuotes), control characters a space; under
// Windows rules trailing dots and spaces go. A name too long is cut, on a character boundary, so
// that the whole fits. An empty name, or one of only dots, becomes "_".
std::string ZylFitFileName(const std::string& name, const std::string& extension,
                           const ZylNameRules& rules);

// The path of a name in a folder, with one slash between them ("out/" and "out" alike).
std::string ZylJoinPath(const std::string& folder, const std::string& name);
