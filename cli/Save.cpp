/*
 * Takes one range of the disc from the drive to a finished sound file, and puts the outcome into
 * words. SaveRange sets the engine's sample format and the drive's read mode, opens a temporary
 * output, lets the engine copy into it, and closes the sound file before the output decides which
 * name, if any, the data gets. What happened is collected in a SaveResult, which the caller
 * inspects for a refusal or a stop and hands to PrintSaveLine. The durations here count 75 frames
 * to the second.
 */
#include "cli/Save.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/Progress.h"
#include "engine/drives/FirstReadCheck.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/files/ZylSndFile.h"
#include "engine/session/SafeOutput.h"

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

std::string DurationText(const CZylSndFile& file) {
    const uint64_t rate = file.GetSampleRate();
    const uint64_t frameBytes = (file.IsStereo() ? 2u : 1u) * (file.GetSampleBits() / 8u);
    // Either value divides below, so zero must leave here. A sample size under 8 bits also gives
    // zero bytes.
    if (rate == 0 || frameBytes == 0) {
        return "00:00:00";
    }
    const uint64_t samples = file.GetDataBytes() / frameBytes;
    // For 1,000,000 bytes of 44100 Hz 16-bit stereo, frameBytes is 4 and samples is 250000. That
    // is 425 whole frames, which cover 249900 samples, so 100 are left over and the text is
    // "00:05:50+100".
    const uint64_t frames = samples * 75 / rate;
    const uint64_t beyond = samples - frames * rate / 75;
    char text[48];
    int n =
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(frames / 4500),
                      static_cast<unsigned>(frames / 75 % 60), static_cast<unsigned>(frames % 75));
    if (beyond != 0 && n > 0) {
        // Appends at the terminating null of the first part, since n is the length already
        // written.
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "+%u",
                      static_cast<unsigned>(beyond));
    }
    return text;
}

const char* TypeName(ZylFileType type) {
    const ZylSoundFileType* row = ZylFindSoundFileType(type);
    // A type without a row in the table still gets printable text, so callers need no null check.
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
                  SaveResult& result, const std::string& label, double before, double all) {
    CEngine& engine = session.Engine();
    engine.SetCDDataTranslationParams(format.mix, format.amplify, format.rate, format.bits,
                                      format.trim ? 1 : 0);
    // The mode is set in both cases, so this save does not depend on how the drive was used before
    // it.
    if (format.overlap) {
        session.Drive().PresyncOn();
    } else {
        session.Drive().PresyncOff();
    }
    // Overlapped reading places the first piece of the range too (FirstReadCheck.h).
    session.Drive().SetFirstReadCheck(format.overlap ? 1 : 0);
    CSafeOutput output;
    CZylFileErr begun;
    // Nothing has been created at path when this fails. The caller must look at result.refusal
    // before the returned error, because the other fields still have their defaults.
    if (!output.Begin(path, format.noClobber, result.refusal, begun)) {
        return begun;
    }
    // The sound file is written under the temporary name, so a file already at path stays
    // untouched during the copy.
    std::unique_ptr<CZylSndFile> file(engine.GetFileObj(output.WorkPath().c_str(), type, 0));
    if (!file) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    file->SetCompressionLevel(format.flacLevel);

    const std::string shown =
        label.empty() ? "Saving " + std::filesystem::path(path).filename().string() : label;
    const CFirstReadCheck& check = session.Drive().FirstReadCheck();
    // The check's counters run on across saves of one session, so this save's share is the
    // difference: 7 before and 10 after means 3 extra reads.
    const uint32_t readsBefore = check.ExtraReads();
    const uint32_t unconfirmedBefore = check.Unconfirmed();
    Activity activity = EngineActivity(shown, engine, start, end, before, all);
    // The note reads the live counter through the reference, so the progress line can show the
    // number growing during the copy.
    activity.note = [&check, readsBefore] {
        return CheckReadsText(check.ExtraReads() - readsBefore);
    };
    BeginActivity(std::move(activity), showProgress);
    const CZylErr copied = engine.CopyToFile(start, end, *file, nullptr, 0);
    EndActivity();
    result.checkReads = check.ExtraReads() - readsBefore;
    result.unconfirmed = check.Unconfirmed() != unconfirmedBefore;

    CCDTime reached;
    engine.GetCopyProgress(reached);
    int32_t reachedBlock = 0, last = 0;
    reached.GetTime(reachedBlock);
    end.GetTime(last);
    // The stop flag alone does not prove a short copy, as a stop can arrive when the last block is
    // already done. With an end at block 300, a stop at 299 counts as stopped and one at 300 does
    // not.
    result.stopped = (engine.GetEngineStatus() & EngineStatusStop) != 0 && reachedBlock < last;
    result.type = TypeName(type);
    result.format = FormatText(format);
    result.duration = DurationText(*file);
    const bool complete = !copied && !result.stopped;
    if (!complete) {
        // When a copy was both stopped and hit an error, the error is the reason given.
        result.incomplete = copied ? session.Describe(copied, path) : "stopped";
    }
    // What a failed write leaves is removed by the copy itself: its header may not count it.
    const bool held =
        file->GetDataBytes() > 0 && !(copied && copied.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE);
    // The sound file object must be gone before the output settles the temporary file's fate. The
    // duration and byte count are taken above because they need it alive.
    file.reset();
    CSafeOutput::Fate fate = CSafeOutput::Fate::Discarded;
    const CZylFileErr finished = output.FinishCopy(complete, held, fate);
    result.keptEarlier = fate == CSafeOutput::Fate::KeptEarlier;
    // Setting path makes the caller print a line. For a discarded copy path stays empty and no
    // summary appears.
    if (result.keptEarlier) {
        result.path = path;
    }
    if (fate == CSafeOutput::Fate::Written && !finished) {
        // A device written in place has no size of its own.
        std::error_code ec;
        result.size = std::filesystem::file_size(path, ec);
        result.path = path;
        // On failure file_size returns the largest uintmax_t value, which must not be shown as a
        // size.
        if (ec) {
            result.size = 0;
        }
    }
    // The copy's error takes precedence over one from finishing the file. A plain stop is not an
    // error here, so callers have to test result.stopped as well.
    return copied ? copied : CZylErr(finished);
}

std::string CheckReadsText(uint32_t reads) {
    if (reads == 0) {
        return "";
    }
    return std::to_string(reads) + (reads == 1 ? " check read" : " check reads");
}

void PrintSaveLine(const SaveResult& r) {
    if (r.keptEarlier) {
        std::printf("%s: kept as it was; the copy is incomplete: %s\n", r.path.c_str(),
                    r.incomplete.c_str());
        // Output to a pipe is buffered in blocks, so without the flush a reader would not see the
        // line when the save ends.
        std::fflush(stdout);
        return;
    }
    std::string checks = CheckReadsText(r.checkReads);
    if (r.unconfirmed) {
        checks += ", first piece unconfirmed";
    }
    std::printf("%s: %s, %s, %s, %ju bytes%s%s%s%s%s\n", r.path.c_str(), r.type.c_str(),
                r.format.c_str(), r.duration.c_str(), r.size, checks.empty() ? "" : ", ",
                checks.c_str(), r.incomplete.empty() ? "" : " (incomplete: ", r.incomplete.c_str(),
                r.incomplete.empty() ? "" : ")");
    std::fflush(stdout);
}

}  // namespace trell
