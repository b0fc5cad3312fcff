/*
 * Holds a disc position as minutes, seconds and frames, and converts it to and from block numbers
 * and text. The setters check their input first, so a rejected value leaves the object as it was;
 * accepted values go through _Store, which keeps the fields and the ready-made text in step. Sums
 * and differences work on the three fields with carries and borrows, and the track-relative
 * getters share one lookup that subtracts a track's start from the position.
 */
#include "engine/disc/CDTime.h"

#include <cstring>

#include "engine/disc/CDToc.h"

namespace {

// Writes v as "%02d" would for 0 to 999.
char* PutField(char* out, unsigned v) {
    // The hundreds digit appears only when needed: 7 gives "07", 123 gives "123".
    if (v >= 100) {
        *out++ = static_cast<char>('0' + v / 100 % 10);
    }
    *out++ = static_cast<char>('0' + v / 10 % 10);
    *out++ = static_cast<char>('0' + v % 10);
    // No terminator is written; the returned position is where the caller appends next.
    return out;
}

}  // namespace

// The fields are stored unchecked, so the caller must pass a valid time.
CCDTime::CCDTime(uint8_t minutes, uint8_t seconds, uint8_t frames) {
    _Store(minutes, seconds, frames);
}

void CCDTime::_Store(uint8_t minutes, uint8_t seconds, uint8_t frames) {
    m_minutes = minutes;
    m_seconds = seconds;
    m_frames = frames;
    // Every stored value is within 250:59:74, so the text fits TEXT_SIZE.
    char* p = PutField(m_text, minutes);
    *p++ = ':';
    p = PutField(p, seconds);
    *p++ = ':';
    p = PutField(p, frames);
    *p = '\0';
}

uint16_t CCDTime::SetTime(int32_t block) {
    // Negative blocks down to -BLOCK_OFFSET are accepted, and that lowest one becomes 0:00:00.
    // Checking first keeps the sum below from being negative when it is made unsigned.
    if (block < -BLOCK_OFFSET || block > MAX_BLOCK) {
        return REJECTED;
    }
    const uint32_t msf = static_cast<uint32_t>(block + BLOCK_OFFSET);
    // With 75 frames to the second, a sum of 4576 gives minute 1, second 61 % 60 = 1 and frame 1.
    _Store(static_cast<uint8_t>(msf / FRAMES_PER_MINUTE),
           static_cast<uint8_t>(msf / FRAMES_PER_SECOND % 60),
           static_cast<uint8_t>(msf % FRAMES_PER_SECOND));
    return 0;
}

uint16_t CCDTime::SetTime(uint8_t minutes, uint8_t seconds, uint8_t frames) {
    if (minutes > MAX_MINUTES || seconds > 59 || frames >= FRAMES_PER_SECOND) {
        return REJECTED;
    }
    _Store(minutes, seconds, frames);
    return 0;
}

uint16_t CCDTime::SetTime(const char* text) {
    if (text == nullptr) {
        return REJECTED;
    }
    // At most eight characters are looked at, so a full eight need no terminator.
    const size_t length = strnlen(text, 8);
    // Fields that the text leaves out stay zero: "12:34" gives 12:34:00.
    uint32_t fields[3] = {0, 0, 0};
    size_t field = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == ':') {
            ++field;
        } else if (c >= '0' && c <= '9') {
            // A fourth field is checked for its characters but not used. Eight digits fit easily.
            if (field < 3) {
                fields[field] = fields[field] * 10 + static_cast<uint32_t>(c - '0');
            }
        } else {
            return REJECTED;
        }
    }
    // Checked before narrowing to bytes, where 256 would turn into 0 and pass.
    if (fields[0] > MAX_MINUTES || fields[1] > 59 || fields[2] >= FRAMES_PER_SECOND) {
        return REJECTED;
    }
    _Store(static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
           static_cast<uint8_t>(fields[2]));
    return 0;
}

// The inverse of SetTime(block); times shorter than BLOCK_OFFSET frames give negative blocks.
void CCDTime::GetTime(int32_t& block) const {
    block = static_cast<int32_t>((m_minutes * 60u + m_seconds) * FRAMES_PER_SECOND + m_frames) -
            BLOCK_OFFSET;
}

void CCDTime::GetTime(uint8_t& minutes, uint8_t& seconds, uint8_t& frames) const {
    minutes = m_minutes;
    seconds = m_seconds;
    frames = m_frames;
}

// The caller's buffer must have room for the text and its terminator.
void CCDTime::GetTime(char* text) const {
    std::memcpy(text, m_text, std::strlen(m_text) + 1);
}

CCDTime CCDTime::_GetRelTime(const CCDToc& toc, uint8_t& track) const {
    if (!toc.TocValid()) {
        // Without a valid table of contents the absolute time is returned, with track 0.
        track = 0;
        return *this;
    }
    const int first = toc.FirstTrack();
    // Going backwards, the first track that starts at or before the position is the one it lies
    // in.
    for (int t = toc.LastTrack(); t >= first; --t) {
        const CCDTime* start = toc.TrackTime(static_cast<uint8_t>(t));
        if (!(*this < *start)) {
            track = static_cast<uint8_t>(t);
            return *this - *start;
        }
    }
    // Ahead of the first track the number is one below it, and the subtraction, falling below
    // zero, gives 0:00:00.
    track = static_cast<uint8_t>(first - 1);
    return *this - *toc.TrackTime(static_cast<uint8_t>(first));
}

void CCDTime::GetTime(const CCDToc& toc, uint8_t& track, char* text) const {
    _GetRelTime(toc, track).GetTime(text);
}

void CCDTime::GetTime(const CCDToc& toc, uint8_t& track, uint8_t& minutes, uint8_t& seconds,
                      uint8_t& frames) const {
    _GetRelTime(toc, track).GetTime(minutes, seconds, frames);
}

// One carry per field is enough while both operands are valid: 74 + 74 frames is 148, which leaves
// 73. A sum past MAX_MINUTES gives 0:00:00 rather than wrapping.
CCDTime CCDTime::operator+(const CCDTime& other) const {
    int frames = m_frames + other.m_frames;
    int carry = 0;
    if (frames > 74) {
        frames -= 75;
        carry = 1;
    }
    int seconds = m_seconds + other.m_seconds + carry;
    carry = 0;
    if (seconds > 59) {
        seconds -= 60;
        carry = 1;
    }
    const int minutes = m_minutes + other.m_minutes + carry;
    if (minutes > MAX_MINUTES) {
        return CCDTime(0, 0, 0);
    }
    return CCDTime(static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
                   static_cast<uint8_t>(frames));
}

CCDTime& CCDTime::operator+=(const CCDTime& other) {
    *this = *this + other;
    return *this;
}

// Borrows run upwards from the frames: 2:00:00 - 0:00:01 goes to frame 74, second 59, minute 1. A
// negative difference gives 0:00:00, so callers can't tell it from equal times.
CCDTime CCDTime::operator-(const CCDTime& other) const {
    int frames = m_frames - other.m_frames;
    int borrow = 0;
    if (frames < 0) {
        frames += 75;
        borrow = 1;
    }
    int seconds = m_seconds - other.m_seconds - borrow;
    borrow = 0;
    if (seconds < 0) {
        seconds += 60;
        borrow = 1;
    }
    const int minutes = m_minutes - other.m_minutes - borrow;
    if (minutes < 0) {
        return CCDTime(0, 0, 0);
    }
    return CCDTime(static_cast<uint8_t>(minutes), static_cast<uint8_t>(seconds),
                   static_cast<uint8_t>(frames));
}

// Comparing the largest unit first matches block order, because valid seconds and frames never
// reach a whole unit of the next field.
bool CCDTime::operator<(const CCDTime& other) const {
    if (m_minutes != other.m_minutes) {
        return m_minutes < other.m_minutes;
    }
    if (m_seconds != other.m_seconds) {
        return m_seconds < other.m_seconds;
    }
    return m_frames < other.m_frames;
}

bool CCDTime::operator==(const CCDTime& other) const {
    return m_minutes == other.m_minutes && m_seconds == other.m_seconds &&
           m_frames == other.m_frames;
}
