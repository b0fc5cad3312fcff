// play: a sound file through the sound output.
#include <alsa/asoundlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "cli/Session.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/files/ZylSndFile.h"
#include "engine/soundout/SoundBackend.h"

namespace trell {

namespace {

// The sound-output error that a stopped playback comes back with; RunPlay uses it to tell a stop
// from a real failure.
constexpr uint32_t kSoundStopped = 3;
// Sound-output error of a sample format the device does not take.
constexpr uint32_t kFormatNotSupported = 6;

// Takes the place of ALSA's own error printer and drops every message. The signature has to match
// the library's handler type, variadic part included.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// Makes the cheap checks first (extension, readable type, empty file), then opens the file and the
// sound output and plays until PlaySoundA returns. The caller must supply at least one operand. A
// stopped playback is not reported as an error, yet it does not return ExitOk either.
int RunPlay(const Options& options) {
    const std::string& path = options.operands[0];
    const std::optional<ZylFileType> type = TypeFromExtension(path);
    if (!type) {
        return UsageFailure("cannot tell the format of '" + path + "' from its extension (" +
                            KnownExtensions() + ")");
    }
    // Dereferenced at once, so each type that TypeFromExtension can return needs a row in the
    // table.
    const ZylSoundFileType& row = *ZylFindSoundFileType(*type);
    if (!row.readable) {
        std::vector<std::string> playable;
        for (const ZylSoundFileType& other : ZylSoundFileTypes()) {
            if (other.readable) {
                playable.push_back(other.name);
            }
        }
        Complain("'" + path + "' is a " + row.name + " file: trell writes those but plays " +
                 JoinList(playable, ", ", " and ") + " files only");
        return ExitEngineError;
    }
    std::error_code ec;
    // A missing file is let through here and left for Open() to report. When file_size fails it
    // returns the largest uintmax_t, not 0, so an unreadable size does not pass for an empty file.
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec) {
        Complain(path + ": the file is empty");
        return ExitEngineError;
    }
    if (!options.device.empty()) {
        ZylSetSoundDeviceName(options.device.c_str());
    }
    // ALSA prints its own complaints on stderr (a machine without a sound card has many); the
    // error that comes back says all, with how to choose another device.
    snd_lib_error_set_handler(QuietAlsa);
    // The engine makes sound-file objects without any drive, so playing needs no driver module.
    CZylErr noInterface = CZylOSAPIErr(0, 5);
    CEngine engine(noInterface, Yield, nullptr, nullptr, 0);
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(path.c_str(), *type, 1));
    auto fail = [&path](const CZylErr& err) { return FailWith(err, path); };
    if (!file) {
        return fail(CZylFileErr(0, ZYL_FILE_NOMEM));
    }
    if (CZylErr err = file->Open()) {
        return fail(err);
    }
    CCDTime total;
    file->GetTotalTime(total);
    if (CZylErr err = file->OpenSound(Yield, 0, 0xFFFFFFFF)) {
        // The error number is compared only together with its class, since 6 in another class need
        // not mean the same.
        if (err.GetGeneralErrorClass() == ZYL_ERRCLASS_SOUNDOUT &&
            err.GetGeneralError() == kFormatNotSupported) {
            // The file was read; what it holds is what the sound output does not take.
            Complain(path + ": format not supported for playing: " +
                     (file->GetSampleRate() == 0
                          ? std::string("the file names no sample format trell plays")
                          : std::to_string(file->GetSampleRate()) + " Hz, " +
                                std::to_string(file->GetSampleBits()) + "-bit, " +
                                (file->IsStereo() ? "stereo" : "mono")));
            return ExitEngineError;
        }
        FailWith(err, path);
        if (err.GetGeneralErrorClass() == ZYL_ERRCLASS_SOUNDOUT) {
            std::fprintf(stderr,
                         "trell: the sound device was '%s'; choose another with --device NAME "
                         "or TRELL_SOUND_DEVICE=NAME (for example null)\n",
                         ZylSoundDeviceName());
        }
        return ExitEngineError;
    }
    // The activity's lambdas borrow the file and `total`. Both outlive them, because EndActivity()
    // drops the lambdas before the file is closed.
    CZylSndFile* f = file.get();
    Activity activity;
    activity.label = "Playing";
    activity.stop = [f] { f->StopSound(); };
    activity.position = [f, &total](double& done, double& all) {
        CCDTime at;
        f->GetPlaybackTime(at);
        done = DurationSeconds(at);
        all = DurationSeconds(total);
    };
    BeginActivity(std::move(activity), !options.quiet);
    CZylErr played = file->PlaySoundA();
    EndActivity();
    file->CloseSound();
    file->Close();
    // Ctrl-C reaches StopSound() through Yield(), and PlaySoundA then comes back with this error,
    // which counts as an end the user asked for.
    const bool stopped = played.GetGeneralErrorClass() == ZYL_ERRCLASS_SOUNDOUT &&
                         played.GetGeneralError() == kSoundStopped;
    if (played && !stopped) {
        return fail(played);
    }
    if (!options.quiet) {
        std::printf("Played %s (%s)%s\n", path.c_str(), DurationText(*file).c_str(),
                    stopped ? ", stopped" : "");
    }
    return stopped ? ExitEngineError : ExitOk;
}

}  // namespace trell
