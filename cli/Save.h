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
    std::string duration;  // "00:03:20", exact to the sample (DurationText)
    uintmax_t size = 0;    // bytes on disk
    bool stopped = false;  // Ctrl-C ended the copy early
    // The copy ended early (stopped, or by an error): why, in the words shown to the user.
    std::string incomplete;
    bool keptEarlier = false;  // it ended early, and the file that was there stays as it was
    uint32_t checkReads = 0;   // extra reads of the first-read check
    bool unconfirmed = false;  // no three reads agreed on a piece placed by the check
    std::string refusal;       // why the file was not written at all (nothing else is set then)
};

// The duration of a sound file (GetTotalTime, GetPlaybackTime) in seconds.
double DurationSeconds(const CCDTime& duration);
// The duration of a sound file's samples, exact to the sample, in the notation of disc times:
// "MM:SS:FF" (75 frames a second), and "+N" for N samples beyond the last whole frame (a
// trimmed file). A sound file without a format shows as 00:00:00.
std::string DurationText(const CZylSndFile& file);

// The name of a file type, and the sample format written with these settings.
const char* TypeName(ZylFileType type);
std::string FormatText(const FormatArg& format);

// Copies [start, end) into path and returns the copy's error. The copy goes into a temporary
// file beside path, which replaces path when the copy is complete. One that ended early (a stop,
// an error in the middle) never replaces a file: it takes path's name, a valid shorter file, only
// where no file had it and when it holds audio, and is removed otherwise. result describes the
// file whenever it was written; result.refusal says why path was not written at all.
// label, before and all go to the progress line (EngineActivity); an empty label is "Saving"
// and the file's name.
CZylErr SaveRange(Session& session, const CCDTime& start, const CCDTime& end, ZylFileType type,
                  const FormatArg& format, const std::string& path, bool showProgress,
                  SaveResult& result, const std::string& label = "", double before = 0,
                  double all = -1);

// "N check reads" (the first-read check's extra reads), empty for none.
std::string CheckReadsText(uint32_t reads);

// The one line that ends a save: file, format, duration, size, the first-read check's reads, and
// for a copy that ended early "(incomplete: why)"; or that the earlier file was kept.
void PrintSaveLine(const SaveResult& result);

}  // namespace trell
