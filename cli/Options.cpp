/*
 * Turns the command line into an Options record, checks it against the chosen command, and
 * supplies the help texts. ParseOptions walks the arguments once, finds options in kOptions and
 * lets Apply check and store their values, remembering the names of those that are not global.
 * After the walk it tests these names against the groups in the command's kCommands row, so
 * options may stand before the command. ResolveFileType then settles the sound file type from the
 * parsed format and a path. Failures return false with a reason for the user.
 */
#include "cli/Options.h"

#include "engine/disc/CDTime.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/session/SessionChecks.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace trell {

namespace {

// Each group is one bit, so a command's groups are a union that one AND can test. save has kRange
// | kFormat | kOutput, 2 + 772 + 32 = 806; for --json, 806 & 64 is 0, so save refuses it. A new
// group needs a bit of its own.
enum OptionGroup : unsigned {
    // No command row lists this bit: ParseOptions leaves global options out of the group check, so
    // they go with every command.
    kGlobal = 1,
    kRange = 2,
    kType = 4,  // --type, --flac-level
    kView = 8,
    kRip = 16,       // rip's own options
    kOutput = 32,    // --no-clobber: commands that write sound files through a temporary file
    kJson = 64,      // --json: commands that print a listing
    kPlay = 128,     // --device: the sound output
    kConvert = 256,  // --channels, --rate, --bits, --amplify, --trim: the translation
    kOverlap = 512,  // --overlap, --no-overlap
};
// Every way a sound file is written.
constexpr unsigned kFormat = kType | kConvert | kOverlap;

struct CommandInfo {
    const char* name;
    unsigned groups;  // option groups it takes besides the global ones
    size_t minOperands;
    size_t maxOperands;
    // Completes the message "'NAME' takes ...". It is empty where maxOperands is 0, because that
    // case has its own wording.
    const char* operands;  // for messages
    const char* help;      // the command's own --help
};

// The texts of the option groups, shared by the commands' help texts.
#define TRELL_RANGE_HELP                                                            \
    "RANGE (default: the first audio track):\n"                                     \
    "  --track N | --tracks N-M | --from MM:SS:FF --to MM:SS:FF\n"                  \
    "  Times are absolute disc times (the start of track 1 is usually 00:02:00):\n" \
    "  exactly three fields of digits, minutes (up to 250), seconds (0-59) and\n"   \
    "  frames (0-74, 75 a second); 1:2:3 is 01:02:03. The range runs up to --to,\n" \
    "  which is not included.\n"
// Shared by save, save-list and the general usage text, so a change here shows in all three.
#define TRELL_FORMAT_HELP                                                                        \
    "FORMAT:\n"                                                                                  \
    "  --type wav|voc|aiff|mov|raw|flac  (default from FILE's extension: .wav .voc .aif .aiff\n" \
    "                     .mov .raw .flac)   --flac-level 0..8 (FLAC compression, default 5)\n"  \
    "  --channels stereo|mix|left|right   --rate 44100|22050|11025   --bits 16|8\n"              \
    "  --amplify PERCENT   --trim (drop digital silence at both ends)\n"                         \
    "  --overlap | --no-overlap   (re-synchronised overlapping reads; default on)\n"             \
    "  --no-clobber   keep a file that exists instead of replacing it\n"                         \
    "  A raw file needs 44100 Hz, 16-bit stereo output.\n"
// rip has its own FORMAT text because its row lacks kConvert and kOutput: --channels, --rate,
// --bits, --amplify, --trim and --no-clobber are refused there.
#define TRELL_RIP_FORMAT_HELP                                                                     \
    "FORMAT:\n"                                                                                   \
    "  --type flac|wav|aiff|raw   (default flac)   --flac-level 0..8 (FLAC compression, default " \
    "5)\n"                                                                                        \
    "  --overlap | --no-overlap   (re-synchronised overlapping reads; default on)\n"              \
    "  A rip copies the disc's audio as it is, into files a CUE sheet can name; 'trell save'\n"   \
    "  writes converted copies and the other types.\n"
#define TRELL_RIP_HELP                                                                             \
    "RIP:\n"                                                                                       \
    "  --offset N    the drive's read offset correction in sample frames, -3000..3000\n"           \
    "                (AccurateRip's sign: +N for a drive that delivers audio N frames early);\n"   \
    "                default from the device INI's section ReadOffset, else 0\n"                   \
    "  --offset find search the offsets against the --accuraterip response's key tracks\n"         \
    "  --verify      read every track twice and compare the CRC-32s (re-read up to three times)\n" \
    "  --accuraterip FILE  verify against an AccurateRip response (\"dBAR\" file) you have\n"

// The help texts are written by hand beside the groups and nothing ties the two together, so a
// change to a command's groups or operand limits needs a matching edit in its text.
constexpr CommandInfo kCommands[] = {
    {"drives", kJson, 0, 0, "",
     "Usage: trell drives [--json]\n\nLists the drives: index (for --drive), adapter:target,\n"
     "identity and model. --json prints them as a JSON object (see trell(1)).\n"},
    {"toc", kJson, 0, 0, "",
     "Usage: trell toc [--json]\n\nShows the table of contents of the disc: each track's number,\n"
     "start, length and kind (audio or data), the lead-out and the catalogue number.\n"
     "--json prints it as a JSON object (see trell(1)).\n"},
    {"save", kRange | kFormat | kOutput, 1, 1, "FILE",
     "Usage: trell save [RANGE] [FORMAT] FILE\n\nCopies a range of the disc into a sound file. "
     "The copy is written\nbeside FILE and renamed over it when it ends; when nothing could be\n"
     "copied, an existing FILE stays as it was.\n\n" TRELL_RANGE_HELP "\n" TRELL_FORMAT_HELP},
    {"save-list", kFormat | kOutput, 2, 2, "LIST FILE",
     "Usage: trell save-list [FORMAT] LIST FILE\n\nCopies every range of the list file LIST "
     "(.vur, text or binary form)\ninto numbered files made from FILE: song.wav gives "
     "song000.wav,\nsong001.wav, ... Every range is checked before the first copy "
     "starts.\n\n" TRELL_FORMAT_HELP},
    {"view", kRange | kView, 0, 0, "",
     "Usage: trell view [RANGE] [--points N] [--amplify PERCENT] [--csv]\n\nShows the "
     "waveform peaks of a range: N points (default 60, at most one\nper block of the range), "
     "amplified as a save would amplify them; '!'\n(or 1 in the clip columns) marks a point "
     "that clips.\n\n" TRELL_RANGE_HELP},
    {"play", kPlay, 1, 1, "FILE",
     "Usage: trell play [--device NAME] FILE\n\nPlays a WAVE, AIFF, Creative Voice or raw file "
     "through the sound output:\nthe ALSA device NAME, else the one TRELL_SOUND_DEVICE names, "
     "else\n'default' ('null' plays into nothing).\n"},
    {"preview", kRange, 0, 0, "",
     "Usage: trell preview [RANGE]\n\nPlays a range through the drive's own audio "
     "output.\n\n" TRELL_RANGE_HELP},
    {"eject", 0, 0, 0, "", "Usage: trell eject\n\nEjects the disc of the drive.\n"},
    {"demo", 0, 1, 1, "DIR",
     "Usage: trell demo DIR\n\nSaves the built-in demo disc of an emulated drive into DIR: "
     "each\ntrack in one of the formats and conversions, and a list file of two\nranges into "
     "numbered files; then prints a table of the files.\n"},
    {"rip", kType | kOverlap | kRip, 1, 1, "DIR",
     "Usage: trell rip DIR [FORMAT] [RIP]\n\nRips every audio track of the disc into DIR "
     "(\"NN - TITLE.EXT\", default FLAC),\nwith a CUE sheet and a log of CRC-32 and "
     "AccurateRip checksums. A rip that\nends early leaves every file that was in DIR as it "
     "was.\n\n" TRELL_RIP_FORMAT_HELP "\n" TRELL_RIP_HELP},
    {"ids", 0, 0, 0, "",
     "Usage: trell ids\n\nShows the disc's MusicBrainz, freedb and AccurateRip IDs.\n"},
};

struct OptionInfo {
    const char* name;
    OptionGroup group;
    bool takesValue;
};

// takesValue decides whether ParseOptions consumes the next argument. A new option needs a row
// here and a branch in Apply: with the row alone it would be accepted and then ignored, since
// Apply returns true for a name it has no branch for.
constexpr OptionInfo kOptions[] = {
    {"--emulate", kGlobal, true}, {"--drive", kGlobal, true},     {"--device-ini", kGlobal, true},
    {"--quiet", kGlobal, false},  {"--help", kGlobal, false},     {"--version", kGlobal, false},
    {"--track", kRange, true},    {"--tracks", kRange, true},     {"--from", kRange, true},
    {"--to", kRange, true},       {"--type", kType, true},        {"--channels", kConvert, true},
    {"--rate", kConvert, true},   {"--bits", kConvert, true},     {"--amplify", kConvert, true},
    {"--trim", kConvert, false},  {"--overlap", kOverlap, false}, {"--no-overlap", kOverlap, false},
    {"--points", kView, true},    {"--csv", kView, false},        {"--no-clobber", kOutput, false},
    {"--json", kJson, false},     {"--device", kPlay, true},      {"--offset", kRip, true},
    {"--verify", kRip, false},    {"--accuraterip", kRip, true},  {"--flac-level", kType, true},
};

// The match is exact, including case. An unknown or empty name gives nullptr; otherwise the
// pointer refers into the static table and stays valid for the whole run.
const CommandInfo* FindCommand(const std::string& name) {
    const auto* cmd = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [&](const CommandInfo& c) { return name == c.name; });
    return cmd == std::end(kCommands) ? nullptr : cmd;
}

// The whole text must be one decimal number from lo to hi. std::from_chars skips no blanks and
// takes no plus sign, and ptr == end refuses a tail, so " 12", "+12", "12x" and an empty text all
// fail. value may already be overwritten when the range test fails, so use it only after true.
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= lo && value <= hi;
}

std::string Lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold for bytes from 0x80 up.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::optional<ZylFileType> TypeFromName(const std::string& name) {
    const ZylSoundFileType* row = ZylSoundFileTypeNamed(name);
    return row ? std::optional<ZylFileType>(row->type) : std::nullopt;
}

// Applies one option with its value; false with a reason when the value is not usable.
bool Apply(Options& o, const std::string& name, const std::string& value, std::string& reason) {
    // Shared by the numeric branches. ParseNumber has limited it before each cast, so the narrower
    // fields lose nothing: 65535, for example, is the most that the uint16_t of --amplify holds.
    long long n = 0;
    if (name == "--emulate") {
        if (value.empty()) {
            reason = "--emulate needs a drive specification";
            return false;
        }
        // Repeated specifications add up in the order given instead of replacing one another.
        o.emulate.push_back(value);
    } else if (name == "--drive") {
        if (!ParseNumber(value, 0, 33, n)) {
            reason = "--drive takes an index of 'trell drives', not '" + value + "'";
            return false;
        }
        o.drive = static_cast<int>(n);
    } else if (name == "--device-ini") {
        o.deviceIni = value;
    } else if (name == "--quiet") {
        o.quiet = true;
    } else if (name == "--help") {
        o.help = true;
    } else if (name == "--version") {
        o.version = true;
    } else if (name == "--track" || name == "--tracks") {
        // A track range is accepted only while no range has been given, so it fails after another
        // --track or --tracks and also after --from or --to.
        if (o.range.kind != RangeArg::Kind::Default) {
            reason = "give one range: --track, --tracks or --from and --to";
            return false;
        }
        long long first = 0, last = 0;
        const size_t dash = value.find('-');
        // For --track 7 the comma expression copies first to last and yields true, so both ends
        // are 7. --tracks 3-5 is split at its first dash into 3 and 5; "5-3" fails on first <=
        // last, "3" for want of a dash, and "3-" on its empty second half.
        const bool ok = name == "--track"
                            ? ParseNumber(value, 1, 99, first) && (last = first, true)
                            : dash != std::string::npos &&
                                  ParseNumber(value.substr(0, dash), 1, 99, first) &&
                                  ParseNumber(value.substr(dash + 1), 1, 99, last) && first <= last;
        if (!ok) {
            reason = name == "--track" ? "--track takes a track number, not '" + value + "'"
                                       : "--tracks takes N-M with N <= M, not '" + value + "'";
            return false;
        }
        o.range.kind = RangeArg::Kind::Tracks;
        o.range.firstTrack = static_cast<int>(first);
        o.range.lastTrack = static_cast<int>(last);
    } else if (name == "--from" || name == "--to") {
        // --from and --to share the kind Times, so they combine in either order and only an
        // earlier track range is refused. Whether both were given can be known only after the last
        // argument, so ParseOptions tests that at its end.
        if (o.range.kind == RangeArg::Kind::Tracks) {
            reason = "give one range: --track, --tracks or --from and --to";
            return false;
        }
        CCDTime t;
        if (!ZylParseDiscTime(value, t)) {
            reason = name + " takes a disc time " + ZylDiscTimeForm() + ", not '" + value + "'";
            return false;
        }
        o.range.kind = RangeArg::Kind::Times;
        (name == "--from" ? o.range.from : o.range.to) = t;
        (name == "--from" ? o.range.hasFrom : o.range.hasTo) = true;
    } else if (name == "--type") {
        // Lower-casing first lets --type WAV and --type wav find the same row. The values of
        // --channels and --bits are compared as typed.
        o.format.type = TypeFromName(Lower(value));
        if (!o.format.type) {
            reason = "--type takes " + SavableTypeKeys(", ", " or ") + ", not '" + value + "'";
            return false;
        }
    } else if (name == "--channels") {
        static const std::pair<const char*, MixType> kMixes[] = {{"stereo", MixStereo},
                                                                 {"mix", MixMono},
                                                                 {"left", MixMonoLeft},
                                                                 {"right", MixMonoRight}};
        const auto* it = std::find_if(std::begin(kMixes), std::end(kMixes),
                                      [&](const auto& m) { return value == m.first; });
        if (it == std::end(kMixes)) {
            reason = "--channels takes stereo, mix, left or right, not '" + value + "'";
            return false;
        }
        o.format.mix = it->second;
    } else if (name == "--rate") {
        // The number must pass the range and then equal one of the three rates: 48000 fails the
        // first test and 8000 the second.
        if (!ParseNumber(value, 0, 44100, n) || (n != 44100 && n != 22050 && n != 11025)) {
            reason = "--rate takes 44100, 22050 or 11025, not '" + value + "'";
            return false;
        }
        o.format.rate = static_cast<uint32_t>(n);
    } else if (name == "--bits") {
        if (value != "16" && value != "8") {
            reason = "--bits takes 16 or 8, not '" + value + "'";
            return false;
        }
        o.format.bits = static_cast<uint16_t>(value == "16" ? 16 : 8);
    } else if (name == "--amplify") {
        // One trailing percent sign is dropped, so 150 and 150% both store 150. A lone "%" leaves
        // an empty text, which ParseNumber refuses.
        std::string digits = value;
        if (!digits.empty() && digits.back() == '%') {
            digits.pop_back();
        }
        if (!ParseNumber(digits, 0, 65535, n)) {
            reason = "--amplify takes a percentage from 0 to 65535, not '" + value + "'";
            return false;
        }
        o.format.amplify = static_cast<uint16_t>(n);
    } else if (name == "--trim") {
        o.format.trim = true;
    } else if (name == "--overlap" || name == "--no-overlap") {
        // Both options set the same field, so the last one on the command line decides.
        o.format.overlap = name == "--overlap";
    } else if (name == "--points") {
        if (!ParseNumber(value, 1, 1 << 30, n)) {
            reason = "--points takes a number from 1 up, not '" + value + "'";
            return false;
        }
        o.points = static_cast<uint32_t>(n);
    } else if (name == "--csv") {
        o.csv = true;
    } else if (name == "--no-clobber") {
        o.format.noClobber = true;
    } else if (name == "--json") {
        o.json = true;
    } else if (name == "--device") {
        if (value.empty()) {
            reason = "--device needs the name of an ALSA device";
            return false;
        }
        o.device = value;
    } else if (name == "--offset") {
        // "find" only sets a flag and leaves o.offset as it was; a number goes to o.offset and
        // leaves the flag alone.
        if (value == "find") {
            o.findOffset = true;
        } else if (ParseNumber(value, -3000, 3000, n)) {
            o.offset = static_cast<int32_t>(n);
        } else {
            reason =
                "--offset takes sample frames from -3000 to 3000 or 'find', not '" + value + "'";
            return false;
        }
    } else if (name == "--verify") {
        o.verify = true;
    } else if (name == "--accuraterip") {
        if (value.empty()) {
            reason = "--accuraterip needs a response file";
            return false;
        }
        o.accurateRip = value;
    } else if (name == "--flac-level") {
        if (!ParseNumber(value, 0, 8, n)) {
            reason = "--flac-level takes a compression level from 0 to 8, not '" + value + "'";
            return false;
        }
        o.format.flacLevel = static_cast<unsigned>(n);
    }
    return true;
}

}  // namespace

// Fields of o that no argument names keep the values they came with, so pass a fresh record. On
// false error.reason is set and o may be partly filled, so it must not be used. The first plain
// argument becomes the command and later ones its operands.
bool ParseOptions(int argc, char** argv, Options& o, UsageError& error) {
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Rewriting the short form here means kOptions and Apply need to know only the long name.
        if (arg == "-h") {
            arg = "--help";
        }
        // Plain arguments, "--" and single-dash texts take this branch. A lone "-" is too short to
        // be an option and counts as a plain argument, while "-x" ends in the unknown option
        // error.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
            if (arg == "--") {
                // Everything after "--" is taken as it stands, so a file whose name begins with a
                // dash can still be an operand.
                for (++i; i < argc; ++i) {
                    (o.command.empty() ? o.command : o.operands.emplace_back()) = argv[i];
                }
                break;
            }
            if (arg.size() > 1 && arg[0] == '-') {
                error.reason = "unknown option '" + arg + "'";
                return false;
            }
            (o.command.empty() ? o.command : o.operands.emplace_back()) = arg;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        // Only the first equals sign splits, so --emulate=a=b has the value a=b. "--type=" has a
        // value that is present but empty: no further argument is consumed and Apply judges the
        // empty text.
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto* info = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const OptionInfo& opt) { return name == opt.name; });
        if (info == std::end(kOptions)) {
            error.reason = "unknown option '" + name + "'";
            return false;
        }
        if (info->takesValue && !value) {
            if (i + 1 >= argc) {
                error.reason = name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like. That lets --offset -6 pass a
            // negative number, which would otherwise be refused as an unknown option.
            value = argv[++i];
        } else if (!info->takesValue && value) {
            error.reason = name + " takes no value";
            return false;
        }
        if (info->group != kGlobal) {
            // The name is only noted, because the command may still follow. The set keeps a
            // repeated option from being checked twice.
            seen.insert(name);
        }
        // Values are stored in argument order, so with --rate 22050 --rate 11025 the second one
        // stands.
        if (!Apply(o, name, value.value_or(""), error.reason)) {
            return false;
        }
    }
    // --version needs no valid command, and --help without a command asks for the general text.
    // Both wait for the end of the loop, so a bad option elsewhere on the line is still reported.
    if (o.version || (o.help && o.command.empty())) {
        return true;
    }
    if (o.command.empty()) {
        error.reason = "no command given";
        return false;
    }
    const CommandInfo* cmd = FindCommand(o.command);
    if (cmd == nullptr) {
        error.reason = "unknown command '" + o.command + "'";
        return false;
    }
    // Help returns before the group and operand checks, so 'trell save --help' works without a
    // FILE. The command must exist by then, since its row holds the text.
    if (o.help) {
        return true;
    }
    for (const std::string& name : seen) {
        // This search cannot come back empty: seen holds only names that were found in the same
        // table.
        const auto* info = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [&](const OptionInfo& opt) { return name == opt.name; });
        // --amplify shapes the peaks of a view as it shapes a save.
        const bool viewAmplify = name == "--amplify" && (cmd->groups & kView) != 0;
        // rip has kType | kOverlap | kRip, 4 + 512 + 16 = 532. --rate is in kConvert, 256, and 532
        // & 256 is 0, so rip refuses it, with the longer reason kept for conversions.
        if ((cmd->groups & info->group) == 0 && !viewAmplify) {
            // A rip verifies the disc's own audio: a converted file would prove nothing.
            error.reason = info->group == kConvert && (cmd->groups & kRip) != 0
                               ? "a rip copies the disc's audio as it is; " + name +
                                     " converts it (use 'trell save' for converted copies)"
                               : name + " does not apply to '" + o.command + "'";
            return false;
        }
    }
    // Both limits are inclusive: save has 1 and 1, so it fails without a FILE and with two of
    // them.
    if (o.operands.size() < cmd->minOperands || o.operands.size() > cmd->maxOperands) {
        error.reason = cmd->maxOperands == 0
                           ? "'" + o.command + "' takes no arguments besides its options"
                           : "'" + o.command + "' takes " + cmd->operands;
        return false;
    }
    // Commands that take no range have refused --from and --to above, so this concerns range
    // commands only. A lone --from leaves hasTo false and fails here instead of running with an
    // end nobody gave.
    if (o.range.kind == RangeArg::Kind::Times && (!o.range.hasFrom || !o.range.hasTo)) {
        error.reason = "a range by times needs both --from and --to";
        return false;
    }
    return true;
}

// An empty result means that the path matched no row; ResolveFileType turns it into the request
// for --type.
std::optional<ZylFileType> TypeFromExtension(const std::string& path) {
    const ZylSoundFileType* row = ZylSoundFileTypeOfPath(path);
    return row ? std::optional<ZylFileType>(row->type) : std::nullopt;
}

// The names follow the order of the sound file type table, so a row added there as writable
// appears in the --type message without an edit here.
std::string SavableTypeKeys(const std::string& separator, const std::string& last) {
    std::vector<std::string> keys;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        if (row.writable) {
            keys.push_back(row.key);
        }
    }
    return JoinList(keys, separator, last);
}

std::string JoinList(const std::vector<std::string>& items, const std::string& separator,
                     const std::string& last) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // Three items a, b, c with ", " and " or " give "a, b or c", and two give "a or b". A
        // single item meets i == 0 first and gets no separator; no items give an empty text.
        text += (i == 0 ? "" : i + 1 == items.size() ? last : separator) + items[i];
    }
    return text;
}

std::string KnownExtensions() {
    std::string text;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        for (const char* extension : row.extensions) {
            // The dot is added here, so the table's extensions are expected without one. Each
            // extension but the first also gets a blank in front, as in ".wav .voc".
            text += (text.empty() ? "." : " .") + std::string(extension);
        }
    }
    return text;
}

// An explicit --type wins over the extension: song.wav with --type flac resolves to FLAC. type is
// written only on success, so the caller's value survives a failure.
bool ResolveFileType(const FormatArg& format, const std::string& path, ZylFileType& type,
                     UsageError& error) {
    std::optional<ZylFileType> t = format.type ? format.type : TypeFromExtension(path);
    if (!t) {
        error.reason = "cannot tell the format of '" + path + "': give --type or an extension " +
                       KnownExtensions();
        return false;
    }
    // The lookup is dereferenced without a test because both sources of t take it from a row of
    // the sound file type table. A caller that fills format.type by hand must keep to types listed
    // there.
    const ZylSoundFileType& row = *ZylFindSoundFileType(*t);
    // mix, left and right each give one channel, so --channels left --rate 22050 --bits 8 is
    // checked as 22050 Hz, 8 bits, 1 channel.
    const uint16_t channels = format.mix == MixStereo ? 2 : 1;
    if (!row.formats.Allows(format.rate, static_cast<uint16_t>(format.bits), channels)) {
        error.reason = std::string("a ") + row.key + " file holds " + row.formats.Text() +
                       " only; drop --rate, --bits and --channels or choose another --type";
        return false;
    }
    type = *t;
    return true;
}

// TRELL_VERSION must be a string literal, since it is joined to its neighbours by placing them
// side by side.
std::string VersionText() {
    return "trell " TRELL_VERSION "\n";
}

// A name that FindCommand does not know, the empty one included, gets the general text, so callers
// need no check of their own.
std::string UsageText(const std::string& command) {
    if (const CommandInfo* cmd = FindCommand(command)) {
        return cmd->help;
    }
    // The raw literal is closed and reopened around the shared help macros, because a macro name
    // inside a raw string would be printed as it stands.
    return R"(Usage: trell [--emulate SPEC]... [--drive N] [--device-ini FILE] [--quiet] COMMAND [ARGS]
       trell COMMAND --help | --help | --version

Copies digital audio from audio CDs into sound files.

Commands:
  drives [--json]              list the drives: index, adapter:target, identity, model
  toc [--json]                 the tracks of the disc, its lead-out and catalogue number
  save [RANGE] [FORMAT] FILE   copy a range into a sound file
  save-list [FORMAT] LIST FILE copy every range of a list file (.vur) into numbered files
                               made from FILE (song.wav: song000.wav, song001.wav, ...)
  view [RANGE] [--points N] [--amplify PERCENT] [--csv]
                               the waveform peaks of a range (default 60 points)
  play [--device NAME] FILE    play a sound file through the sound output
  preview [RANGE]              play a range through the drive's own audio output
  eject                        eject the disc
  demo DIR                     save the demo disc of an emulated drive in every format into DIR
  rip DIR [--type flac|wav|aiff|raw] [--flac-level N] [--no-overlap] [--offset N|find]
      [--verify] [--accuraterip FILE]
                               every audio track into DIR ("NN - TITLE.EXT"), a CUE sheet and
                               a log with CRC-32 and AccurateRip checksums (default FLAC)
  ids                          the disc's MusicBrainz, freedb and AccurateRip IDs

Global options:
  --emulate SPEC     add emulated drives: MODEL[:DISC][,key=value]...[;...]
                     (added to those of the TRELL_EMULATE environment variable)
  --drive N          the drive to use, an index of 'trell drives'
                     (default: the first drive of a known model)
  --device-ini FILE  take the known drive models from FILE (section CDTypes) instead of
                     the built-in table
  --quiet            no progress display and no summary lines
  --help, -h         this text; after a command, that command's help
  --version          the version

)" TRELL_RANGE_HELP "\n" TRELL_FORMAT_HELP "\n" TRELL_RIP_HELP R"(
Ctrl-C, SIGTERM and SIGHUP stop a copy; the file keeps a valid header for what was copied.

Exit status: 0 success, 1 the engine reported an error (or a copy was stopped, a file was
kept by --no-clobber, or a rip's verdict is other than accurate or not verified), 2 bad
usage. See trell(1).
)";
}

}  // namespace trell
