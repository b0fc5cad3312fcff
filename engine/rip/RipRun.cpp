// Running a rip: each track copied through safe output with its checksums taken on the way, the
// files placed by the rule that no rip ending early changes an earlier file, then the verdicts,
// the sheet and the log.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/drives/FirstReadCheck.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/files/ZylSndFile.h"
#include "engine/interface/SCSIInterface.h"
#include "engine/rip/CueSheet.h"
#include "engine/rip/DataTrack.h"
#include "engine/rip/Rip.h"
#include "engine/rip/RipLog.h"
#include "engine/rip/RipText.h"
#include "engine/session/SafeOutput.h"
#include "engine/verify/AudioTap.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts re-read copies, not readings. Each of them may bring one more test with it, so a track
// can be read eight times at worst: the copy, the test, three re-reads and three further tests.
constexpr unsigned kMaxRereads = 3;
constexpr uint32_t kFramesPerBlock = CTrackChecksums::kFramesPerBlock;

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // With a four-digit year the text takes 25 characters, so the buffer of 64 has room to spare.
    // The offset from UTC at the end keeps the local time unambiguous.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    return text;
}

// The engine's settings a rip changes, put back when it ends.
class EngineScope {
  public:
    EngineScope(CEngine& engine, const ZylRipPlan& plan) : m_engine(engine) {
        // The old values must be fetched before the first Set call below, or the destructor would
        // put the rip's own settings back.
        engine.GetCDDataTranslationParams(m_mix, m_amplify, m_rate, m_bits, m_trim);
        m_offset = engine.GetReadOffset();
        // A rip is a copy: the audio as the disc holds it.
        engine.SetCDDataTranslationParams(MixStereo, 100, 44100, 16, 0);
        engine.SetReadOffset(plan.readOffset);
        if (CCDRom* drive = engine.GetCurrentDrive()) {
            m_presync = drive->IsPresyncOn();
            m_check = drive->IsFirstReadCheckOn();
            plan.overlap ? drive->PresyncOn() : drive->PresyncOff();
            // Overlapped reading places the first piece of each track too (FirstReadCheck.h).
            drive->SetFirstReadCheck(plan.overlap ? 1 : 0);
        }
    }
    // Runs at each return from Run, the early one for a folder that cannot be made included.
    // Clearing the tap here as well leaves the engine with no pointer to an object of this run.
    ~EngineScope() {
        m_engine.SetCDDataTranslationParams(m_mix, m_amplify, m_rate, m_bits, m_trim);
        m_engine.SetReadOffset(m_offset);
        m_engine.SetAudioTap(nullptr);
        if (CCDRom* drive = m_engine.GetCurrentDrive()) {
            m_presync ? drive->PresyncOn() : drive->PresyncOff();
            drive->SetFirstReadCheck(m_check);
        }
    }
    // A copy would put the settings back a second time, when its own life ends.
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;

  private:
    CEngine& m_engine;
    MixType m_mix = MixStereo;
    uint16_t m_amplify = 100;
    uint32_t m_rate = 44100;
    uint16_t m_bits = 16;
    uint8_t m_trim = 0;
    int32_t m_offset = 0;
    // These two values stand just when the engine had no drive at the start; otherwise the
    // constructor overwrites them with the drive's own.
    uint8_t m_presync = 1;
    uint8_t m_check = 0;
};

// Everything a reading of a track takes from the disc's own audio: its checksums, its peak, the
// pieces the first-read check could not place, and how far it has come.
class CTrackTap : public CAudioTap {
  public:
    CTrackTap(const ZylRipTrackPlan& track, bool first, bool last, const CCDRom* drive,
              std::function<void(uint32_t blocks)> progress)
        : m_sums(uint64_t{track.end - track.start} * kFramesPerBlock, first, last),
          m_start(track.start),
          m_drive(drive),
          m_progress(std::move(progress)) {
        // The drive's counters may already hold counts from earlier readings. Taking them as they
        // stand at the start means that only what is added during this reading is put down to the
        // track.
        if (m_drive != nullptr) {
            m_unconfirmedBefore = m_drive->FirstReadCheck().Unconfirmed();
            m_checkReadsBefore = m_drive->FirstReadCheck().ExtraReads();
        }
    }

    void OnAudio(const uint8_t* data, size_t bytes) override {
        // Must be taken before m_sums gets the new data, because it marks where this piece begins.
        // With 588 frames to a block, a track starting at block 1000 and 15876 frames already
        // summed, a piece begins at block 1027.
        const uint64_t before = m_sums.Sums().frames;
        // The drive delivers a piece after it has placed it: a piece no three reads confirmed
        // shows as a new count before its audio arrives here.
        if (m_drive != nullptr) {
            const uint32_t unconfirmed = m_drive->FirstReadCheck().Unconfirmed();
            // One piece adds one entry to the list, even if the count went up by more than one
            // since the last call.
            if (unconfirmed != m_unconfirmedBefore) {
                m_unconfirmedBefore = unconfirmed;
                m_unconfirmed.push_back(m_start + static_cast<uint32_t>(before / kFramesPerBlock));
            }
        }
        m_sums.OnAudio(data, bytes);
        // Samples are read two bytes at a time, left and right alike, so the peak is the highest
        // of both channels. A single byte left at the end is not looked at.
        for (size_t i = 0; i + 1 < bytes; i += 2) {
            // The low byte comes first. Bytes 0x00 0x80 give -32768, whose magnitude 32768 does
            // not fit in 16 bits, which is why the sign is turned in 32 bits.
            const auto sample = static_cast<int16_t>(data[i] | data[i + 1] << 8);
            const uint32_t magnitude = sample < 0 ? static_cast<uint32_t>(-int32_t{sample})
                                                  : static_cast<uint32_t>(sample);
            m_peak = magnitude > m_peak ? magnitude : m_peak;
        }
        if (m_progress) {
            // Reports the blocks done since the reading began, not those of this piece, with an
            // unfinished block rounded down. The receiver works out the difference itself.
            m_progress(static_cast<uint32_t>(m_sums.Sums().frames / kFramesPerBlock));
        }
    }

    ZylTrackSums Sums() const { return m_sums.Sums(); }
    uint32_t Peak() const { return m_peak; }
    const std::vector<uint32_t>& Unconfirmed() const { return m_unconfirmed; }
    uint32_t CheckReads() const {
        // The difference from the count at construction, so it has to be asked before another
        // reading adds to the drive's counter.
        return m_drive != nullptr ? m_drive->FirstReadCheck().ExtraReads() - m_checkReadsBefore : 0;
    }

  private:
    CTrackChecksums m_sums;
    uint32_t m_start;
    const CCDRom* m_drive;
    std::function<void(uint32_t)> m_progress;
    uint32_t m_unconfirmedBefore = 0;
    uint32_t m_checkReadsBefore = 0;
    std::vector<uint32_t> m_unconfirmed;
    uint32_t m_peak = 0;
};

// Sets the engine's tap for the life of one reading.
class TapScope {
  public:
    // The engine keeps a bare pointer, so the tap must outlive this scope. No earlier tap is
    // remembered: the end of the scope leaves the engine with none, and scopes must not be nested.
    TapScope(CEngine& engine, CAudioTap& tap) : m_engine(engine) { engine.SetAudioTap(&tap); }
    ~TapScope() { m_engine.SetAudioTap(nullptr); }
    TapScope(const TapScope&) = delete;
    TapScope& operator=(const TapScope&) = delete;

  private:
    CEngine& m_engine;
};

// Whether AccurateRip can have a checksum of the track: it leaves out the disc's first five
// blocks (less a frame) and its last five, so a first or last track no longer than that has none.
bool LongEnoughForAccurateRip(const ZylRipTrackPlan& t, bool first, bool last) {
    const uint64_t frames = uint64_t{t.end - t.start} * kFramesPerBlock;
    // With 588 frames to a block the first track loses 2939 frames and the last 2940. The third
    // test is for a disc with a single track: six blocks, 3528 frames, pass each of the first two,
    // yet nothing is left once both ends are taken off. Ten blocks, 5880 frames, leave one.
    return !(first && frames <= CTrackChecksums::kFirstTrackSkip) &&
           !(last && frames <= CTrackChecksums::kLastTrackSkip) &&
           !(first && last &&
             frames <= CTrackChecksums::kFirstTrackSkip + CTrackChecksums::kLastTrackSkip);
}

// What a track's file proves.
ZylRipVerdict TrackVerdict(const ZylRipTrackResult& r) {
    // The order of the tests decides. A match in AccurateRip outranks two readings that differ,
    // since it confirms the copy that is in the file. Pieces the first-read check could not place
    // count when nothing above has settled the verdict.
    if (r.state != ZylTrackState::Copied) {
        return ZylRipVerdict::Incomplete;
    }
    if (r.arChecked && r.ar.kind == ZylArVerdict::Kind::Accurate) {
        return ZylRipVerdict::Accurate;
    }
    if (!r.copiesAgree || (r.arChecked && r.ar.kind == ZylArVerdict::Kind::NoMatch)) {
        return ZylRipVerdict::CopiesDiffer;
    }
    return r.unconfirmed.empty() ? ZylRipVerdict::NotVerified : ZylRipVerdict::Unconfirmed;
}

}  // namespace

// One run of a plan.
class CZylRip::CRun {
  public:
    CRun(CZylRip& rip, const ZylRipPlan& plan, CZylRipListener* listener)
        : m_rip(rip),
          m_engine(rip.m_engine),
          m_plan(plan),
          m_listener(listener != nullptr ? *listener : m_quiet),
          m_drive(rip.m_engine.GetCurrentDrive()) {
        for (const ZylRipTrackPlan& t : plan.tracks) {
            // The total counts blocks to be read, not blocks on the disc: a track of 13500 blocks
            // adds 27000 with verify. Data tracks are not part of it, and further readings are
            // added when they come up.
            m_progress.discBlocks += uint64_t{t.end - t.start} * (plan.verify ? 2 : 1);
        }
    }

    ZylRipResult Run();

  private:
    // Copies track i into its file (and reads it again with verify); the file waits in m_pending
    // when an earlier one has its name.
    void RipTrack(size_t i);
    // Copies data track k's user data into its file (waiting in m_pendingData like a track's).
    void CopyData(size_t k);
    // One reading of the track into the tap: into the file, or (file null) into the tap alone.
    CZylErr Read(size_t i, ZylRipPhase phase, unsigned attempt, CZylSndFile* file, CTrackTap& tap);
    bool Stopped() const { return m_rip.m_stop; }
    // The message of an error, with the driver's explanation; a file error after the file's name.
    std::string Describe(const CZylErr& error, const std::string& path) const;
    void Fail(ZylRipTrackResult& r, ZylTrackState state, std::string reason) const;
    // Places the files that waited for the end, or leaves the earlier ones.
    void Commit(bool complete);
    void Judge();
    void WriteText(const std::string& path, const std::string& text, bool complete, bool& written);
    std::string Sheet() const;

    CZylRip& m_rip;
    CEngine& m_engine;
    // Held by reference, so the plan must stay unchanged and alive until Run returns.
    const ZylRipPlan& m_plan;
    // Receives the events when the caller gave no listener, so no call needs a null check. It must
    // be declared before m_listener, which may refer to it.
    CZylRipListener m_quiet;
    CZylRipListener& m_listener;
    CCDRom* m_drive;
    ZylRipResult m_result;
    ZylRipProgress m_progress;
    Clock::time_point m_began;
    std::vector<std::unique_ptr<CSafeOutput>> m_pending;  // per track; null: nothing waits
    std::vector<std::unique_ptr<CSafeOutput>> m_pendingData;
};

std::string CZylRip::CRun::Describe(const CZylErr& error, const std::string& path) const {
    std::string message = ZylErrorMessage(error);
    // The driver's text can be had from a CSCSIInterface alone. With another kind of interface the
    // cast gives null and the message stays as it is.
    if (error.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI && m_drive != nullptr) {
        if (const auto* scsi = dynamic_cast<const CSCSIInterface*>(m_drive->GetInterface())) {
            const std::string more = scsi->GetLastErrorText();
            if (!more.empty()) {
                message += " (" + more + ")";
            }
        }
    }
    if (error.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE) {
        message = path + ": " + message;
    }
    return message;
}

// Setting the fate to None matters as much as the state: Sheet goes by the fate, and so leaves the
// track out. Checksums already taken stay in the result.
void CZylRip::CRun::Fail(ZylRipTrackResult& r, ZylTrackState state, std::string reason) const {
    r.state = state;
    r.reason = std::move(reason);
    r.fate = ZylFileFate::None;
}

// Sets up the progress for this reading, tells the listener, runs the engine with the tap in place
// and then finds out whether a stop cut it short. The caller must check both the returned error
// and m_result.stopped, because a stopped reading can come back without an error.
CZylErr CZylRip::CRun::Read(size_t i, ZylRipPhase phase, unsigned attempt, CZylSndFile* file,
                            CTrackTap& tap) {
    const ZylRipTrackPlan& t = m_plan.tracks[i];
    m_progress.track = i;
    m_progress.phase = phase;
    m_progress.attempt = attempt;
    m_progress.trackBlocks = t.end - t.start;
    // The progress callback adds the difference from this value. Left over from the reading
    // before, it would make that unsigned difference wrap round.
    m_progress.trackDone = 0;
    // The constructor counted one copy and, with verify, one test. A re-read comes on top, so the
    // total grows before its first block is reported.
    if (phase == ZylRipPhase::Reread) {
        m_progress.discBlocks += t.end - t.start;
    }
    m_listener.OnPhase(m_plan, i, phase, attempt);
    CCDTime start;
    CCDTime end;
    start.SetTime(static_cast<int32_t>(t.start));
    end.SetTime(static_cast<int32_t>(t.end));
    CZylErr result;
    {
        TapScope scope(m_engine, tap);
        result = file != nullptr ? m_engine.CopyToFile(start, end, *file, nullptr, 0)
                                 : m_engine.TapRange(start, end);
    }
    // A stop from the yield callback, the rip's or the engine's own, ends the whole rip. The
    // reading is whole only when it reached the track's end all the same.
    if (m_engine.GetEngineStatus() & EngineStatusStop) {
        m_rip.m_stop = true;
    }
    // For a track of 13500 blocks, a stop at block 9000 leaves done at 9000 and the reading counts
    // as stopped. A stop that arrives with the last block leaves it at 13500: the reading is
    // whole, and it is the loop in Run that ends the rip before the next track.
    const uint64_t done = tap.Sums().frames / kFramesPerBlock;
    if (!result && Stopped() && done < t.end - t.start) {
        m_result.stopped = true;
    }
    return result;
}

// Copies the track into a work file, reads it again to compare if the plan says so, asks for the
// AccurateRip verdict and then places the file. Each way out before the end goes through Fail, so
// the track has a state and a reason whatever happens.
void CZylRip::CRun::RipTrack(size_t i) {
    const ZylRipTrackPlan& t = m_plan.tracks[i];
    ZylRipTrackResult& r = m_result.tracks[i];
    const bool first = i == 0;
    const bool last = i + 1 == m_plan.tracks.size();
    // The statistics fetched further down then cover all readings of this track, its tests and
    // re-reads included, and none of the track before.
    if (m_drive != nullptr) {
        m_drive->ResetReadStats();
    }
    auto progress = [this](uint32_t blocks) {
        // Turns the blocks done in this reading into a step for the disc: with 100 reported before
        // and 127 now, discDone grows by 27.
        m_progress.discDone += blocks - m_progress.trackDone;
        m_progress.trackDone = blocks;
        m_progress.elapsed = std::chrono::duration<double>(Clock::now() - m_began).count();
        // -1 stands for a time not known yet, which also keeps the division away from zero.
        // Otherwise the speed so far is carried on: 60 seconds for 9000 of 27000 blocks leave 60 *
        // 18000 / 9000 = 120 seconds.
        m_progress.secondsLeft =
            m_progress.discDone == 0 || m_progress.elapsed < 0.1
                ? -1
                : m_progress.elapsed *
                      static_cast<double>(m_progress.discBlocks - m_progress.discDone) /
                      static_cast<double>(m_progress.discDone);
        m_listener.OnProgress(m_plan, m_progress);
    };
    // What a reading that ended early leaves of the disc's total: the rest of it is not read.
    auto settle = [this, &t] {
        // A reading of 13500 blocks that ended at 9000 adds the other 4500 here.
        m_progress.discDone += (t.end - t.start) - m_progress.trackDone;
        m_progress.trackDone = t.end - t.start;
    };

    auto output = std::make_unique<CSafeOutput>();
    std::string refusal;
    CZylFileErr begun;
    // Begin can turn the path down in words or with a file error. The words are used if there are
    // any, else the error is described.
    if (!output->Begin(t.path, false, refusal, begun)) {
        return Fail(r, ZylTrackState::Failed, refusal.empty() ? Describe(begun, t.path) : refusal);
    }
    // One copy into the work file: the copy, and each re-read that replaces it.
    auto copy = [&](ZylRipPhase phase, unsigned attempt, ZylTrackSums& sums) {
        // Each copy opens the same work path again, so a re-read takes the place of the copy
        // before it. The object goes out of scope with this call, which means the file is closed
        // before it is put under its own name.
        std::unique_ptr<CZylSndFile> file(
            m_engine.GetFileObj(output->WorkPath().c_str(), m_plan.type, 0));
        if (!file) {
            return CZylErr(CZylFileErr(0, ZYL_FILE_NOMEM));
        }
        file->SetCompressionLevel(m_plan.compressionLevel);
        // The tags are set before Read starts to write audio. Names that are empty are left out,
        // so that no blank tag ends up in the file.
        file->SetMetadata("TITLE", t.title);
        file->SetMetadata("TRACKNUMBER", std::to_string(t.number));
        file->SetMetadata("TRACKTOTAL", std::to_string(m_plan.tracks.size()));
        if (!m_plan.discTitle.empty()) {
            file->SetMetadata("ALBUM", m_plan.discTitle);
        }
        if (!t.performer.empty()) {
            file->SetMetadata("ARTIST", t.performer);
        }
        if (!m_plan.discPerformer.empty()) {
            file->SetMetadata("ALBUMARTIST", m_plan.discPerformer);
        }
        if (!m_plan.ids.musicBrainz.empty()) {
            file->SetMetadata("MUSICBRAINZ_DISCID", m_plan.ids.musicBrainz);
        }
        CTrackTap tap(t, first, last, m_drive, progress);
        const Clock::time_point began = Clock::now();
        const CZylErr err = Read(i, phase, attempt, file.get(), tap);
        r.seconds = std::chrono::duration<double>(Clock::now() - began).count();
        // These results are overwritten by each copy and left alone by a test, so they describe
        // the copy that is in the file. They are filled in even when the reading failed.
        sums = tap.Sums();
        r.peak = tap.Peak();
        r.unconfirmed = tap.Unconfirmed();
        r.checkReads = tap.CheckReads();
        return err;
    };
    // A test sends the audio to the tap alone and leaves the work file as it is, so the copy can
    // be judged against it.
    auto test = [&]() {
        CTrackTap tap(t, first, last, m_drive, progress);
        const CZylErr err = Read(i, ZylRipPhase::Test, 0, nullptr, tap);
        r.test = tap.Sums();
        return err;
    };
    // Tells the caller to return at once. An error is looked at before a stop, so a reading that
    // failed gives the error as its reason even if a stop came too.
    auto ended = [&](const CZylErr& err) {
        if (err) {
            settle();
            Fail(r, ZylTrackState::Failed, Describe(err, t.path));
            return true;
        }
        if (m_result.stopped) {
            settle();
            Fail(r, ZylTrackState::Stopped, "stopped while it was read");
            return true;
        }
        return false;
    };

    if (ended(copy(ZylRipPhase::Copy, 0, r.copy))) {
        return;
    }
    if (m_plan.verify) {
        if (ended(test())) {
            return;
        }
        // Two readings that differ: the track is copied again (at most three times more). A new
        // copy that agrees with the test ends it; one that agrees with the old copy leaves the
        // test as the odd one out, and the test is read again.
        while (r.copy.crc != r.test.crc && r.rereads < kMaxRereads) {
            ++r.rereads;
            ZylTrackSums again;
            if (ended(copy(ZylRipPhase::Reread, r.rereads, again))) {
                return;
            }
            // Must be worked out before r.copy is overwritten. Say the copy gave A and the test B:
            // a re-read of B agrees with the test and ends the loop, a re-read of A puts the test
            // in doubt and has it read again, and a re-read of C is held against B in the next
            // round.
            const bool sameAsBefore = again.crc == r.copy.crc;
            // The re-read has already replaced the work file, so its checksums have to replace the
            // old ones whether or not they agree with anything.
            r.copy = again;
            if (sameAsBefore) {
                // This further test is in no total yet. Adding it first keeps discDone from
                // passing discBlocks, whose unsigned difference gives the time left.
                m_progress.discBlocks += t.end - t.start;
                if (ended(test())) {
                    return;
                }
            }
        }
        // Set with verify alone. If the readings still differ after the last re-read, the latest
        // copy is kept all the same and the track counts as copied; it is the verdict that tells
        // of the difference.
        r.copiesAgree = r.copy.crc == r.test.crc;
    }
    if (m_drive != nullptr) {
        r.stats = m_drive->GetReadStats();
    }
    if (m_plan.accurateRip != nullptr && LongEnoughForAccurateRip(t, first, last)) {
        // Left unset when there is no response or the track is too short, and TrackVerdict then
        // takes no notice of r.ar. The index passed below is the track's place among the plan's
        // audio tracks, from zero, and not its number on the disc.
        r.arChecked = true;
        r.ar = ZylArVerdictFor(*m_plan.accurateRip, m_plan.ids.arId1, m_plan.ids.arId2,
                               m_plan.ids.arCddb, m_plan.ids.arTracks, static_cast<uint32_t>(i),
                               r.copy);
    }
    r.state = ZylTrackState::Copied;
    bool placed = false;
    // Without an error, placed tells two cases apart: the file now has its name, or another file
    // had it already. In the second case the finished work file is kept in m_pending until Commit
    // knows how the whole rip ended.
    if (const CZylFileErr err = output->FinishIfNew(placed)) {
        return Fail(r, ZylTrackState::Failed, Describe(err, t.path));
    }
    if (placed) {
        r.fate = ZylFileFate::Placed;
    } else {
        m_pending[i] = std::move(output);
    }
}

// An empty reason stands for success throughout: each step fills it in when it fails, and a later
// step does not overwrite the first cause. A data track that fails does not end the rip or make it
// incomplete.
void CZylRip::CRun::CopyData(size_t k) {
    const ZylRipDataTrackPlan& d = m_plan.dataTracks[k];
    ZylRipDataTrackResult& r = m_result.dataTracks[k];
    if (m_drive == nullptr) {
        r.reason = "no drive";
        return;
    }
    auto output = std::make_unique<CSafeOutput>();
    std::string refusal;
    CZylFileErr begun;
    if (!output->Begin(d.path, false, refusal, begun)) {
        r.reason = refusal.empty() ? Describe(begun, d.path) : refusal;
        return;
    }
    std::FILE* f = std::fopen(output->WorkPath().c_str(), "wb");
    if (f == nullptr) {
        r.reason = Describe(CZylFileErr(static_cast<uint32_t>(errno), ZYL_FILE_OPEN), d.path);
        return;
    }
    uint32_t crc = 0;
    uint32_t block = d.start;
    // The callback gives the caller's program its turn while the data is read, and its return
    // value of false ends the reading. The block reached comes back in block, which serves both
    // the error text and the check for a stop.
    const CZylErr read = ZylReadDataTrack(*m_drive, d.start, d.end, f, crc, block, [this] {
        if (auto yield = m_engine.GetYieldCallback()) {
            yield();
        }
        if (m_engine.GetEngineStatus() & EngineStatusStop) {
            m_rip.m_stop = true;
        }
        return !Stopped();
    });
    // A file error already has the path put before it by Describe. Any other error gets the number
    // of the block, so the message tells where on the disc the reading failed.
    if (read) {
        r.reason = read.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE
                       ? Describe(read, d.path)
                       : "block " + std::to_string(block) + ": " + Describe(read, d.path);
    }
    const bool flushed = std::fflush(f) == 0;
    const int cause = errno;
    // fclose stands first in the condition so that the file is closed even when the flush has
    // failed.
    if (std::fclose(f) != 0 || !flushed) {
        if (r.reason.empty()) {
            r.reason = Describe(CZylFileErr(static_cast<uint32_t>(cause), ZYL_FILE_WRITE), d.path);
        }
    }
    // The reading ended before its last block with no error, so it was the callback that ended it.
    // A stop that came with the last block leaves the copy whole.
    if (r.reason.empty() && block < d.end) {
        r.reason = "stopped while it was read";
        m_result.stopped = true;
    }
    if (!r.reason.empty()) {
        output->Finish(false);
        return;
    }
    r.copied = true;
    r.crc = crc;
    bool placed = false;
    if (const CZylFileErr err = output->FinishIfNew(placed)) {
        // The data was read in full but could not be put in its place, so the track no longer
        // counts as copied and Run reports it.
        r.copied = false;
        r.reason = Describe(err, d.path);
    } else if (placed) {
        r.fate = ZylFileFate::Placed;
    } else {
        m_pendingData[k] = std::move(output);
    }
}

// Deals with the files that found an earlier one under their name. The flag is worked out from the
// audio tracks alone, and the data tracks follow it: one audio track that failed keeps the earlier
// data files as well.
void CZylRip::CRun::Commit(bool complete) {
    for (size_t k = 0; k < m_pendingData.size(); ++k) {
        if (!m_pendingData[k]) {
            continue;
        }
        ZylRipDataTrackResult& r = m_result.dataTracks[k];
        if (!complete) {
            m_pendingData[k]->Finish(false);
            r.fate = ZylFileFate::KeptEarlier;
            m_result.problems.push_back("kept the earlier " + m_plan.dataTracks[k].path +
                                        ": the rip is incomplete, so its copy of data track " +
                                        ZylTwoDigits(m_plan.dataTracks[k].number) +
                                        " was not put in its place");
        } else if (const CZylFileErr err = m_pendingData[k]->Finish(true)) {
            r.copied = false;
            r.reason = Describe(err, m_plan.dataTracks[k].path);
        } else {
            r.fate = ZylFileFate::Replaced;
        }
        // Nothing waits under this index any more, and the finished output is let go at once.
        m_pendingData[k].reset();
    }
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (!m_pending[i]) {
            continue;
        }
        ZylRipTrackResult& r = m_result.tracks[i];
        const ZylRipTrackPlan& t = m_plan.tracks[i];
        if (!complete) {
            m_pending[i]->Finish(false);
            r.fate = ZylFileFate::KeptEarlier;
            m_result.problems.push_back("kept the earlier " + t.path +
                                        ": the rip is incomplete, so its copy of track " +
                                        ZylTwoDigits(t.number) + " was not put in its place");
        } else if (const CZylFileErr err = m_pending[i]->Finish(true)) {
            // The track turns from Copied to Failed here, which is why Judge has to run after
            // Commit: it then finds the rip incomplete.
            Fail(r, ZylTrackState::Failed, Describe(err, t.path));
        } else {
            r.fate = ZylFileFate::Replaced;
        }
        m_pending[i].reset();
    }
}

// Starts from the best verdict and lets each track pull it down, so the disc is as good as its
// worst track. A plan with no audio tracks starts, and stays, at Incomplete.
void CZylRip::CRun::Judge() {
    ZylRipVerdict disc =
        m_plan.tracks.empty() ? ZylRipVerdict::Incomplete : ZylRipVerdict::Accurate;
    std::vector<std::string> unconfirmed;
    std::vector<std::string> differ;
    // Tracks in a row that were not copied for one reason are named together.
    std::vector<std::pair<std::vector<uint8_t>, std::string>> missing;
    for (size_t i = 0; i < m_result.tracks.size(); ++i) {
        ZylRipTrackResult& r = m_result.tracks[i];
        const uint8_t number = m_plan.tracks[i].number;
        const std::string track = "track " + ZylTwoDigits(number);
        r.verdict = TrackVerdict(r);
        switch (r.verdict) {
            case ZylRipVerdict::Incomplete:
                // Joins the group before it if the reason is the same and the track just before
                // was not copied either. Tracks 03, 04 and 05 left after a stop become one entry;
                // if 03 had been copied between 02 and 04, these two would be named apart. The
                // test on i guards the look back.
                if (!missing.empty() && missing.back().second == r.reason && i > 0 &&
                    m_result.tracks[i - 1].state != ZylTrackState::Copied) {
                    missing.back().first.push_back(number);
                } else {
                    missing.push_back({{number}, r.reason});
                }
                break;
            case ZylRipVerdict::CopiesDiffer:
                // TrackVerdict gives CopiesDiffer on two grounds. If the readings agree, the one
                // that is left is that AccurateRip holds no match.
                differ.push_back(track + (!r.copiesAgree ? ": the two readings differ"
                                                         : ": AccurateRip holds other audio"));
                break;
            case ZylRipVerdict::Unconfirmed: {
                std::string at;
                for (uint32_t block : r.unconfirmed) {
                    at += (at.empty() ? "" : ", ") + ZylBlockTime(block);
                }
                unconfirmed.push_back(track + " at " + at);
                break;
            }
            default:
                break;
        }
        disc = ZylWorseVerdict(disc, r.verdict);
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) {
            text += (text.empty() ? "" : "; ") + part;
        }
        return text;
    };
    std::vector<std::string> reasons;
    for (const auto& [numbers, reason] : missing) {
        std::string list;
        for (uint8_t n : numbers) {
            list += (list.empty() ? "" : ", ") + ZylTwoDigits(n);
        }
        reasons.push_back((numbers.size() > 1 ? "tracks " : "track ") + list + ": " + reason);
    }
    if (m_plan.tracks.empty()) {
        // With no tracks the loops above find nothing to say, so the reason for Incomplete is
        // given here.
        reasons.push_back("the disc holds no audio tracks");
    }
    m_result.verdict = disc;
    // The detail explains the disc's own verdict and nothing below it: an incomplete rip names the
    // missing tracks but not those whose copies differ. Accurate and NotVerified have no detail.
    m_result.detail = disc == ZylRipVerdict::Incomplete     ? join(reasons)
                      : disc == ZylRipVerdict::CopiesDiffer ? join(differ)
                      : disc == ZylRipVerdict::Unconfirmed  ? join(unconfirmed)
                                                            : std::string();
}

// Goes by the fate of each file, so it must be called after Commit. A track whose earlier file was
// kept is left out, because the file under that name does not come from this rip.
std::string CZylRip::CRun::Sheet() const {
    std::vector<ZylCueTrack> tracks;
    std::string left;
    for (size_t k = 0; k < m_plan.dataTracks.size(); ++k) {
        const ZylRipDataTrackPlan& d = m_plan.dataTracks[k];
        const ZylRipDataTrackResult& r = m_result.dataTracks[k];
        if (r.fate == ZylFileFate::Placed || r.fate == ZylFileFate::Replaced) {
            // The mode tells a reader of the sheet that the file holds the 2048 bytes of user data
            // of each block, without headers or error correction.
            tracks.push_back({d.number, d.file, "", "", "MODE1/2048"});
        } else {
            left += (left.empty() ? "" : ", ") + ZylTwoDigits(d.number);
        }
    }
    for (size_t i = 0; i < m_plan.tracks.size(); ++i) {
        const ZylRipTrackPlan& t = m_plan.tracks[i];
        const ZylRipTrackResult& r = m_result.tracks[i];
        if (r.fate != ZylFileFate::Placed && r.fate != ZylFileFate::Replaced) {
            left += (left.empty() ? "" : ", ") + ZylTwoDigits(t.number);
            continue;
        }
        // The disc's performer stands for every track without one of its own.
        tracks.push_back({t.number, t.file, m_plan.discTitle.empty() ? "" : t.title,
                          t.performer != m_plan.discPerformer ? t.performer : ""});
    }
    // Data tracks were added first, wherever they stand on the disc. With data on track 2 the list
    // begins 2, 1, 3, and sorting puts it back in the disc's order.
    std::sort(tracks.begin(), tracks.end(),
              [](const ZylCueTrack& a, const ZylCueTrack& b) { return a.number < b.number; });
    std::vector<std::string> remarks;
    if (!left.empty()) {
        // One number takes two characters, as in "03", and two take six, as in "03, 04", so a
        // length above 2 means more than one track.
        remarks.push_back("This rip is incomplete: the sheet leaves out track" +
                          std::string(left.size() > 2 ? "s " : " ") + left +
                          ", which it did not copy (see the log)");
    }
    return ZylCueSheet(m_plan.toc, m_plan.type, m_plan.discTitle, tracks, m_plan.discPerformer,
                       remarks);
}

// Sets written to true when the text now stands under its path. Failures go into the result's
// problems and do not end the run, because the audio files are already in place by then.
void CZylRip::CRun::WriteText(const std::string& path, const std::string& text, bool complete,
                              bool& written) {
    written = false;
    CSafeOutput output;
    std::string refusal;
    CZylFileErr begun;
    if (!output.Begin(path, false, refusal, begun)) {
        m_result.problems.push_back(refusal.empty() ? Describe(begun, path) : refusal);
        return;
    }
    std::FILE* f = std::fopen(output.WorkPath().c_str(), "wb");
    // The tests stop at the first that fails, so a file that could not be opened is not written
    // to. The flush brings out a write error, such as a full disk, while it can still be reported.
    const bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                    std::fflush(f) == 0;
    // Saved before fclose, which may change errno.
    const int cause = errno;
    // The file is closed whether or not the writing went well, but a failed close is reported here
    // just when nothing failed before it. Both error returns come before the output is finished,
    // so the text is not put under its path.
    if (f != nullptr && std::fclose(f) != 0 && ok) {
        m_result.problems.push_back(
            Describe(CZylFileErr(static_cast<uint32_t>(errno), ZYL_FILE_WRITE), path));
        return;
    }
    if (!ok) {
        m_result.problems.push_back(
            Describe(CZylFileErr(static_cast<uint32_t>(cause), ZYL_FILE_WRITE), path));
        return;
    }
    CZylFileErr finished;
    // A complete rip may replace an earlier sheet or log. An incomplete one writes its text only
    // where no file has the name yet, and otherwise gives it up and says so.
    if (complete) {
        finished = output.Finish(true);
        written = !finished;
    } else {
        finished = output.FinishIfNew(written);
        if (!finished && !written) {
            output.Finish(false);
            m_result.problems.push_back("kept the earlier " + path +
                                        ": this rip is incomplete and wrote none");
        }
    }
    if (finished) {
        m_result.problems.push_back(Describe(finished, path));
    }
}

// The order is fixed: the data and audio tracks are read, Commit settles what becomes of their
// files, Judge reads the final states, and the sheet and the log are made from both.
ZylRipResult CZylRip::CRun::Run() {
    // Results and pending files get one entry for each planned track before anything can fail, so
    // one index serves plan and result everywhere, the early return below included.
    m_result.tracks.assign(m_plan.tracks.size(), ZylRipTrackResult{});
    m_result.dataTracks.assign(m_plan.dataTracks.size(), ZylRipDataTrackResult{});
    m_pending.resize(m_plan.tracks.size());
    m_pendingData.resize(m_plan.dataTracks.size());
    m_result.date = Now();
    m_began = Clock::now();
    EngineScope scope(m_engine, m_plan);

    std::error_code ec;
    std::filesystem::create_directories(m_plan.directory, ec);
    // The second test catches a path that exists but is not a folder.
    if (ec || !std::filesystem::is_directory(m_plan.directory)) {
        const std::string why = "cannot make the folder '" + m_plan.directory +
                                "': " + (ec ? ec.message() : std::string("a file has its name"));
        // Each track gets the same reason, which Judge then joins into one entry. The sheet and
        // the log are still made for the caller, but neither is written, as there is no folder for
        // them.
        for (ZylRipTrackResult& r : m_result.tracks) {
            Fail(r, ZylTrackState::NotCopied, why);
        }
        m_result.problems.push_back(why);
        Judge();
        m_result.sheet = Sheet();
        m_result.log = ZylRipLogText(m_plan, m_result);
        return m_result;
    }

    for (size_t k = 0; k < m_plan.dataTracks.size(); ++k) {
        CopyData(k);
        if (!m_result.dataTracks[k].copied) {
            m_result.problems.push_back("data track " + ZylTwoDigits(m_plan.dataTracks[k].number) +
                                        " not copied: " + m_result.dataTracks[k].reason +
                                        "; the sheet leaves it out");
        }
    }
    for (size_t i = 0; i < m_plan.tracks.size(); ++i) {
        // After a stop the loop still goes through the remaining tracks, so each gets its reason
        // and the listener hears of each one.
        if (Stopped()) {
            m_result.stopped = true;
            Fail(m_result.tracks[i], ZylTrackState::NotCopied, "the rip was stopped before it");
        } else {
            RipTrack(i);
        }
        // This verdict is for the listener. Judge works it out again, since placing the files in
        // Commit can still make a track fail.
        m_result.tracks[i].verdict = TrackVerdict(m_result.tracks[i]);
        m_listener.OnTrackDone(m_plan, i, m_result.tracks[i]);
    }
    bool complete = true;
    for (const ZylRipTrackResult& r : m_result.tracks) {
        complete = complete && r.state == ZylTrackState::Copied;
    }
    Commit(complete);
    Judge();
    // Asked again because the first answer can be out of date: a replacement may have failed in
    // Commit. A plan without audio tracks also passes the loop above as complete, while its
    // verdict is Incomplete, so it does not replace an earlier sheet or log.
    complete = m_result.verdict != ZylRipVerdict::Incomplete;
    m_result.sheet = Sheet();
    WriteText(m_plan.sheetPath, m_result.sheet, complete, m_result.sheetWritten);
    // Made after the sheet was written, so that it can tell whether that worked. A problem in
    // writing the log itself reaches the caller through the result alone.
    m_result.log = ZylRipLogText(m_plan, m_result);
    WriteText(m_plan.logPath, m_result.log, complete, m_result.logWritten);
    return m_result;
}

std::string ZylRipResult::VerdictText() const {
    const std::string word = ZylRipVerdictText(verdict);
    return detail.empty() ? word : word + " (" + detail + ")";
}

ZylRipResult CZylRip::Run(const ZylRipPlan& plan, CZylRipListener* listener) {
    // Clears a stop left from an earlier run, which would otherwise keep this one from reading its
    // first track.
    m_stop = false;
    CRun run(*this, plan, listener);
    return run.Run();
}
