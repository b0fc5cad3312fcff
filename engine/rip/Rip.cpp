/*
 * Rips a disc's audio tracks into one file each and reports on the result. The constructor turns
 * the table of contents and the settings into a list of tracks, and RipTrack then fills in one
 * entry of it per call. Copying and test reading both run through the engine with a checksum tap
 * attached, which is where the sums come from. The cue sheet, the log and the summary checks only
 * read the list, so they show whatever has been ripped by then. Ready tells beforehand whether
 * there are tracks and disc IDs to work with.
 */
#include "engine/rip/Rip.h"

#include <cstdio>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/files/ZylFlacFile.h"
#include "engine/files/ZylSndFile.h"
#include "engine/rip/CueSheet.h"
#include "engine/rip/RipLog.h"

namespace {

// With the first reading this allows at most four copies and four tests of one track.
constexpr unsigned kMaxRereads = 3;

// Eight digits and the closing NUL fill the buffer exactly.
std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Pads to two digits, 7 to "07", so file names that begin with it sort in track order.
std::string Two(unsigned n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02u", n);
    return text;
}

std::string TimeText(uint32_t block) {
    CCDTime t;
    t.SetTime(static_cast<int32_t>(block));
    return t.Text();
}

// Sets the engine's tap for the life of one reading.
class TapScope {
  public:
    // The engine is given a bare pointer, so the tap must outlive this object. The destructor sets
    // null and not an earlier tap, so these scopes must not be nested; a copy would detach the tap
    // too soon.
    TapScope(CEngine& engine, CAudioTap& tap) : m_engine(engine) { engine.SetAudioTap(&tap); }
    ~TapScope() { m_engine.SetAudioTap(nullptr); }
    TapScope(const TapScope&) = delete;
    TapScope& operator=(const TapScope&) = delete;

  private:
    CEngine& m_engine;
};

}  // namespace

// A slash would make a folder of the name's first part, so "AC/DC" becomes "AC-DC". The cast to
// unsigned keeps the bytes of UTF-8 characters, which may be negative as char, from being taken
// for control characters.
std::string ZylSafeFileName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        safe += c == '/' ? '-' : (static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
    }
    return safe;
}

CZylRip::CZylRip(CEngine& engine, const CCDToc& toc, ZylRipSettings settings)
    : m_engine(engine), m_toc(toc), m_settings(std::move(settings)) {
    // A failure is only remembered here, and Ready reports it later. An invalid table of contents
    // leaves the track list empty.
    m_haveIds = ZylComputeDiscIds(toc, m_ids, m_idError);
    if (!toc.TocValid()) {
        return;
    }
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        const auto number = static_cast<uint8_t>(n);
        if (!toc.IsAudioTrack(number)) {
            continue;
        }
        ZylRipTrack t;
        t.number = number;
        t.start = toc.TrackBlock(number);
        // The end is exclusive: it is the start of the following track. For the last track this
        // asks for the number after it, which has to give the block where the disc's last track
        // ends.
        t.end = toc.TrackBlock(static_cast<uint8_t>(n + 1));
        // An Enhanced CD's last audio track ends where its session does.
        if (n + 1 <= toc.LastTrack() && toc.IsDataTrack(static_cast<uint8_t>(n + 1)) &&
            n + 1 == toc.LastTrack() && n > toc.FirstTrack() &&
            t.end >= t.start + kZylSessionGapBlocks) {
            // Applies only when the one track that follows is data, and not to the disc's first
            // track. The size check in the condition keeps the unsigned end from dropping below
            // start.
            t.end -= kZylSessionGapBlocks;
        }
        // Names and performers are indexed by disc track number, not by position in m_tracks, so
        // slot 1 belongs to track 1. A list that is too short gives an empty name. The conditional
        // yields a temporary, which the const reference keeps alive.
        const std::string& name = static_cast<size_t>(n) < m_settings.trackNames.size()
                                      ? m_settings.trackNames[static_cast<size_t>(n)]
                                      : std::string();
        t.title = name.empty() ? "Track " + Two(number) : name;
        t.performer = static_cast<size_t>(n) < m_settings.trackPerformers.size()
                          ? m_settings.trackPerformers[static_cast<size_t>(n)]
                          : std::string();
        if (t.performer.empty())
            t.performer = m_settings.discPerformer;
        // Only the file name is cleaned; the title keeps its characters. Track 3, "AC/DC Live",
        // with extension "flac" gives "03 - AC-DC Live.flac".
        t.file = Two(number) + " - " + ZylSafeFileName(t.title) + "." + m_settings.extension;
        t.path = m_settings.directory + "/" + t.file;
        m_tracks.push_back(std::move(t));
    }
}

// An invalid table of contents is reported as a disc without audio tracks, because the empty list
// is tested first.
bool CZylRip::Ready(std::string& error) const {
    if (m_tracks.empty()) {
        error = "the disc holds no audio tracks";
        return false;
    }
    if (!m_haveIds) {
        error = m_idError;
        return false;
    }
    return true;
}

// track must be an element of m_tracks itself, since its address decides whether it is the first
// or last one. AccurateRip sums leave out samples at the disc's two edges, so a copy of the entry
// would give wrong flags.
CZylErr CZylRip::CopyTrack(ZylRipTrack& track, ZylTrackSums& sums) {
    const bool first = &track == &m_tracks.front();
    const bool last = &track == &m_tracks.back();
    // Widened to 64 bits before multiplying, so the frame count cannot overflow 32 bits.
    CTrackChecksums tap(uint64_t{track.end - track.start} * CTrackChecksums::kFramesPerBlock, first,
                        last);
    std::unique_ptr<CZylSndFile> file(m_engine.GetFileObj(track.path.c_str(), m_settings.type, 0));
    if (!file) {
        return CZylFileErr(0, ZYL_FILE_NOMEM);
    }
    // Tags are written for FLAC only, and before the copying starts because FLAC metadata precedes
    // the audio. TRACKTOTAL counts the audio tracks in the list, so a data track is not included.
    if (auto* flac = dynamic_cast<CZylFlacFile*>(file.get())) {
        flac->SetCompressionLevel(m_settings.flacLevel);
        flac->AddTag("TITLE", track.title);
        flac->AddTag("TRACKNUMBER", std::to_string(track.number));
        flac->AddTag("TRACKTOTAL", std::to_string(m_tracks.size()));
        if (!m_settings.discTitle.empty()) {
            flac->AddTag("ALBUM", m_settings.discTitle);
        }
        if (!track.performer.empty()) {
            flac->AddTag("ARTIST", track.performer);
        }
        if (!m_settings.discPerformer.empty()) {
            flac->AddTag("ALBUMARTIST", m_settings.discPerformer);
        }
        flac->AddTag("MUSICBRAINZ_DISCID", m_ids.musicBrainz);
    }
    CCDTime start;
    CCDTime end;
    start.SetTime(static_cast<int32_t>(track.start));
    end.SetTime(static_cast<int32_t>(track.end));
    CZylErr result;
    {
        // The inner block detaches the tap before its sums are taken.
        TapScope scope(m_engine, tap);
        result = m_engine.CopyToFile(start, end, *file, nullptr, 0);
    }
    // The sums are handed over even after an error or a stop, when they may cover only part of the
    // track; the done flag tells whether they count.
    sums = tap.Sums();
    return result;
}

// Runs the copy, the optional test with its re-reads and then the AccurateRip verdict for one
// track. done is set only at the very end, so a failed or stopped track stays marked as not
// ripped. The error goes back to the caller and is not stored in the track. An index out of range
// makes at() throw.
CZylErr CZylRip::RipTrack(size_t index, const PhaseCallback& phase) {
    ZylRipTrack& track = m_tracks.at(index);
    CCDRom* drive = m_engine.GetCurrentDrive();
    if (drive != nullptr) {
        // Reset once per track, so the counts in the log cover its copy, its test and its re-reads
        // together.
        drive->ResetReadStats();
    }
    // A stop need not come with an error, so each reading is followed by a check of both.
    auto stopped = [&] { return (m_engine.GetEngineStatus() & EngineStatusStop) != 0; };
    // Each return from here on goes through this, so the read counts are kept for failed and
    // stopped tracks too.
    auto finish = [&](const CZylErr& result) {
        if (drive != nullptr) {
            track.stats = drive->GetReadStats();
        }
        return result;
    };

    phase(track, "copy");
    CZylErr result = CopyTrack(track, track.copy);
    if (result || stopped()) {
        return finish(result);
    }
    if (m_settings.verify) {
        // The frame count and edge flags must match those in CopyTrack, so that both taps sum the
        // same range in the same way.
        const bool first = index == 0;
        const bool last = index + 1 == m_tracks.size();
        const uint64_t frames =
            uint64_t{track.end - track.start} * CTrackChecksums::kFramesPerBlock;
        auto test = [&]() {
            CTrackChecksums tap(frames, first, last);
            CCDTime start;
            CCDTime end;
            start.SetTime(static_cast<int32_t>(track.start));
            end.SetTime(static_cast<int32_t>(track.end));
            TapScope scope(m_engine, tap);
            // Reads the range through the tap without a file, so the copy on disk stays as it is.
            CZylErr r = m_engine.TapRange(start, end);
            track.test = tap.Sums();
            return r;
        };
        phase(track, "test");
        if ((result = test()) || stopped()) {
            return finish(result);
        }
        // Two readings that differ: the track is copied again (at most three times more). A new
        // copy that agrees with the test ends it; one that agrees with the old copy leaves the
        // test as the odd one out, and the test is read again.
        while (track.copy.crc != track.test.crc && track.rereads < kMaxRereads) {
            // Say the copy gave A and the test B. A new copy of B ends the loop, a new copy of A
            // has the test read again, and a new copy of C is compared with B and leads to another
            // round.
            ++track.rereads;
            phase(track, "re-read " + std::to_string(track.rereads));
            ZylTrackSums again;
            if ((result = CopyTrack(track, again)) || stopped()) {
                return finish(result);
            }
            const bool sameAsBefore = again.crc == track.copy.crc;
            // The new copy went to the same path as the old one, so its sums must replace the old
            // ones to describe the file on disk.
            track.copy = again;
            if (sameAsBefore && ((result = test()) || stopped())) {
                return finish(result);
            }
        }
        // Set only when verifying; otherwise CopiesAgree sees the value the track started with.
        track.copiesAgree = track.copy.crc == track.test.crc;
    }
    if (m_settings.accurateRip != nullptr) {
        // The lookup takes the zero-based position among the audio tracks, not the disc's track
        // number, and the sums of the last copy, whether or not the test agreed.
        track.verdict =
            ZylArVerdictFor(*m_settings.accurateRip, m_ids.arId1, m_ids.arId2, m_ids.arCddb,
                            m_ids.arTracks, static_cast<uint32_t>(index), track.copy);
    }
    track.done = true;
    return finish(result);
}

// For a disc without a title, the track titles are passed as empty, so default names such as
// "Track 01" stay out of the sheet. No entry gets a mode, as the list holds audio tracks only.
std::string CZylRip::CueSheet() const {
    std::vector<ZylCueTrack> tracks;
    for (const ZylRipTrack& t : m_tracks) {
        // The disc's performer stands for every track without one of its own.
        tracks.push_back({t.number, t.file, m_settings.discTitle.empty() ? "" : t.title,
                          t.performer != m_settings.discPerformer ? t.performer : ""});
    }
    return ZylCueSheet(m_toc, m_settings.type, m_settings.discTitle, tracks,
                       m_settings.discPerformer);
}

// Without a response to compare with, the answer is false. A single track that is unfinished or
// has another verdict is enough to make it false too.
bool CZylRip::AllAccurate() const {
    if (m_settings.accurateRip == nullptr) {
        return false;
    }
    for (const ZylRipTrack& t : m_tracks) {
        if (!t.done || t.verdict.kind != ZylArVerdict::Kind::Accurate) {
            return false;
        }
    }
    return true;
}

// Looks at the flag alone and not at done, so tracks that were not ripped are included.
bool CZylRip::CopiesAgree() const {
    for (const ZylRipTrack& t : m_tracks) {
        if (!t.copiesAgree) {
            return false;
        }
    }
    return true;
}

std::string CZylRip::Log(const std::string& program, const std::string& identity,
                         const std::string& model, bool overlap) const {
    CZylRipLog log;
    log.Line(program + " rip log");
    log.Line();
    log.Line("Drive: " + identity + " (model " + model + ")");
    const int32_t offset = m_engine.GetReadOffset();
    // to_string writes the minus sign itself, so only a positive offset needs its sign added; zero
    // is shown without one.
    log.Line("Read offset correction: " + std::string(offset > 0 ? "+" : "") +
             std::to_string(offset) + " sample frames");
    log.Line(std::string("Overlapping reads: ") + (overlap ? "on" : "off"));
    log.Line(std::string("Second reading (--verify): ") + (m_settings.verify ? "on" : "off"));
    log.Line();
    log.Line("MusicBrainz disc ID: " + m_ids.musicBrainz);
    log.Line("freedb ID: " + m_ids.freedb);
    char ar[64];
    // The track count is padded to three digits and the three IDs are eight hex digits in lower
    // case, unlike the checksums that Hex8 prints.
    std::snprintf(ar, sizeof ar, "%03u-%08x-%08x-%08x", m_ids.arTracks, m_ids.arId1, m_ids.arId2,
                  m_ids.arCddb);
    log.Line("AccurateRip disc ID: " + std::string(ar));
    // Both a null pointer and an empty string mean that the disc has no catalogue number.
    if (m_toc.GetUpcId() != nullptr && m_toc.GetUpcId()[0] != '\0') {
        log.Line("Catalogue number: " + std::string(m_toc.GetUpcId()));
    }
    if (!m_settings.discTitle.empty()) {
        log.Line("Disc title: " + m_settings.discTitle);
    }
    if (!m_settings.discPerformer.empty()) {
        log.Line("Disc performer: " + m_settings.discPerformer);
    }
    for (const ZylRipTrack& t : m_tracks) {
        log.Line();
        // end is exclusive, so the last block shown is one less: a track from 0 to 15000 is listed
        // as blocks 0 to 14999, while the time shown is that of block 15000.
        log.Line("Track " + Two(t.number) + ": " + TimeText(t.start) + " - " + TimeText(t.end) +
                 " (blocks " + std::to_string(t.start) + " to " + std::to_string(t.end - 1) + ")");
        log.Line("  File: " + t.file);
        if (!t.performer.empty() && t.performer != m_settings.discPerformer) {
            log.Line("  Performer: " + t.performer);
        }
        // The sums of an unfinished track may be partial, so they are left out. Without an error
        // text the track counts as stopped.
        if (!t.done) {
            log.Line("  Not ripped: " + (t.error.empty() ? std::string("stopped") : t.error));
            continue;
        }
        log.Line("  Copy CRC-32: " + Hex8(t.copy.crc));
        if (m_settings.verify) {
            log.Line("  Test CRC-32: " + Hex8(t.test.crc) +
                     (t.copiesAgree ? "" : " (the copies differ)") +
                     (t.rereads ? ", read again " + std::to_string(t.rereads) + " times" : ""));
        }
        log.Line("  CRC-32 without zero samples: " + Hex8(t.copy.crcNonZero));
        log.Line("  AccurateRip v1: " + Hex8(t.copy.arV1) + "  v2: " + Hex8(t.copy.arV2));
        log.Line("  Reads: " + std::to_string(t.stats.reads) +
                 ", retries: " + std::to_string(t.stats.failed) +
                 ", re-synchronisation misses: " + std::to_string(t.stats.misses));
        log.Line("  AccurateRip: " + (m_settings.accurateRip != nullptr
                                          ? ZylArVerdictText(t.verdict)
                                          : std::string("not checked (no response given)")));
    }
    log.Line();
    // The closing line speaks of differing copies only when there was no AccurateRip response;
    // with one, the verdicts alone decide it.
    if (m_settings.accurateRip == nullptr) {
        log.Line(CopiesAgree() ? "Not verified against AccurateRip; no copies differ."
                               : "Not verified against AccurateRip; copies differ.");
    } else {
        log.Line(AllAccurate() ? "All tracks accurate." : "Not every track is accurate.");
    }
    return log.Finish();
}
