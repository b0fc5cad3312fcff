// A verified rip of a whole disc: every audio track into a file of its own, named
// "NN - TITLE.EXT", with the checksums of the disc's own audio taken by the copy itself, an
// optional second reading that must give the same CRC-32 (re-read up to three times when the two
// differ), the AccurateRip verdict from a database response, a CUE sheet for the files and a
// signed log. The translation settings and the read offset are the engine's, set by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/drives/CDRom.h"
#include "engine/errors/ZylErr.h"
#include "engine/files/ZylFile.h"
#include "engine/verify/AccurateRip.h"
#include "engine/verify/Checksums.h"
#include "engine/verify/DiscIds.h"

class CCDToc;
class CEngine;

struct ZylRipSettings {
    std::string directory;
    ZylFileType type = FileTypeWave;
    std::string extension = "wav";
    unsigned flacLevel = 5;
    bool verify = false;
    const ZylArResponse* accurateRip = nullptr;  // null: no verdicts
    std::string discTitle;                       // empty: the disc is not named
    std::vector<std::string> trackNames;         // by track number; empty: no name
    std::string discPerformer;                   // empty: none
    std::vector<std::string> trackPerformers;    // by track number; empty: none
};

struct ZylRipTrack {
    uint8_t number = 0;
    uint32_t start = 0;  // blocks, [start, end)
    uint32_t end = 0;
    std::string title;      // the track's name, or "Track NN"
    std::string file;       // "NN - TITLE.EXT"
    std::string performer;  // the track's, else the disc's; empty: none
    std::string path;
    bool done = false;
    ZylTrackSums copy;
    ZylTrackSums test;     // with verify
    unsigned rereads = 0;  // further readings after the two copies differed
    bool copiesAgree = true;
    CCDRom::ReadStats stats;
    ZylArVerdict verdict;  // with a response
    std::string error;     // the engine's failure, as text by the caller; empty on success
};

class CZylRip {
  public:
    // Called before each reading of a track: "copy", "test", "re-read N".
    using PhaseCallback = std::function<void(const ZylRipTrack&, const std::string& phase)>;

    CZylRip(CEngine& engine, const CCDToc& toc, ZylRipSettings settings);

    // false with a reason when the disc has no audio tracks or no disc IDs.
    bool Ready(std::string& error) const;
    std::vector<ZylRipTrack>& Tracks() { return m_tracks; }
    const std::vector<ZylRipTrack>& Tracks() const { return m_tracks; }
    const ZylDiscIds& Ids() const { return m_ids; }

    // Rips track index of Tracks(); the copy's error (a stop shows in the engine's status).
    CZylErr RipTrack(size_t index, const PhaseCallback& phase);

    std::string CueSheet() const;
    // The log; the drive's identity and model, the overlap setting and the program's version are
    // the caller's, errors of failed tracks are already in the tracks.
    std::string Log(const std::string& program, const std::string& identity,
                    const std::string& model, bool overlap) const;

    // Every track ripped and found accurate (needs a response).
    bool AllAccurate() const;
    // No track's two copies differ (true without verify).
    bool CopiesAgree() const;

  private:
    CZylErr CopyTrack(ZylRipTrack& track, ZylTrackSums& sums);

    CEngine& m_engine;
    const CCDToc& m_toc;
    ZylRipSettings m_settings;
    ZylDiscIds m_ids;
    bool m_haveIds = false;
    std::string m_idError;
    std::vector<ZylRipTrack> m_tracks;
};

// A file name from a track name: path separators and control characters replaced.
std::string ZylSafeFileName(const std::string& name);
