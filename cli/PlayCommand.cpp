// play: a sound file through the sound output.
#include <cstdio>
#include <memory>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "cli/Session.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/files/ZylSndFile.h"

namespace trell {

namespace {

constexpr uint32_t kSoundStopped = 3;

}  // namespace

int RunPlay(const Options& options) {
    const std::string& path = options.operands[0];
    const std::optional<ZylFileType> type = TypeFromExtension(path);
    if (!type) {
        return UsageFailure("cannot tell the format of '" + path + "' from its extension (" +
                            KnownExtensions() + ")");
    }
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
    // The engine makes sound-file objects without any drive, so playing needs no driver module.
    CZylErr noInterface = CZylOSAPIErr(0, 5);
    CEngine engine(noInterface, Yield, nullptr, nullptr, 0);
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(path.c_str(), *type, 1));
    auto fail = [](const CZylErr& err) {
        Complain(ZylErrorMessage(err));
        return ExitEngineError;
    };
    if (!file) {
        return fail(CZylFileErr(0, ZYL_FILE_NOMEM));
    }
    if (CZylErr err = file->Open()) {
        return fail(err);
    }
    CCDTime total;
    file->GetTotalTime(total);
    if (CZylErr err = file->OpenSound(Yield, 0, 0xFFFFFFFF)) {
        return fail(err);
    }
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
    const bool stopped = played.GetGeneralErrorClass() == ZYL_ERRCLASS_SOUNDOUT &&
                         played.GetGeneralError() == kSoundStopped;
    if (played && !stopped) {
        return fail(played);
    }
    if (!options.quiet) {
        std::printf("Played %s (%s)%s\n", path.c_str(), DurationText(total).c_str(),
                    stopped ? ", stopped" : "");
    }
    return stopped ? ExitEngineError : ExitOk;
}

}  // namespace trell
