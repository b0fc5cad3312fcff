// Saving a range into a sound file, shared by save, save-list and demo.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "cli/Session.h"

namespace trell {

// What a save wrote.
struct SaveResult {
    std::string path;
    std::string type;      // "WAVE"
    std::string format;    // "44100 Hz 16-bit stereo"
    std::string duration;  // "3:20.20"
    uintmax_t size = 0;    // bytes on disk
    bool stopped = false;  // Ctrl-C ended the copy early
};

// The duration of a sound file (GetTotalTime, GetPlaybackTime) in seconds and as "M:SS.ss".
double DurationSeconds(const CCDTime& duration);
std::string DurationText(const CCDTime& duration);

// The name of a file type, and the sample format written with these settings.
const char* TypeName(ZylFileType type);
std::string FormatText(const FormatArg& format);

// Copies [start, end) into path and returns the copy's error. result describes the file
// whenever it was written, also after a stop or an error in the middle.
CZylErr SaveRange(Session& session, const CCDTime& start, const CCDTime& end, ZylFileType type,
                  const FormatArg& format, const std::string& path, bool showProgress,
                  SaveResult& result);

// The one line that ends a save: file, format, duration, size.
void PrintSaveLine(const SaveResult& result);

}  // namespace trell
