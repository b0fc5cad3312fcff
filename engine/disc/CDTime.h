// A position or a length on an audio CD in minutes, seconds and frames (75 frames a second, one
// frame = one 2352-byte block), kept together with its text form "MM:SS:FF" so that it can be
// shown without formatting it again.
//
// A value is an absolute MSF address: logical block b is the time b + 150 frames, so block 0 shows
// as 00:02:00. Arithmetic and comparison work on the MSF numbers directly; a position minus a
// position is a length, a position plus a length is a position.
#pragma once

#include <cstddef>
#include <cstdint>

class CCDToc;

class CCDTime {
  public:
    static constexpr uint8_t MAX_MINUTES = 250;
    static constexpr uint32_t FRAMES_PER_SECOND = 75;
    static constexpr uint32_t FRAMES_PER_MINUTE = 60 * FRAMES_PER_SECOND;
    // Frames between MSF 00:00:00 and logical block 0.
    static constexpr int32_t BLOCK_OFFSET = 150;
    // Largest block number that still has a time (250:00:00).
    static constexpr int32_t MAX_BLOCK =
        static_cast<int32_t>(MAX_MINUTES * FRAMES_PER_MINUTE) - BLOCK_OFFSET;
    // Bytes of the text form with its NUL: "MM:SS:FF" below 100 minutes (9), "MMM:SS:FF" above
    // (10).
    static constexpr size_t TEXT_SIZE = 10;
    // Result of a rejected SetTime.
    static constexpr uint16_t REJECTED = 0xFFFF;

    // 00:00:00 with an empty text form.
    CCDTime() = default;

    // Setting: 0 on success, REJECTED otherwise; a rejected call leaves the value unchanged.
    // From a logical block number, -150 (00:00:00) to MAX_BLOCK.
    uint16_t SetTime(int32_t block);
    // From minutes (at most 250), seconds (at most 59) and frames (at most 74).
    uint16_t SetTime(uint8_t minutes, uint8_t seconds, uint8_t frames);
    // From text "M[M]:S[S]:F[F]": digits and ':' only, the first 8 characters count, missing or
    // empty fields are 0 ("5" is 05:00:00, "1:2" is 01:02:00).
    uint16_t SetTime(const char* text);

    // The logical block number; negative for times below 00:02:00.
    void GetTime(int32_t& block) const;
    void GetTime(uint8_t& minutes, uint8_t& seconds, uint8_t& frames) const;
    // Copies the text form with its NUL (9 bytes below 100 minutes, at most TEXT_SIZE).
    void GetTime(char* text) const;
    // The time relative to the start of the track that contains it, and that track's number.
    // Before the first track the track is first - 1 and the relative time 00:00:00; with an invalid
    // table the track is 0 and the relative time is the time itself.
    void GetTime(const CCDToc& toc, uint8_t& track, char* text) const;
    void GetTime(const CCDToc& toc, uint8_t& track, uint8_t& minutes, uint8_t& seconds,
                 uint8_t& frames) const;

    // The text form; empty after default construction.
    const char* Text() const { return m_text; }

    // Sum with carries; beyond 250 minutes the result is 00:00:00.
    CCDTime operator+(const CCDTime& other) const;
    CCDTime& operator+=(const CCDTime& other);
    // Difference with borrows; below 00:00:00 the result is 00:00:00.
    CCDTime operator-(const CCDTime& other) const;

    bool operator<(const CCDTime& other) const;
    bool operator>(const CCDTime& other) const { return other < *this; }
    bool operator<=(const CCDTime& other) const { return !(other < *this); }
    bool operator>=(const CCDTime& other) const { return !(*this < other); }
    // Compares the numbers only, not the text.
    bool operator==(const CCDTime& other) const;

  private:
    // Stores the numbers unchecked and builds the text.
    CCDTime(uint8_t minutes, uint8_t seconds, uint8_t frames);
    void _Store(uint8_t minutes, uint8_t seconds, uint8_t frames);
    CCDTime _GetRelTime(const CCDToc& toc, uint8_t& track) const;

    char m_text[TEXT_SIZE] = {};
    uint8_t m_minutes = 0;
    uint8_t m_seconds = 0;
    uint8_t m_frames = 0;
};
