// An indexed list of ranges of a disc, each a (start, stop) pair of CCDTime values owned by the
// list. Indexes are 16-bit, from 0; INVALID_INDEX is the failure result of every operation that
// returns an index, so the list holds at most 0xFFFF entries. An entry may be empty (null times).
// Copies are deep: a copy owns its own times.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/disc/CDTime.h"

class CCDTimeList {
  public:
    static constexpr uint16_t INVALID_INDEX = 0xFFFF;

    CCDTimeList() = default;
    CCDTimeList(const CCDTimeList& other);
    CCDTimeList& operator=(const CCDTimeList& other);
    CCDTimeList(CCDTimeList&&) noexcept = default;
    CCDTimeList& operator=(CCDTimeList&&) noexcept = default;
    ~CCDTimeList() = default;

    // Every operation stores copies of the times passed (null stays null); the caller keeps what
    // it passed in. Each returns the entry's index, or INVALID_INDEX when the list cannot grow.

    // Appends a range.
    uint16_t AddToList(const CCDTime* start, const CCDTime* stop);
    // Below the count, entries from i on move up by one; at or above it, the list grows to i + 1
    // entries (those in between empty). The range is then stored at i.
    uint16_t InsertAt(uint16_t i, const CCDTime* start, const CCDTime* stop);
    // Replaces entry i, growing the list to i + 1 entries first if needed.
    uint16_t SetAt(uint16_t i, const CCDTime* start, const CCDTime* stop);
    // The stored times of entry i (not copies: they stay owned by the list and valid until that
    // entry changes); INVALID_INDEX for i at or beyond the count.
    uint16_t GetAt(uint16_t i, CCDTime*& start, CCDTime*& stop);
    uint16_t GetAt(uint16_t i, const CCDTime*& start, const CCDTime*& stop) const;
    // Frees entry i and moves the later entries down by one; INVALID_INDEX for i at or beyond the
    // count.
    uint16_t DeleteAt(uint16_t i);
    uint16_t GetListSize() const { return static_cast<uint16_t>(m_entries.size()); }

  private:
    struct Entry {
        std::unique_ptr<CCDTime> start;
        std::unique_ptr<CCDTime> stop;
    };

    // Copies of the caller's pair; false if they cannot be allocated.
    static bool _CopyPair(const CCDTime* start, const CCDTime* stop, Entry& out);
    // Changes the count, keeping the entries both sizes allow and adding empty ones; false (and
    // the list unchanged) if it cannot grow.
    bool _SetSize(size_t count);

    std::vector<Entry> m_entries;
};
