// rip: every audio track of the disc into a file of its own, with a CUE sheet and a signed log;
// the checksums are taken by the copy itself (engine/verify).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "cli/Session.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/names/CDTextNames.h"
#include "engine/names/TitleStore.h"
#include "engine/profile/ProfileFile.h"
#include "engine/verify/AccurateRip.h"
#include "engine/verify/OffsetFind.h"
#include "engine/verify/Rip.h"

namespace trell {

namespace {

const char* Extension(ZylFileType type) {
    switch (type) {
        case FileTypeAiff:
            return "aif";
        case FileTypeVoc:
            return "voc";
        case FileTypeQTMovie:
            return "mov";
        case FileTypeRaw:
            return "raw";
        case FileTypeWave:
            return "wav";
        default:
            return "flac";
    }
}

// The read offset of the device INI for this drive: section ReadOffset, the key is the drive's
// identity as `trell drives` shows it.
bool IniReadOffset(const Options& options, const std::string& identity, int32_t& offset) {
    // On each false return `offset` keeps the caller's value, so RunRip can ignore the result.
    if (options.deviceIni.empty()) {
        return false;
    }
    CProfileFile ini;
    std::string value;
    if (!ini.Load(options.deviceIni) || !ini.Find("ReadOffset", identity, value)) {
        return false;
    }
    try {
        // stol reads the leading number and throws when there is none or it does not fit a long;
        // the catch turns both into "no offset".
        const long n = std::stol(value);
        // Out of range is refused, not clamped: 3001 counts as no entry. The limits are those the
        // offset search names in its message.
        if (n < -3000 || n > 3000) {
            return false;
        }
        offset = static_cast<int32_t>(n);
        return true;
    } catch (...) {
        return false;
    }
}

// The disc's title and track names as the desktop program stores them (engine/names/TitleStore).
void ReadDiscNames(const CCDToc& toc, std::string& title, std::vector<std::string>& names) {
    CTitleStore store;
    store.SetDisc(toc, 0);
    title = store.Title();
    // Indexed by track number, so slot 0 stays empty: a disc ending at track 12 gets 13 entries.
    names.assign(static_cast<size_t>(toc.LastTrack()) + 1, std::string());
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        names[static_cast<size_t>(n)] = store.TrackName(static_cast<uint8_t>(n));
    }
}

// The names the disc carries as CD-TEXT, with its performers, wherever the user gave none.
void UseCdTextNames(CCDRom& drive, ZylRipSettings& settings) {
    CCDTextNames text(drive.GetInterface(), drive.GetID());
    if (!text.LoadNames()) {
        return;
    }
    auto fill = [](std::string& name, const std::string& found) {
        if (name.empty()) {
            name = found;
        }
    };
    fill(settings.discTitle, text.Title(0));
    settings.discPerformer = text.Performer(0);
    // Grown to 100 so that the loop can index tracks 1 to 99 whatever the disc's last track is;
    // names already present are kept.
    settings.trackNames.resize(100);
    settings.trackPerformers.assign(100, std::string());
    for (uint8_t n = 1; n < 100; ++n) {
        fill(settings.trackNames[n], text.Title(n));
        settings.trackPerformers[n] = text.Performer(n);
    }
}

// Binary mode writes the bytes exactly as built, without newline translation. The flush has to
// come before the result is read, as an error met in the destructor would go unnoticed.
bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Eight digits and the final NUL fill the 9 bytes: 0x1A2B gives 00001A2B.
std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

}  // namespace

// Runs in a fixed order: arguments and response file, drive, read offset, folder, names, tracks,
// then CUE sheet and log. What can be refused without the drive is refused before the session
// opens. The caller must supply the folder as the first operand.
int RunRip(const Options& options) {
    const std::string& dir = options.operands[0];
    ZylFileType type = FileTypeFlac;
    if (options.format.type) {
        UsageError usage;
        // No path is given, as each track gets its own file later; --type is set here, so no
        // extension is needed.
        if (!ResolveFileType(options.format, "", type, usage)) {
            return UsageFailure(usage.reason);
        }
    }
    if (options.findOffset && options.accurateRip.empty()) {
        return UsageFailure("--offset find needs --accuraterip FILE");
    }
    // Declared at function level because settings.accurateRip points to it until the end.
    ZylArResponse response;
    if (!options.accurateRip.empty()) {
        std::string error;
        if (!ZylReadArResponse(options.accurateRip, response, error)) {
            Complain(error);
            return ExitEngineError;
        }
    }
    Session session(options);
    if (int rc = session.Open(true)) {
        return rc;
    }
    const CDriveInf& info = session.Drives().at(static_cast<size_t>(session.DriveIndex()));
    const std::string identity = Identity(info);
    int32_t offset = 0;
    // An --offset number beats the INI entry, and without either the offset stays 0. A successful
    // search below replaces the value.
    if (options.offset) {
        offset = *options.offset;
    } else {
        IniReadOffset(options, identity, offset);
    }
    const FormatArg& format = options.format;
    format.overlap ? session.Drive().PresyncOn() : session.Drive().PresyncOff();
    // Overlapped reading places the first piece of each track too (FirstReadCheck.h).
    session.Drive().SetFirstReadCheck(format.overlap ? 1 : 0);
    if (options.findOffset) {
        ZylDiscIds ids;
        std::string error;
        if (!ZylComputeDiscIds(session.Toc(), ids, error)) {
            Complain(error);
            return ExitEngineError;
        }
        ZylOffsetFound found;
        // There is no position callback, so Draw() returns without a line, but Ctrl-C still
        // reaches Stop() through Yield().
        BeginActivity(Activity{"Searching the read offset", [&] { session.Engine().Stop(); },
                               nullptr, nullptr},
                      !options.quiet);
        const CZylErr err =
            ZylFindReadOffset(session.Engine(), session.Toc(), ids, response, found);
        EndActivity();
        if (err) {
            return session.Fail(err);
        }
        // Tested before `found`, since a search cut short would otherwise be reported as one
        // without a match.
        if (Interrupted()) {
            return ExitEngineError;
        }
        if (!found.found) {
            Complain(
                "no read offset from -3000 to +3000 sample frames matches the AccurateRip "
                "response");
            return ExitEngineError;
        }
        offset = found.offset;
        if (!options.quiet) {
            std::printf("Read offset found: %+d sample frames (confidence %u over %u tracks)\n",
                        offset, found.confidence, found.tracks);
        }
    }

    std::error_code ec;
    // Made only after the search, so a failed search leaves no new folder. The bool result is not
    // used because it is also false when the folder already exists.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        Complain("cannot make the folder '" + dir + "': " + ec.message());
        return ExitEngineError;
    }

    ZylRipSettings settings;
    settings.directory = dir;
    settings.type = type;
    settings.extension = Extension(type);
    settings.flacLevel = options.format.flacLevel;
    settings.verify = options.verify;
    settings.accurateRip = options.accurateRip.empty() ? nullptr : &response;
    // The stored names must come first: they assign the whole list, while the CD-TEXT step fills
    // only names still empty.
    ReadDiscNames(session.Toc(), settings.discTitle, settings.trackNames);
    UseCdTextNames(session.Drive(), settings);

    CEngine& engine = session.Engine();
    engine.SetCDDataTranslationParams(format.mix, format.amplify, format.rate, format.bits,
                                      format.trim ? 1 : 0);
    engine.SetReadOffset(offset);

    CZylRip rip(engine, session.Toc(), settings);
    std::string error;
    if (!rip.Ready(error)) {
        Complain(error);
        return ExitEngineError;
    }
    const bool shown = !options.quiet;
    double discSeconds = 0;
    for (const ZylRipTrack& t : rip.Tracks()) {
        discSeconds += (t.end - t.start) / 75.0;
    }
    double doneSeconds = 0;
    int status = ExitOk;
    auto& tracks = rip.Tracks();
    for (size_t i = 0; i < tracks.size() && !Interrupted(); ++i) {
        ZylRipTrack& track = tracks[i];
        const std::string count = std::to_string(i + 1) + "/" + std::to_string(tracks.size());
        // Handed to RipTrack to announce a step. The previous activity ends first, so its line is
        // wiped before the new label starts with a fresh clock.
        auto phase = [&](const ZylRipTrack& t, const std::string& what) {
            EndActivity();
            CCDTime start;
            CCDTime end;
            start.SetTime(static_cast<int32_t>(t.start));
            end.SetTime(static_cast<int32_t>(t.end));
            BeginActivity(EngineActivity("Track " + count + " " + what, engine, start, end), shown);
        };
        const CZylErr err = rip.RipTrack(i, phase);
        EndActivity();
        if (err) {
            // `track` refers into rip's own list, so the message is there when the log is built
            // below.
            track.error = ZylErrorMessage(err);
            session.Fail(err);
            status = ExitEngineError;
            break;
        }
        if (!track.done) {
            status = ExitEngineError;  // stopped
            break;
        }
        // Lengths are in disc frames, 75 to a second: 13500 frames add 180 s. The percentage is
        // thus weighted by track length, and 900 s of 3600 show 25%.
        doneSeconds += (track.end - track.start) / 75.0;
        if (shown) {
            std::printf(
                "%s: CRC-32 %s, AccurateRip v1 %s v2 %s%s%s  [disc %d%%]\n", track.file.c_str(),
                Hex8(track.copy.crc).c_str(), Hex8(track.copy.arV1).c_str(),
                Hex8(track.copy.arV2).c_str(),
                options.verify ? (track.copiesAgree ? ", copies agree" : ", COPIES DIFFER") : "",
                settings.accurateRip ? (", " + ZylArVerdictText(track.verdict)).c_str() : "",
                static_cast<int>(100 * doneSeconds / std::max(discSeconds, 1.0)));
            std::fflush(stdout);
        }
    }

    // Reached after a break too, so a failed or stopped rip still gets its CUE sheet and log.
    const std::string base =
        dir + "/" + (settings.discTitle.empty() ? "disc" : ZylSafeFileName(settings.discTitle));
    const std::string model = ModelName(info.modelType);
    const std::string log = rip.Log("Trell " TRELL_VERSION, identity, model, format.overlap);
    if (!WriteText(base + ".cue", rip.CueSheet()) || !WriteText(base + ".log", log)) {
        Complain("cannot write the CUE sheet or the log into '" + dir + "'");
        return ExitEngineError;
    }
    if (shown) {
        // The verdict is the line before the log's signature.
        const size_t signature = log.rfind("SHA-256 ");
        // Starting at signature - 2 steps over the newline that ends the verdict line. With the
        // signature at 5 and newlines at 1 and 4, the search starts at 3 and finds 1; substr(2, 3)
        // then takes the verdict with its own newline, so the format string needs none.
        const size_t verdict = log.rfind('\n', signature - 2);
        std::printf("%s.cue, %s.log: %s", base.c_str(), base.c_str(),
                    log.substr(verdict + 1, signature - verdict - 1).c_str());
    }
    if (status != ExitOk) {
        return status;
    }
    // Copies that differ, or a mismatch with the response, make the command fail even though the
    // files have been written.
    if ((settings.accurateRip && !rip.AllAccurate()) || !rip.CopiesAgree()) {
        return ExitEngineError;
    }
    return ExitOk;
}

}  // namespace trell
