#include "cli/Save.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/Progress.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/files/ZylFlacFile.h"
#include "engine/files/ZylSndFile.h"

namespace trell {

namespace {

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

}  // namespace

double DurationSeconds(const CCDTime& t) {
    // A sound file's duration comes as a count of CD frames.
    int32_t frames = 0;
    t.GetTime(frames);
    return std::max(frames, 0) / 75.0;
}

std::string DurationText(const CCDTime& t) {
    const double seconds = DurationSeconds(t);
    const int minutes = static_cast<int>(seconds / 60);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%05.2f", minutes, seconds - minutes * 60);
    return text;
}

const char* TypeName(ZylFileType type) {
    const ZylSoundFileType* row = ZylFindSoundFileType(type);
    return row ? row->name : "no format";
}

std::string FormatText(const FormatArg& format) {
    std::string text = std::to_string(format.rate) + " Hz " + std::to_string(format.bits) +
                       "-bit " + ChannelsText(format.mix);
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
    if (auto* flac = dynamic_cast<CZylFlacFile*>(file.get())) {
        flac->SetCompressionLevel(format.flacLevel);
    }

    BeginActivity(EngineActivity("Saving " + std::filesystem::path(path).filename().string(),
                                 engine, start, end),
                  showProgress);
    const CZylErr copied = engine.CopyToFile(start, end, *file, nullptr, 0);
    EndActivity();

    CCDTime duration;
    file->GetTotalTime(duration);
    file.reset();
    std::error_code ec;
    result.size = std::filesystem::file_size(path, ec);
    if (!ec) {
        result.path = path;
    }
    result.type = TypeName(type);
    result.format = FormatText(format);
    result.duration = DurationText(duration);
    CCDTime reached;
    engine.GetCopyProgress(reached);
    int32_t reachedBlock = 0, last = 0;
    reached.GetTime(reachedBlock);
    end.GetTime(last);
    result.stopped = (engine.GetEngineStatus() & EngineStatusStop) != 0 && reachedBlock < last;
    return copied;
}

void PrintSaveLine(const SaveResult& r) {
    std::printf("%s: %s, %s, %s, %ju bytes%s\n", r.path.c_str(), r.type.c_str(), r.format.c_str(),
                r.duration.c_str(), r.size, r.stopped ? " (stopped)" : "");
    std::fflush(stdout);
}

}  // namespace trell
