// The command line of trell: global options, the command and its arguments, parsed into plain
// values. Parsing knows nothing of drives or discs; a range given by tracks is resolved against
// the table of contents later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/files/ZylSndFile.h"

namespace trell {

// A range of the disc as the user gave it.
struct RangeArg {
    enum class Kind { Default, Tracks, Times } kind = Kind::Default;
    int firstTrack = 0;
    int lastTrack = 0;
    CCDTime from;  // absolute disc times
    CCDTime to;
    bool hasFrom = false;
    bool hasTo = false;
};

// How a copy is written.
struct FormatArg {
    std::optional<ZylFileType> type;  // from --type, else from the file's extension
    MixType mix = MixStereo;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint16_t amplify = 100;
    bool trim = false;
    bool overlap = true;
    bool noClobber = false;  // keep existing files
    unsigned flacLevel = 5;  // --flac-level: FLAC compression, 0 (fast) to 8 (small)
};

struct Options {
    std::vector<std::string> emulate;  // --emulate, in order
    std::optional<int> drive;          // --drive N: an index of `trell drives`
    std::string deviceIni;             // --device-ini FILE
    bool quiet = false;
    bool help = false;     // --help: the usage, or the command's own with a command
    bool version = false;  // --version

    std::string command;
    RangeArg range;
    FormatArg format;
    uint32_t points = 60;  // view
    bool csv = false;      // view
    bool json = false;     // drives, toc
    std::string device;    // play: the ALSA device
    std::vector<std::string> operands;
    // rip
    std::optional<int32_t> offset;  // --offset N (sample frames)
    bool findOffset = false;        // --offset find
    bool verify = false;            // --verify
    std::string accurateRip;        // --accuraterip FILE
};

// A command line that cannot be used: the reason, shown with a pointer to --help.
struct UsageError {
    std::string reason;
};

// Parses argv[1...]; on a bad command line returns false and sets error.
bool ParseOptions(int argc, char** argv, Options& options, UsageError& error);

// The file type an extension names (.wav .voc .aif .aiff .mov .raw .flac, any case), if any.
std::optional<ZylFileType> TypeFromExtension(const std::string& path);
// The keys of the types trell saves, joined: ("|", "|") gives "wav|voc|aiff|mov|raw".
std::string SavableTypeKeys(const std::string& separator, const std::string& last);
// The items joined by `separator`, the last two by `last`: ("a, b or c").
std::string JoinList(const std::vector<std::string>& items, const std::string& separator,
                     const std::string& last);
// Every known extension: ".wav .voc .aif .aiff .mov .raw".
std::string KnownExtensions();

// The type a save writes: --type, else the extension. Refuses raw unless the output is CD audio.
bool ResolveFileType(const FormatArg& format, const std::string& path, ZylFileType& type,
                     UsageError& error);

// The help text: the whole usage, or that of one command.
std::string UsageText(const std::string& command = "");
// The --version text.
std::string VersionText();

}  // namespace trell
