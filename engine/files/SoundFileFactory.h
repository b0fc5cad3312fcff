// The sound-file types in one table, and the creation of sound-file objects by type: the one
// place that names the format classes. A further type is one row of the table (in
// SoundFileFactory.cpp) and one format class.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/ZylSndFile.h"

// The data formats a type can hold; 0 in a field allows every value the engine produces.
struct ZylFormatRule {
    uint32_t rate = 0;      // the one sample rate allowed
    uint16_t bits = 0;      // the one sample size allowed
    uint16_t channels = 0;  // the one channel count allowed

    bool Allows(uint32_t sampleRate, uint16_t sampleBits, uint16_t channelCount) const;
    bool AllowsAll() const { return rate == 0 && bits == 0 && channels == 0; }
    // "44100 Hz 16-bit stereo" for what the rule allows; "" when it allows every format.
    std::string Text() const;
};

struct ZylSoundFileType {
    ZylFileType type;
    const char* key;                      // the short name users type: "wav"
    const char* name;                     // the name users read: "WAVE"
    std::vector<const char*> extensions;  // lower case, without the dot, the usual one first
    bool writable;                        // the engine can save audio into it
    bool readable;                        // the engine can read it back and play it
    ZylFormatRule formats;
    CZylSndFile* (*create)(const char* name, uint8_t mustExist);
    // The word of a CUE sheet's FILE line for such a file (FLAC files are named WAVE, as rippers
    // write them); null for a type no sheet can name.
    const char* sheetType;
};

// Every type, in the order users see them listed.
const std::vector<ZylSoundFileType>& ZylSoundFileTypes();
// The row of a type, or null for a type outside the table.
const ZylSoundFileType* ZylFindSoundFileType(ZylFileType type);
// The row whose key or one of whose extensions is `word`, ignoring case; null when none is.
const ZylSoundFileType* ZylSoundFileTypeNamed(std::string_view word);
// The row that the extension of a file's path names; null without a known extension.
const ZylSoundFileType* ZylSoundFileTypeOfPath(std::string_view path);

// A new object of the format of type over name (a disk path or the memory-file name), or null for
// a type outside the table or when memory is short. Nothing is opened; the caller owns the object.
CZylSndFile* ZylCreateSoundFile(const char* name, ZylFileType type, uint8_t mustExist);
