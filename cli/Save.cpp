#include "cli/Save.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/Progress.h"
#include "engine/files/ZylSndFile.h"

namespace trell {

namespace {

const char* TypeName(ZylFileType type) {
    switch (type) {
        case FileTypeWave:
            return "WAVE";
        case FileTypeAiff:
            return "AIFF";
        case FileTypeVoc:
            return "Creative Voice";
        case FileTypeQTMovie:
            return "QuickTime movie";
        case FileTypeRaw:
            return "raw PCM";
        default:
            return "no format";
    }
}

const char* ChannelsText(MixType mix) {
    switch (mix) {
        case MixStereo:
            return "stereo";
        case MixMono:
            return "mono (mix)";
        case MixMonoLeft:
            return "mono (left)";
        case MixMonoRight:
            return "mono (right)";
        default:
            return "stereo";
    }
}

std::string Duration(const CCDTime& t) {
    uint8_t m = 0, s = 0, f = 0;
    t.GetTime(m, s, f);
    char text[32];
    std::snprintf(text, sizeof text, "%u:%05.2f", unsigned{m}, s + f / 75.0);
    return text;
}

}  // namespace

std::string FormatText(ZylFileType type, const FormatArg& format) {
    std::string text = TypeName(type);
    text += ", " + std::to_string(format.rate) + " Hz " + std::to_string(format.bits) + "-bit " +
            ChannelsText(format.mix);
    if (format.amplify != 100) {
        text += ", amplified " + std::to_string(format.amplify) + "%";
    }
    if (format.trim) {
        text += ", trimmed";
    }
    return text;
}

CZylErr SaveRange(Session& session, const CCDTime& start, const CCDTime& end, ZylFileType type,
                  const FormatArg& format, const std::string& path, bool showProgress,
                  SaveResult& result) {
    CEngine& engine = session.Engine();
    engine.SetCDDataTranslationParams(format.mix, format.amplify, format.rate, format.bits,
                                      format.trim ? 1 : 0);
    if (format.overlap) {
        session.Drive().PresyncOn();
    } else {
        session.Drive().PresyncOff();
    }
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(path.c_str(), type, 0));
    if (!file) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }

    int32_t first = 0, last = 0;
    start.GetTime(first);
    end.GetTime(last);
    Activity activity;
    activity.label = "Saving " + std::filesystem::path(path).filename().string();
    activity.stop = [&engine] { engine.Stop(); };
    activity.position = [&engine, first, last](double& done, double& total) {
        CCDTime at;
        engine.GetCopyProgress(at);
        int32_t block = 0;
        at.GetTime(block);
        done = std::max(0, block - first) / 75.0;
        total = std::max(0, last - first) / 75.0;
    };
    BeginActivity(std::move(activity), showProgress);
    const CZylErr copied = engine.CopyToFile(start, end, *file, nullptr, 0);
    EndActivity();

    CCDTime duration;
    file->GetTotalTime(duration);
    file.reset();
    std::error_code ec;
    result.path = path;
    result.format = FormatText(type, format);
    result.duration = Duration(duration);
    result.size = std::filesystem::file_size(path, ec);
    CCDTime reached;
    engine.GetCopyProgress(reached);
    int32_t reachedBlock = 0;
    reached.GetTime(reachedBlock);
    result.stopped = (engine.GetEngineStatus() & EngineStatusStop) != 0 && reachedBlock < last;
    return copied;
}

void PrintSaveLine(const SaveResult& r) {
    std::printf("%s: %s, %s, %ju bytes%s\n", r.path.c_str(), r.format.c_str(), r.duration.c_str(),
                r.size, r.stopped ? " (stopped)" : "");
    std::fflush(stdout);
}

}  // namespace trell
