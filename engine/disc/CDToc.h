// The table of contents of the disc in a drive: the raw table as the driver module delivers it,
// the counts of audio and data tracks, the start of every track and of the lead-out as CCDTime
// values, the media catalogue number, and the mapping between times and positions on a scale
// spanning the whole disc (used to place times on a drawing and turn a click back into a time).
//
// A failed read of the table shows as an invalid table; callers test TocValid() before asking for
// tracks. Copies are deep: a copy owns its own track times.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/disc/CDTime.h"

class CCDToc {
  public:
    // Size of the catalogue number text with its NUL.
    static constexpr size_t UPC_SIZE = 16;
    // Track number of the lead-out descriptor.
    static constexpr uint8_t LEAD_OUT = 0xAA;

    // An invalid table.
    CCDToc();
    // Filled from a raw table and a catalogue number (either may be null).
    CCDToc(const CDToc* toc, const char* upc);
    // Copying is deep. There is no separate move: a moved-from table must stay consistent.
    CCDToc(const CCDToc&) = default;
    CCDToc& operator=(const CCDToc&) = default;

    // Zeroes the raw table, the counts and the catalogue number and drops the track times.
    void InvalidateToc();
    // Takes a copy of the raw table and at most 15 characters of the catalogue number. A table
    // whose first track is 0 (the read failed), or whose header is out of range, stays invalid.
    void FillTOC(const CDToc* toc, const char* upc);

    bool TocValid() const { return m_numTracks >= 1; }
    uint8_t FirstTrack() const { return m_raw.firstTrack; }
    uint8_t LastTrack() const { return m_raw.lastTrack; }
    uint8_t NumTracks() const { return m_numTracks; }
    uint8_t NumAudioTracks() const { return m_numAudioTracks; }
    uint8_t NumDataTracks() const { return m_numDataTracks; }
    // Number of the first audio (data) track, 0 if there is none.
    uint8_t FirstAudioTrack() const { return m_firstAudioTrack; }
    uint8_t FirstDataTrack() const { return m_firstDataTrack; }

    // Track kinds by the descriptor's control field (bit 2 = data); false for a track the table
    // does not hold. Track last + 1 is the lead-out.
    bool IsDataTrack(uint8_t track) const;
    bool IsAudioTrack(uint8_t track) const;
    // The track's start as a logical block number; 0 for a track the table does not hold.
    uint32_t TrackBlock(uint8_t track) const;
    // The track's start (track last + 1: the lead-out); null for a track the table does not hold
    // and while the table is invalid.
    const CCDTime* TrackTime(uint8_t track) const;
    const char* GetUpcId() const { return m_upc; }

    // The session information of the disc: the number of its last session and that session's
    // first track. On an Enhanced CD (audio tracks, then a data track in a later session) the
    // last audio track ends where the first session ends, 11400 blocks (the first session's
    // lead-out, the next one's lead-in and first pregap) before the data track, not at it.
    // Ignored on an invalid table, a disc of one session and any other layout.
    void SetSessionInfo(uint8_t lastSession, uint8_t firstTrackOfLastSession);
    // The end of a track (the first block after it): the next track's start, or the end of the
    // first session for the last audio track of an Enhanced CD; null for a track the table does
    // not hold.
    const CCDTime* TrackEnd(uint8_t track) const;
    uint32_t TrackEndBlock(uint8_t track) const;
    // The first block after the disc's last audio: the lead-out, or an Enhanced CD's first
    // session end; 0 while the table is invalid.
    uint32_t AudioEndBlock() const;

    // The track that contains t: last + 1 at or beyond the lead-out, first - 1 before the first
    // track; 0 with an invalid table.
    uint8_t GetTrackFromTime(const CCDTime& t) const;
    // Position of t on a scale of n units spanning the disc up to the lead-out; 0 when a unit is
    // less than one block (invalid table, n of 0 or above the lead-out block) and for times before
    // block 0.
    uint32_t GetRangePos(const CCDTime& t, uint32_t n) const;
    // The time at position p of that scale; result stays unchanged when the position lies beyond
    // the largest time.
    void GetTimeFromRange(CCDTime& result, uint32_t p, uint32_t n) const;

    // The raw table as last filled.
    const CDToc& RawToc() const { return m_raw; }

  private:
    // The descriptor of a track from first to last + 1, or null.
    const CDTocEntry* _Descriptor(uint8_t track) const;
    // Blocks per unit of a scale of n units, 0 when the scale is unusable.
    uint32_t _BlocksPerUnit(uint32_t n) const;

    CDToc m_raw{};
    uint8_t m_numTracks = 0;
    uint8_t m_numDataTracks = 0;
    uint8_t m_numAudioTracks = 0;
    uint8_t m_firstAudioTrack = 0;
    uint8_t m_firstDataTrack = 0;
    // Start of each track from the first to the last, then the lead-out.
    std::vector<CCDTime> m_trackTimes;
    // The last track of the first session when it ends before the next track starts (an
    // Enhanced CD), and where it ends; 0 and unused otherwise.
    uint8_t m_sessionEndTrack = 0;
    CCDTime m_sessionEnd;
    char m_upc[UPC_SIZE] = {};
};
