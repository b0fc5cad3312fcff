// A verified rip of a whole disc, the one object both front ends rip with: the command line's
// `rip` and the desktop program's rip dialog only gather the user's choices and show what it
// reports.
//
// A rip is planned, then run. Plan() decides everything the files depend on, without reading
// the disc's audio or writing anything, so that a dialog can show it: the names (those given for
// the rip, then the title store's, then the disc's CD-TEXT), each track's file name (one naming,
// fitted to the folder's file system), the output type and its encoder settings, the read offset
// (given, else the device INI's, else none), the disc IDs. Run() then copies every audio track
// into a file of its own through safe output, with the checksums of the disc's own audio taken by
// the copy itself, an optional second reading (re-read up to three times when the two differ),
// the AccurateRip verdicts, and ends with a CUE sheet and a signed log. It reports its progress
// and every track's end to a listener.
//
// A rip is a copy: the audio goes into the files as the disc holds it (the engine's translation
// is set aside while it runs), in a type a CUE sheet can name. No rip that ends early changes a
// file that existed before it: a track's file replaces an earlier one only when every track was
// copied; until then a finished track takes its name only where no file of that name exists, and
// a failed or stopped track leaves no file at all. The sheet lists only the tracks whose files
// the rip wrote, and the verdict (RipVerdict.h) says what the files prove.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/errors/ZylErr.h"
#include "engine/files/ZylFile.h"
#include "engine/rip/RipNames.h"
#include "engine/rip/RipVerdict.h"
#include "engine/verify/AccurateRip.h"
#include "engine/verify/Checksums.h"
#include "engine/verify/DiscIds.h"
#include "engine/verify/OffsetFind.h"

class CCDNamesSource;
class CEngine;
class CZylRipNaming;

// What the user chose.
struct ZylRipSettings {
    std::string directory;                       // made when missing
    ZylFileType type = FileTypeFlac;             // one a CUE sheet can name: WAVE, AIFF, raw, FLAC
    unsigned compressionLevel = 5;               // for types that compress
    bool overlap = true;                         // re-synchronised reads and the first-read check
    bool verify = false;                         // a second reading of every track
    const ZylArResponse* accurateRip = nullptr;  // null: no AccurateRip verdicts
    std::optional<int32_t> readOffset;      // the user's correction; else the device INI's; else 0
    std::string deviceIni;                  // the device INI file; empty: none
    std::string driveIdentity;              // the drive's identity: the INI's key, and for the log
    std::string driveModel;                 // its model's name, for the log
    ZylDiscNames names;                     // names given for this rip: they come first
    CCDNamesSource* titleStore = nullptr;   // the names kept for discs: next
    bool cdText = true;                     // then the disc's CD-TEXT
    const CZylRipNaming* naming = nullptr;  // null: "NN - TITLE", the disc's title
    std::string program = "Trell";          // the program the log names
};

struct ZylRipTrackPlan {
    uint8_t number = 0;
    uint32_t start = 0;  // blocks, [start, end)
    uint32_t end = 0;
    std::string title;      // the track's name, or "Track NN"
    std::string performer;  // the track's, else the disc's; empty: none
    std::string file;       // the file's name in the folder
    std::string path;
    bool preEmphasis = false;  // the table of contents' flag
};

// A data track before the disc's last audio track (a mixed-mode disc's first track): copied as
// its 2048-byte user data into a file of its own, so that the sheet keeps its place and
// describes the disc as it is. A data session after the audio is no part of the rip.
struct ZylRipDataTrackPlan {
    uint8_t number = 0;
    uint32_t start = 0;  // blocks, [start, end)
    uint32_t end = 0;
    std::string file;
    std::string path;
};

struct ZylRipPlan {
    CCDToc toc;
    std::string directory;
    ZylFileType type = FileTypeFlac;
    std::string typeName;   // "FLAC"
    std::string extension;  // "flac"
    unsigned compressionLevel = 5;
    std::string encoder;  // the encoder and its settings; empty for PCM types
    bool overlap = true;
    bool verify = false;
    const ZylArResponse* accurateRip = nullptr;
    int32_t readOffset = 0;
    std::string readOffsetSource;  // "given", "the device INI file F", "none known"
    std::string driveIdentity;
    std::string driveModel;
    std::string program;
    std::string discTitle;      // empty: not named
    std::string discPerformer;  // empty: none
    std::vector<ZylRipTrackPlan> tracks;
    std::vector<ZylRipDataTrackPlan> dataTracks;
    std::string sheetFile;  // "disc.cue"
    std::string sheetPath;
    std::string logFile;
    std::string logPath;
    ZylDiscIds ids;
};

// Where a rip stands in one reading of a track.
enum class ZylRipPhase : uint8_t {
    Copy,    // the copy into the file
    Test,    // the second reading, whose checksums must equal the copy's
    Reread,  // a further copy after the two differed (attempt 1 to 3)
};

// "copy", "test", "re-read N".
std::string ZylRipPhaseText(ZylRipPhase phase, unsigned attempt);

struct ZylRipProgress {
    size_t track = 0;  // index into the plan's tracks
    ZylRipPhase phase = ZylRipPhase::Copy;
    unsigned attempt = 0;
    uint32_t trackBlocks = 0;  // of this reading
    uint32_t trackDone = 0;
    uint64_t discBlocks = 0;  // of every reading planned (re-readings join as they start)
    uint64_t discDone = 0;
    double elapsed = 0;       // seconds since the rip began
    double secondsLeft = -1;  // estimated from the speed so far; -1 while unknown
};

enum class ZylTrackState : uint8_t {
    NotCopied,  // not tried: the rip was stopped before it, or could not begin
    Copied,
    Failed,   // the copy, a reading or the file failed
    Stopped,  // stopped while it was read
};

// What became of a track's file.
enum class ZylFileFate : uint8_t {
    None,         // no file: the track was not copied
    Placed,       // written under its name, where no file of that name was
    Replaced,     // written over the earlier file of its name (the rip was complete)
    KeptEarlier,  // copied, but an earlier file has the name and the rip ended early: kept that
};

struct ZylRipTrackResult {
    ZylTrackState state = ZylTrackState::NotCopied;
    std::string reason;  // why it was not copied, naming the file where the file failed
    ZylTrackSums copy;
    ZylTrackSums test;     // with verify
    unsigned rereads = 0;  // further copies after the two readings differed
    bool copiesAgree = true;
    // The first blocks of the copy's pieces whose place no three reads confirmed.
    std::vector<uint32_t> unconfirmed;
    uint32_t checkReads = 0;  // extra reads of the first-read check for the copy
    CCDRom::ReadStats stats;
    bool arChecked = false;  // with a response, and the track long enough for AccurateRip
    ZylArVerdict ar;
    uint32_t peak = 0;   // the largest sample magnitude, 0 to 32768
    double seconds = 0;  // the copy's reading time
    ZylFileFate fate = ZylFileFate::None;
    ZylRipVerdict verdict = ZylRipVerdict::Incomplete;
};

struct ZylRipDataTrackResult {
    bool copied = false;
    std::string reason;  // why not
    uint32_t crc = 0;    // CRC-32 of the file
    ZylFileFate fate = ZylFileFate::None;
};

struct ZylRipResult {
    std::vector<ZylRipTrackResult> tracks;  // one per track of the plan
    std::vector<ZylRipDataTrackResult> dataTracks;
    ZylRipVerdict verdict = ZylRipVerdict::Incomplete;
    // What the verdict lists: the unconfirmed pieces, the tracks that differ, why the rip is
    // incomplete. Empty for accurate and not verified.
    std::string detail;
    bool stopped = false;
    std::string date;  // when the rip began
    bool sheetWritten = false;
    bool logWritten = false;
    // Files the rip did not write, or left as they were, one sentence each.
    std::vector<std::string> problems;
    std::string sheet;  // the texts written (or that would have been)
    std::string log;

    // The verdict with its detail: "copies differ (track 02: ...)".
    std::string VerdictText() const;
};

// What a rip reports while it runs. Calls come on the thread that runs it, from inside the
// copy (between pieces), like the yield callback.
class CZylRipListener {
  public:
    virtual ~CZylRipListener() = default;
    // A reading of a track begins.
    virtual void OnPhase(const ZylRipPlan& plan, size_t track, ZylRipPhase phase, unsigned attempt);
    virtual void OnProgress(const ZylRipPlan& plan, const ZylRipProgress& progress);
    // A track is done with, copied or not.
    virtual void OnTrackDone(const ZylRipPlan& plan, size_t track, const ZylRipTrackResult& result);
};

class CZylRip {
  public:
    // Rips the disc in the engine's current drive.
    explicit CZylRip(CEngine& engine);
    CZylRip(const CZylRip&) = delete;
    CZylRip& operator=(const CZylRip&) = delete;

    // Plans a rip of the disc of this table: false with a reason when it cannot be made (no
    // audio tracks, a type no sheet can name, a bad read offset in the device INI, a file that
    // this program is reading). Reads nothing but the names and writes nothing.
    bool Plan(const CCDToc& toc, const ZylRipSettings& settings, ZylRipPlan& plan,
              std::string& error);

    // Searches the drive's read offset against an AccurateRip response (OffsetFind.h).
    CZylErr FindReadOffset(const CCDToc& toc, const ZylArResponse& response, ZylOffsetFound& found);

    // Runs the plan; the engine's settings are as they were afterwards.
    ZylRipResult Run(const ZylRipPlan& plan, CZylRipListener* listener = nullptr);

    // Stops a running rip (from inside the yield callback): the reading ends at its next piece,
    // the rip with it. The engine's own Stop does the same.
    void Stop();

  private:
    class CRun;

    CEngine& m_engine;
    bool m_stop = false;
};
