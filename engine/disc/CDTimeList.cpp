/*
 * Holds the ranges in a vector of owned pairs. A change first copies the caller's times and then
 * resizes the vector, so when either step fails the entries are still as they were and the caller
 * gets INVALID_INDEX. AddToList is an insertion at the current count, and GetAt hands out the
 * stored objects themselves.
 */
#include "engine/disc/CDTimeList.h"

#include <new>

namespace {

// The largest count that leaves every index distinct from the failure value.
constexpr size_t MAX_ENTRIES = CCDTimeList::INVALID_INDEX;

// A null source is a valid empty time and leaves ok alone. ok is only ever turned false, so one
// flag can cover both halves of a pair.
std::unique_ptr<CCDTime> Copy(const CCDTime* time, bool& ok) {
    if (time == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CCDTime> copy(new (std::nothrow) CCDTime(*time));
    ok = ok && copy != nullptr;
    return copy;
}

}  // namespace

CCDTimeList::CCDTimeList(const CCDTimeList& other) {
    *this = other;
}

CCDTimeList& CCDTimeList::operator=(const CCDTimeList& other) {
    if (this == &other) {
        return *this;
    }
    // The copies are built aside and moved in at the end: make_unique throws when memory runs out,
    // and this list then keeps its old entries.
    std::vector<Entry> entries(other.m_entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& from = other.m_entries[i];
        if (from.start) {
            entries[i].start = std::make_unique<CCDTime>(*from.start);
        }
        if (from.stop) {
            entries[i].stop = std::make_unique<CCDTime>(*from.stop);
        }
    }
    m_entries = std::move(entries);
    return *this;
}

bool CCDTimeList::_CopyPair(const CCDTime* start, const CCDTime* stop, Entry& out) {
    bool ok = true;
    out.start = Copy(start, ok);
    out.stop = Copy(stop, ok);
    return ok;
}

bool CCDTimeList::_SetSize(size_t count) {
    if (count > MAX_ENTRIES) {
        return false;
    }
    // The engine reports failures as values; an allocation failure here becomes a refused change.
    try {
        m_entries.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint16_t CCDTimeList::AddToList(const CCDTime* start, const CCDTime* stop) {
    return InsertAt(GetListSize(), start, stop);
}

uint16_t CCDTimeList::InsertAt(uint16_t i, const CCDTime* start, const CCDTime* stop) {
    Entry entry;
    if (i == INVALID_INDEX || !_CopyPair(start, stop, entry)) {
        return INVALID_INDEX;
    }
    const size_t count = m_entries.size();
    // With 3 entries, i = 1 gives 4 and i = 5 gives 6, with 3 and 4 left empty. A full list asks
    // for 65536, which _SetSize refuses.
    if (!_SetSize(i < count ? count + 1 : i + 1u)) {
        return INVALID_INDEX;
    }
    if (i < count) {
        // The new last entry is empty; shift the tail up into it.
        for (size_t k = count; k > i; --k) {
            // Runs from the end down so that no entry is overwritten before it has moved: with 3
            // entries and i = 1, 2 goes to 3, then 1 to 2.
            m_entries[k] = std::move(m_entries[k - 1]);
        }
    }
    m_entries[i] = std::move(entry);
    return i;
}

uint16_t CCDTimeList::SetAt(uint16_t i, const CCDTime* start, const CCDTime* stop) {
    Entry entry;
    if (i == INVALID_INDEX || !_CopyPair(start, stop, entry)) {
        return INVALID_INDEX;
    }
    if (i >= m_entries.size() && !_SetSize(i + 1u)) {
        return INVALID_INDEX;
    }
    m_entries[i] = std::move(entry);
    return i;
}

uint16_t CCDTimeList::GetAt(uint16_t i, CCDTime*& start, CCDTime*& stop) {
    if (i >= m_entries.size()) {
        return INVALID_INDEX;
    }
    start = m_entries[i].start.get();
    stop = m_entries[i].stop.get();
    return i;
}

uint16_t CCDTimeList::GetAt(uint16_t i, const CCDTime*& start, const CCDTime*& stop) const {
    if (i >= m_entries.size()) {
        return INVALID_INDEX;
    }
    start = m_entries[i].start.get();
    stop = m_entries[i].stop.get();
    return i;
}

uint16_t CCDTimeList::DeleteAt(uint16_t i) {
    if (i >= m_entries.size()) {
        return INVALID_INDEX;
    }
    m_entries.erase(m_entries.begin() + i);
    return i;
}
