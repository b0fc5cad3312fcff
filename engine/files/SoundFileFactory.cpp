/*
 * Holds the table of sound-file types and answers lookups in it by type value, by a typed word or
 * by a path's extension. Each row carries a function that builds its format class, so creating a
 * file object is a row lookup followed by a call through that pointer. The table is built on the
 * first request and not changed afterwards, so pointers to its rows stay usable while the program
 * runs.
 */
#include "engine/files/SoundFileFactory.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "engine/files/ZylAiffFile.h"
#include "engine/files/ZylFlacFile.h"
#include "engine/files/ZylMovFile.h"
#include "engine/files/ZylRawFile.h"
#include "engine/files/ZylVocFile.h"
#include "engine/files/ZylWavFile.h"

namespace {

// Each instantiation is a plain function that fits the table's create pointer. The nothrow new
// turns a shortage of memory into null.
template <class File>
CZylSndFile* Create(const char* name, uint8_t mustExist) {
    return new (std::nothrow) File(name, mustExist);
}

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter: tolower is undefined for negative char values other than EOF.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Row order counts twice: it is the listing order, and the searches below return the first match.
const std::vector<ZylSoundFileType>& ZylSoundFileTypes() {
    // A movie is written for a movie player; the sound output does not play it.
    static const std::vector<ZylSoundFileType> types = {
        {FileTypeWave, "wav", "WAVE", {"wav"}, true, true, {}, Create<CZylWavFile>, "WAVE"},
        {FileTypeVoc,
         "voc",
         "Creative Voice",
         {"voc"},
         true,
         true,
         {},
         Create<CZylVocFile>,
         nullptr},
        {FileTypeAiff,
         "aiff",
         "AIFF",
         {"aif", "aiff"},
         true,
         true,
         {},
         Create<CZylAiffFile>,
         "AIFF"},
        {FileTypeQTMovie,
         "mov",
         "QuickTime movie",
         {"mov"},
         true,
         false,
         {},
         Create<CZylQTMovFile>,
         nullptr},
        {FileTypeRaw,
         "raw",
         "raw PCM",
         {"raw"},
         true,
         true,
         {44100, 16, 2},
         Create<CZylRAWFile>,
         "BINARY"},
        // Written through libFLAC; reading it back is not offered.
        {FileTypeFlac, "flac", "FLAC", {"flac"}, true, false, {}, Create<CZylFlacFile>, "WAVE"},
    };
    return types;
}

const ZylSoundFileType* ZylFindSoundFileType(ZylFileType type) {
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

// "AIF" and "aiff" both find the AIFF row. The display name is not searched, so "Creative Voice"
// finds nothing, and a leading dot also prevents a match.
const ZylSoundFileType* ZylSoundFileTypeNamed(std::string_view word) {
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        if (SameWord(word, row.key) ||
            std::any_of(row.extensions.begin(), row.extensions.end(),
                        [&](const char* extension) { return SameWord(word, extension); })) {
            return &row;
        }
    }
    return nullptr;
}

const ZylSoundFileType* ZylSoundFileTypeOfPath(std::string_view path) {
    // A dot in a folder's name leaves a "/" in the extension, which names no type.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) {
        return nullptr;
    }
    // "a.b.WAV" yields "WAV" and finds the WAVE row; a path ending in a dot yields an empty word,
    // which matches no row.
    const std::string_view extension = path.substr(dot + 1);
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        for (const char* known : row.extensions) {
            if (SameWord(extension, known)) {
                return &row;
            }
        }
    }
    return nullptr;
}

// The raw row's rule {44100, 16, 2} rejects 48000 Hz, while the rule {} accepts whatever it is
// given.
bool ZylFormatRule::Allows(uint32_t sampleRate, uint16_t sampleBits, uint16_t channelCount) const {
    return (rate == 0 || rate == sampleRate) && (bits == 0 || bits == sampleBits) &&
           (channels == 0 || channels == channelCount);
}

std::string ZylFormatRule::Text() const {
    std::string text;
    // The space goes before every part but the first, so skipped fields leave no gaps: {0, 16, 1}
    // gives "16-bit mono".
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (rate != 0) {
        add(std::to_string(rate) + " Hz");
    }
    if (bits != 0) {
        add(std::to_string(bits) + "-bit");
    }
    if (channels != 0) {
        add(channels == 1   ? "mono"
            : channels == 2 ? "stereo"
                            : std::to_string(channels) + "-channel");
    }
    return text;
}

CZylSndFile* ZylCreateSoundFile(const char* name, ZylFileType type, uint8_t mustExist) {
    const ZylSoundFileType* row = ZylFindSoundFileType(type);
    // Null can mean an unknown type or a failed allocation; the caller cannot tell which.
    return row ? row->create(name, mustExist) : nullptr;
}
