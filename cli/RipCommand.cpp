// rip: every audio track of the disc into a file of its own, with a CUE sheet and a signed log,
// through the engine's rip object (engine/rip/Rip.h). Here only the options are mapped and what
// the rip reports is printed.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Session.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/names/TitleStore.h"
#include "engine/rip/Rip.h"

namespace trell {

namespace {

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Prints a line per track as it ends, and keeps the progress line's figures.
class CRipPrinter : public CZylRipListener {
  public:
    explicit CRipPrinter(bool shown) : m_shown(shown) {}

    void OnPhase(const ZylRipPlan& plan, size_t track, ZylRipPhase phase,
                 unsigned attempt) override {
        m_what = "track " + std::to_string(track + 1) + "/" + std::to_string(plan.tracks.size()) +
                 " " + ZylRipPhaseText(phase, attempt);
    }
    void OnProgress(const ZylRipPlan&, const ZylRipProgress& progress) override {
        m_done = static_cast<double>(progress.discDone) / 75.0;
        m_total = static_cast<double>(progress.discBlocks) / 75.0;
    }
    void OnTrackDone(const ZylRipPlan& plan, size_t track, const ZylRipTrackResult& r) override {
        if (!m_shown) {
            return;
        }
        const ZylRipTrackPlan& t = plan.tracks[track];
        if (r.state != ZylTrackState::Copied) {
            std::printf("%s: not copied: %s\n", t.file.c_str(), r.reason.c_str());
        } else {
            std::string verified;
            if (plan.verify) {
                verified = r.copiesAgree ? ", copies agree" : ", COPIES DIFFER";
            }
            if (r.arChecked) {
                verified += ", " + ZylArVerdictText(r.ar);
            }
            std::printf("%s: CRC-32 %s, AccurateRip v1 %s v2 %s%s  [%s]\n", t.file.c_str(),
                        Hex8(r.copy.crc).c_str(), Hex8(r.copy.arV1).c_str(),
                        Hex8(r.copy.arV2).c_str(), verified.c_str(), ZylRipVerdictText(r.verdict));
        }
        std::fflush(stdout);
    }

    const std::string& What() const { return m_what; }
    void Position(double& done, double& total) const {
        done = m_done;
        total = m_total;
    }

  private:
    bool m_shown;
    std::string m_what;
    double m_done = 0;
    double m_total = 0;
};

}  // namespace

int RunRip(const Options& options) {
    ZylFileType type = options.format.type.value_or(FileTypeFlac);
    const ZylSoundFileType* row = ZylFindSoundFileType(type);
    if (row == nullptr || row->sheetType == nullptr) {
        return UsageFailure(std::string("rip writes files a CUE sheet can name (--type wav, aiff, "
                                        "raw or flac), not ") +
                            (row ? row->key : "this type") + "; use 'trell save' for other types");
    }
    if (options.findOffset && options.accurateRip.empty()) {
        return UsageFailure("--offset find needs --accuraterip FILE");
    }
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
    CZylRip rip(session.Engine());
    const bool shown = !options.quiet;

    ZylRipSettings settings;
    settings.directory = options.operands[0];
    settings.type = type;
    settings.compressionLevel = options.format.flacLevel;
    settings.overlap = options.format.overlap;
    settings.verify = options.verify;
    settings.accurateRip = options.accurateRip.empty() ? nullptr : &response;
    settings.readOffset = options.offset;
    settings.deviceIni = options.deviceIni;
    settings.driveIdentity = Identity(info);
    settings.driveModel = ModelName(info.modelType);
    CTitleStore stored;
    settings.titleStore = &stored;
    settings.program = "Trell " TRELL_VERSION;

    if (options.findOffset) {
        ZylOffsetFound found;
        BeginActivity(Activity{"Searching the read offset", [&] { rip.Stop(); }, nullptr, nullptr},
                      shown);
        const CZylErr err = rip.FindReadOffset(session.Toc(), response, found);
        EndActivity();
        if (err) {
            return session.Fail(err);
        }
        if (Interrupted()) {
            return ExitEngineError;
        }
        if (!found.found) {
            Complain(
                "no read offset from -3000 to +3000 sample frames matches the AccurateRip "
                "response");
            return ExitEngineError;
        }
        settings.readOffset = found.offset;
        if (shown) {
            std::printf("Read offset found: %+d sample frames (confidence %u over %u tracks)\n",
                        found.offset, found.confidence, found.tracks);
            std::fflush(stdout);
        }
    }

    ZylRipPlan plan;
    std::string error;
    if (!rip.Plan(session.Toc(), settings, plan, error)) {
        Complain(error);
        return ExitEngineError;
    }
    CRipPrinter printer(shown);
    Activity activity;
    activity.label = "Ripping";
    activity.stop = [&rip] { rip.Stop(); };
    activity.position = [&printer](double& done, double& total) { printer.Position(done, total); };
    activity.note = [&printer] { return printer.What(); };
    BeginActivity(std::move(activity), shown);
    const ZylRipResult result = rip.Run(plan, &printer);
    EndActivity();

    for (const std::string& problem : result.problems) {
        Complain(problem);
    }
    if (shown) {
        // The closing line names the files that hold the verdict.
        std::string written;
        for (const auto& [path, done] : {std::pair{plan.sheetPath, result.sheetWritten},
                                         std::pair{plan.logPath, result.logWritten}}) {
            if (done) {
                written += (written.empty() ? "" : ", ") + path;
            }
        }
        std::printf("%s: %s\n", written.empty() ? "rip" : written.c_str(),
                    result.VerdictText().c_str());
        std::fflush(stdout);
    }
    return ZylVerdictIsGood(result.verdict) && result.logWritten && result.sheetWritten
               ? ExitOk
               : ExitEngineError;
}

}  // namespace trell
