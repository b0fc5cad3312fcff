// Planning a rip: everything its files depend on, decided before anything is read or written.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/drives/CDRom.h"
#include "engine/files/SoundFileFactory.h"
#include "engine/files/ZylSndFile.h"
#include "engine/profile/DeviceIni.h"
#include "engine/rip/Rip.h"
#include "engine/rip/RipFiles.h"
#include "engine/rip/RipText.h"
#include "engine/session/SafeOutput.h"

namespace {

// The rules of the folder, or of the nearest one above it that exists (the rip makes the rest).
ZylNameRules RulesFor(std::string folder) {
    struct stat st {};
    // A stat that fails drops the last part of the path and tries again. For /music/a/b with only
    // /music on the disk the loop tries /music/a/b, then /music/a, and stops at /music. A relative
    // path of which nothing exists ends as the empty string, and the current folder is asked
    // instead.
    while (!folder.empty() && stat(folder.c_str(), &st) != 0) {
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    return ZylNameRulesOf(folder.empty() ? "." : folder);
}

// The words of the types a sheet can name, for the refusal of one it cannot.
std::string SheetTypes() {
    std::string keys;
    for (const ZylSoundFileType& row : ZylSoundFileTypes()) {
        // These are the same two conditions Plan refuses on, so the message lists just the types
        // Plan accepts. Change both together.
        if (row.writable && row.sheetType != nullptr) {
            keys += (keys.empty() ? "" : ", ") + std::string(row.key);
        }
    }
    return keys;
}

}  // namespace

// The attempt counts for a re-read alone: Reread with attempt 2 gives "re-read 2", while Copy and
// Test ignore it.
std::string ZylRipPhaseText(ZylRipPhase phase, unsigned attempt) {
    switch (phase) {
        case ZylRipPhase::Copy:
            return "copy";
        case ZylRipPhase::Test:
            return "test";
        case ZylRipPhase::Reread:
            return "re-read " + std::to_string(attempt);
    }
    return "copy";
}

// The empty bodies let a listener override just the events it wants. They also serve a run without
// a listener, which reports to a plain CZylRipListener.
void CZylRipListener::OnPhase(const ZylRipPlan&, size_t, ZylRipPhase, unsigned) {}
void CZylRipListener::OnProgress(const ZylRipPlan&, const ZylRipProgress&) {}
void CZylRipListener::OnTrackDone(const ZylRipPlan&, size_t, const ZylRipTrackResult&) {}

CZylRip::CZylRip(CEngine& engine) : m_engine(engine) {}

// The flag keeps the run from starting further tracks, and the engine's own Stop acts on the
// reading under way. Run clears the flag as it begins, so a stop counts for the run in progress.
void CZylRip::Stop() {
    m_stop = true;
    m_engine.Stop();
}

// A disc whose ids cannot be computed is not reported as an error: the text is dropped and found
// keeps its default value. The caller has to look at found as well as at the returned error.
CZylErr CZylRip::FindReadOffset(const CCDToc& toc, const ZylArResponse& response,
                                ZylOffsetFound& found) {
    ZylDiscIds ids;
    std::string error;
    found = ZylOffsetFound{};
    if (!ZylComputeDiscIds(toc, ids, error)) {
        return CZylErr();
    }
    return ZylFindReadOffset(m_engine, toc, ids, response, found);
}

// Fills the plan step by step and returns false with the reason in error at the first thing that
// rules the rip out. A plan refused half way holds some of its fields already and must not be run.
bool CZylRip::Plan(const CCDToc& toc, const ZylRipSettings& settings, ZylRipPlan& plan,
                   std::string& error) {
    plan = ZylRipPlan{};
    plan.toc = toc;
    if (!ZylComputeDiscIds(toc, plan.ids, error)) {
        return false;
    }
    const ZylSoundFileType* row = ZylFindSoundFileType(settings.type);
    // An unknown type has no row, so the message below must test row again before it takes the key
    // from it.
    if (row == nullptr || !row->writable || row->sheetType == nullptr) {
        error = std::string("a rip writes the types a CUE sheet can name (") + SheetTypes() +
                "), not " + (row != nullptr ? row->key : "this type");
        return false;
    }
    plan.directory = settings.directory;
    plan.type = settings.type;
    plan.typeName = row->name;
    // The first extension in the row names the track files. The row must list at least one, since
    // front() of an empty list is undefined.
    plan.extension = row->extensions.front();
    plan.compressionLevel = settings.compressionLevel;
    {
        // The encoder says in its own words what it will do with these settings.
        std::unique_ptr<CZylSndFile> probe(ZylCreateSoundFile("", settings.type, 0));
        if (probe) {
            probe->SetCompressionLevel(settings.compressionLevel);
            plan.encoder = probe->EncoderSettings();
        }
    }
    plan.overlap = settings.overlap;
    plan.verify = settings.verify;
    plan.accurateRip = settings.accurateRip;
    plan.driveIdentity = settings.driveIdentity;
    plan.driveModel = settings.driveModel;
    plan.program = settings.program;

    // An offset given in the settings wins, and the INI file is then not even opened. Otherwise a
    // failure to read that file refuses the plan, while a file that simply has no offset for this
    // drive lets it go on with "none known" as the source.
    if (settings.readOffset) {
        plan.readOffset = *settings.readOffset;
        plan.readOffsetSource = "given";
    } else {
        bool found = false;
        if (!settings.deviceIni.empty() &&
            !trell::ReadDeviceIniOffset(settings.deviceIni, settings.driveIdentity, plan.readOffset,
                                        found, error)) {
            return false;
        }
        plan.readOffsetSource = found ? "the device INI file " + settings.deviceIni : "none known";
    }

    ZylDiscNames stored;
    if (settings.titleStore != nullptr) {
        stored = ZylNamesFromSource(*settings.titleStore, toc);
    }
    ZylDiscNames disc;
    CCDRom* drive = m_engine.GetCurrentDrive();
    // CD-Text comes from the current drive. With no drive, or with cdText off, disc stays empty
    // and the merge below simply has one source less to draw on.
    if (settings.cdText && drive != nullptr) {
        disc = ZylNamesFromCdText(drive->GetInterface(), drive->GetID());
    }
    const ZylDiscNames names = ZylMergeNames({&settings.names, &stored, &disc});
    plan.discTitle = names.title;
    plan.discPerformer = names.performer;

    // Declared at function level because naming may refer to it for the rest of Plan.
    const CZylRipNaming standard;
    const CZylRipNaming& naming = settings.naming != nullptr ? *settings.naming : standard;
    ZylNameRules rules = RulesFor(settings.directory);
    // A CUE sheet puts file names between double quotes, so a quote inside a name would end it too
    // early.
    rules.noQuotes = true;
    // Data tracks before the last audio track keep their place in the sheet.
    uint8_t lastAudio = 0;
    // With audio on tracks 1 to 3 and data on 4, lastAudio is 3 and the data track is left out of
    // the plan. With data on 1 and audio on 2 to 5 it is 5, and track 1 is planned. With no audio
    // it stays 0 and the track loop does nothing.
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        lastAudio = toc.IsAudioTrack(static_cast<uint8_t>(n)) ? static_cast<uint8_t>(n) : lastAudio;
    }
    // Data and audio tracks both get their names here, so one set of rules covers them. The path
    // is built from the fitted name, which keeps the name in the sheet and the file on disk the
    // same.
    auto place = [&](uint8_t number, const std::string& title, const std::string& performer,
                     const char* extension, std::string& file, std::string& path) {
        const ZylNamingFields fields{number, title, performer, names.title, names.performer};
        file = ZylFitFileName(naming.TrackName(fields), extension, rules);
        path = ZylJoinPath(settings.directory, file);
    };
    const CDToc& raw = toc.RawToc();
    for (int n = toc.FirstTrack(); n <= lastAudio; ++n) {
        const auto number = static_cast<uint8_t>(n);
        if (toc.IsDataTrack(number)) {
            ZylRipDataTrackPlan d;
            d.number = number;
            d.start = toc.TrackBlock(number);
            // Track n + 1 exists here: the loop ends at lastAudio, which is an audio track, so a
            // data track comes before it.
            d.end = toc.TrackBlock(static_cast<uint8_t>(n + 1));
            place(number, "Data track", "", "bin", d.file, d.path);
            plan.dataTracks.push_back(std::move(d));
            continue;
        }
        ZylRipTrackPlan t;
        t.number = number;
        t.start = toc.TrackBlock(number);
        t.end = toc.TrackEndBlock(number);
        // A track with no known title gets its number, so track 7 becomes "Track 07".
        t.title = names.TrackTitle(number).empty() ? "Track " + ZylTwoDigits(number)
                                                   : names.TrackTitle(number);
        t.performer =
            names.TrackPerformer(number).empty() ? names.performer : names.TrackPerformer(number);
        place(number, t.title, t.performer, plan.extension.c_str(), t.file, t.path);
        // The entries count from zero at the disc's first track: on a disc that begins at 1, track
        // 3 is entry 2. Bit 0 of the control field marks pre-emphasis on an audio track.
        t.preEmphasis = (raw.entries[n - raw.firstTrack].adrControl & 0x01) != 0;
        plan.tracks.push_back(std::move(t));
    }
    // The sheet and the log share one base name and differ in the extension. No single track is
    // meant, so the number is 0 and the track's title and performer are empty.
    const std::string base = naming.DiscName({0, "", "", names.title, names.performer});
    plan.sheetFile = ZylFitFileName(base, "cue", rules);
    plan.logFile = ZylFitFileName(base, "log", rules);
    plan.sheetPath = ZylJoinPath(settings.directory, plan.sheetFile);
    plan.logPath = ZylJoinPath(settings.directory, plan.logFile);

    // A rip into the folder of the image an emulated drive reads would write over its input.
    std::vector<std::string> targets = {plan.sheetPath, plan.logPath};
    for (const ZylRipTrackPlan& t : plan.tracks) {
        targets.push_back(t.path);
    }
    for (const ZylRipDataTrackPlan& d : plan.dataTracks) {
        targets.push_back(d.path);
    }
    // A target that does not exist yet passes, as stat then fails. An ordinary file of the same
    // name passes too, because the run decides at its end whether to replace it.
    for (const std::string& target : targets) {
        struct stat st {};
        if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = "cannot write '" + target + "': it is a folder";
            return false;
        }
        if (ZylIsOpenInThisProcess(target)) {
            error = "cannot write '" + target +
                    "': this program is reading it (an emulated drive's image); rip into another "
                    "folder";
            return false;
        }
    }
    return true;
}
