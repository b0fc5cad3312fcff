/*
 * Turns the driver's raw table into track counts and start times, and answers questions about
 * tracks, ends and scale positions from them. FillTOC clears everything first and sets the track
 * count last, so the table turns valid only when the rest is in place. Track lookups go through
 * _Descriptor, which maps a track number to its index. SetSessionInfo is an optional second step
 * after FillTOC, which wipes its result; TrackEnd and AudioEndBlock take it into account.
 */
#include "engine/disc/CDToc.h"

#include <cstring>

namespace {

constexpr uint8_t CONTROL_DATA = 0x04;
// CD track numbers run from 1 to 99; the raw table holds 100 descriptors with the lead-out.
constexpr uint8_t MAX_TRACK = 99;
// Blocks from the end of a first session's last track to the second session's first track.
constexpr uint32_t SESSION_GAP = 11400;

}  // namespace

CCDToc::CCDToc() {
    InvalidateToc();
}

CCDToc::CCDToc(const CDToc* toc, const char* upc) : CCDToc() {
    FillTOC(toc, upc);
}

void CCDToc::InvalidateToc() {
    std::memset(&m_raw, 0, sizeof m_raw);
    m_numTracks = m_numDataTracks = m_numAudioTracks = 0;
    m_firstAudioTrack = m_firstDataTrack = 0;
    m_trackTimes.clear();
    m_sessionEndTrack = 0;
    m_sessionEnd = CCDTime();
    std::memset(m_upc, 0, sizeof m_upc);
}

void CCDToc::FillTOC(const CDToc* toc, const char* upc) {
    InvalidateToc();
    if (toc == nullptr) {
        return;
    }
    std::memcpy(&m_raw, toc, sizeof m_raw);
    if (upc != nullptr) {
        // InvalidateToc has zeroed the whole array, so the last byte stays NUL even when upc fills
        // the other 15.
        std::strncpy(m_upc, upc, UPC_SIZE - 1);
    }
    // A first track of 0 is a failed read. A header whose tracks run backwards or past 99 would
    // index beyond the descriptors; it is no usable table either.
    const uint8_t first = m_raw.firstTrack;
    const uint8_t last = m_raw.lastTrack;
    if (first == 0 || last < first || last > MAX_TRACK) {
        return;
    }
    const uint8_t count = static_cast<uint8_t>(last - first + 1);
    // One more than the tracks, for the lead-out: tracks 1 to 12 give 13 times, with the lead-out
    // at index 12.
    m_trackTimes.resize(count + 1u);
    for (unsigned i = 0; i <= count; ++i) {
        const CDTocEntry& entry = m_raw.entries[i];
        const uint8_t track = static_cast<uint8_t>(first + i);
        // The loop also visits the lead-out for its time, but it must not count as a track.
        if (entry.track != LEAD_OUT) {
            if (entry.adrControl & CONTROL_DATA) {
                ++m_numDataTracks;
                if (m_firstDataTrack == 0) {
                    m_firstDataTrack = track;
                }
            } else {
                ++m_numAudioTracks;
                if (m_firstAudioTrack == 0) {
                    m_firstAudioTrack = track;
                }
            }
        }
        // An address beyond the largest time has no time; the entry stays 00:00:00.
        if (entry.address <= static_cast<uint32_t>(CCDTime::MAX_BLOCK)) {
            m_trackTimes[i].SetTime(static_cast<int32_t>(entry.address));
        }
    }
    m_numTracks = count;
}

// The raw header is kept even when FillTOC refuses it, so validity is tested before the track
// range. The index is relative to the first track: on a disc starting at track 3, track 5 is
// descriptor 2.
const CDTocEntry* CCDToc::_Descriptor(uint8_t track) const {
    if (!TocValid() || track < m_raw.firstTrack || track > m_raw.lastTrack + 1) {
        return nullptr;
    }
    return &m_raw.entries[track - m_raw.firstTrack];
}

bool CCDToc::IsDataTrack(uint8_t track) const {
    const CDTocEntry* entry = _Descriptor(track);
    return entry != nullptr && (entry->adrControl & CONTROL_DATA) != 0;
}

// Not the negation of IsDataTrack: both are false for a track without a descriptor.
bool CCDToc::IsAudioTrack(uint8_t track) const {
    const CDTocEntry* entry = _Descriptor(track);
    return entry != nullptr && (entry->adrControl & CONTROL_DATA) == 0;
}

uint32_t CCDToc::TrackBlock(uint8_t track) const {
    const CDTocEntry* entry = _Descriptor(track);
    return entry != nullptr ? entry->address : 0;
}

const CCDTime* CCDToc::TrackTime(uint8_t track) const {
    if (_Descriptor(track) == nullptr) {
        return nullptr;
    }
    return &m_trackTimes[track - m_raw.firstTrack];
}

void CCDToc::SetSessionInfo(uint8_t lastSession, uint8_t firstTrackOfLastSession) {
    // Cleared before the checks, so a refused call also drops an earlier session end.
    m_sessionEndTrack = 0;
    const uint8_t track = firstTrackOfLastSession;
    // The order matters: only after track is known to lie above the first track is track - 1 a
    // track of the table.
    if (lastSession < 2 || !TocValid() || track <= m_raw.firstTrack || track > m_raw.lastTrack ||
        !IsDataTrack(track) || !IsAudioTrack(static_cast<uint8_t>(track - 1))) {
        return;
    }
    const uint32_t sessionStart = TrackBlock(track);
    // The first comparison keeps the unsigned subtraction from wrapping. A data track at block
    // 200000 puts the session end at 188600, which must lie after the start of the last audio
    // track.
    const uint8_t last = static_cast<uint8_t>(track - 1);
    // The first session must still hold its last track.
    if (sessionStart < SESSION_GAP || sessionStart - SESSION_GAP <= TrackBlock(last)) {
        return;
    }
    m_sessionEndTrack = last;
    m_sessionEnd.SetTime(static_cast<int32_t>(sessionStart - SESSION_GAP));
}

const CCDTime* CCDToc::TrackEnd(uint8_t track) const {
    if (_Descriptor(track) == nullptr || track > m_raw.lastTrack) {
        return nullptr;
    }
    if (m_sessionEndTrack != 0 && track == m_sessionEndTrack) {
        return &m_sessionEnd;
    }
    return TrackTime(static_cast<uint8_t>(track + 1));
}

uint32_t CCDToc::TrackEndBlock(uint8_t track) const {
    const CCDTime* end = TrackEnd(track);
    int32_t block = 0;
    if (end != nullptr) {
        end->GetTime(block);
    }
    // A time of 00:00:00, as kept for an address too large to convert, is block -150 and comes out
    // as 0.
    return block > 0 ? static_cast<uint32_t>(block) : 0;
}

uint32_t CCDToc::AudioEndBlock() const {
    if (!TocValid()) {
        return 0;
    }
    // Looks for audio behind the session end. With audio tracks 1 to 10, data track 11 and a
    // session end at 10, only track 11 is tested and the end of track 10 is the answer. Without a
    // session end the scan may go below the first track, where IsAudioTrack is false.
    for (uint8_t t = m_raw.lastTrack; t > m_sessionEndTrack; --t) {
        if (IsAudioTrack(t)) {
            return TrackBlock(static_cast<uint8_t>(m_raw.lastTrack + 1));  // audio after it
        }
    }
    return m_sessionEndTrack != 0 ? TrackEndBlock(m_sessionEndTrack)
                                  : TrackBlock(static_cast<uint8_t>(m_raw.lastTrack + 1));
}

uint8_t CCDToc::GetTrackFromTime(const CCDTime& t) const {
    if (!TocValid()) {
        return 0;
    }
    const int first = m_raw.firstTrack;
    // Scans from the lead-out down, so the first start not later than t belongs to the containing
    // track. TrackTime is never null in this range of a valid table.
    for (int track = m_raw.lastTrack + 1; track >= first; --track) {
        if (!(t < *TrackTime(static_cast<uint8_t>(track)))) {
            return static_cast<uint8_t>(track);
        }
    }
    return static_cast<uint8_t>(first - 1);
}

uint32_t CCDToc::_BlocksPerUnit(uint32_t n) const {
    if (!TocValid() || n == 0) {
        return 0;
    }
    // Index m_numTracks is the lead-out. The division rounds down: a lead-out at 300000 on 640
    // units gives 468 blocks a unit.
    return m_raw.entries[m_numTracks].address / n;
}

uint32_t CCDToc::GetRangePos(const CCDTime& t, uint32_t n) const {
    const uint32_t step = _BlocksPerUnit(n);
    int32_t block = 0;
    t.GetTime(block);
    if (step == 0 || block < 0) {
        return 0;
    }
    // With 468 blocks a unit, block 100000 is at position 213; GetTimeFromRange turns 213 back
    // into block 99684, the start of that unit.
    return static_cast<uint32_t>(block) / step;
}

void CCDToc::GetTimeFromRange(CCDTime& result, uint32_t p, uint32_t n) const {
    // Multiplied in 64 bits, since two 32-bit factors could wrap to a small, valid-looking block.
    // On an unusable scale the product is 0 and result becomes 00:02:00.
    const uint64_t block = static_cast<uint64_t>(p) * _BlocksPerUnit(n);
    if (block <= static_cast<uint64_t>(CCDTime::MAX_BLOCK)) {
        result.SetTime(static_cast<int32_t>(block));
    }
}
