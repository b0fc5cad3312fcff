/*
 * Checks a list of start/stop time pairs by changing it by index and comparing the outcome as
 * text. Most tests begin with ListOf, whose ranges are known from their position, and apply one or
 * more changes. Show then reads the list back through GetListSize and GetAt, so a wrong count,
 * order or null shows up as a different string. The remaining checks look at what text can't show:
 * the addresses of stored times, untouched output pointers and the limit of 0xFFFF entries.
 */
#include "engine/disc/CDTimeList.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Block 0 is two seconds into the time scale, so it reads "00:02:00" and negative blocks down to
// -150 are valid. A rejected block fails the test but still returns a default time.
CCDTime Block(int32_t block) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(block), 0) << block;
    return t;
}

// The list as "start-stop" texts, "-" for an empty entry: "00:02:00-00:02:01,-".
std::string Show(const CCDTimeList& list) {
    std::string out;
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        EXPECT_EQ(list.GetAt(i, start, stop), i);
        // Testing the text instead of the index works because an entry adds at least "-", so the
        // text is empty only before the first one.
        if (!out.empty()) {
            out += ',';
        }
        if (start == nullptr && stop == nullptr) {
            out += '-';
        } else {
            // A half-empty entry prints "null" on its missing side, which keeps it distinct from
            // the "-" of an entry with neither time.
            out +=
                std::string(start ? start->Text() : "null") + "-" + (stop ? stop->Text() : "null");
        }
    }
    return out;
}

// A list of ranges (block 75k, block 75k + 1) for k < count.
CCDTimeList ListOf(int count) {
    CCDTimeList list;
    for (int k = 0; k < count; ++k) {
        // A second has 75 blocks, so k = 2 starts at block 150, which is "00:04:00", the start of
        // R2.
        const CCDTime start = Block(75 * k), stop = Block(75 * k + 1);
        EXPECT_EQ(list.AddToList(&start, &stop), k);
    }
    return list;
}

const char* const R0 = "00:02:00-00:02:01";
const char* const R1 = "00:03:00-00:03:01";
const char* const R2 = "00:04:00-00:04:01";

// A change returns the index it acted on, or 0xFFFF when it fails, and a failed change must leave
// the list as it was. The index column is ignored for ADD.
TEST(CCDTimeList, ChangesPlaceEntriesWhereTheIndexSays) {
    const CCDTime a = Block(-150), b = Block(-149);  // "00:00:00-00:00:01"
    const std::string X = "00:00:00-00:00:01";
    enum Op { ADD, INSERT, SET, DEL };
    struct Case {
        const char* name;
        int initial;
        Op op;
        uint16_t index;
        uint16_t result;
        std::string after;
    };
    // Inserting or setting past the end fills the gap with empty entries: an insert at 3 into one
    // entry creates empty entries 1 and 2. Deleting never grows the list, so an index equal to the
    // count fails. Index 0xFFFF is refused because it is the failure value.
    const Case cases[] = {
        {"add to empty", 0, ADD, 0, 0, X},
        {"add appends", 2, ADD, 0, 2, std::string(R0) + "," + R1 + "," + X},
        {"insert at 0", 3, INSERT, 0, 0, X + "," + R0 + "," + R1 + "," + R2},
        {"insert in the middle", 3, INSERT, 1, 1, std::string(R0) + "," + X + "," + R1 + "," + R2},
        {"insert at the count", 2, INSERT, 2, 2, std::string(R0) + "," + R1 + "," + X},
        {"insert beyond", 1, INSERT, 3, 3, std::string(R0) + ",-,-," + X},
        {"set replaces", 3, SET, 1, 1, std::string(R0) + "," + X + "," + R2},
        {"set beyond grows", 2, SET, 5, 5, std::string(R0) + "," + R1 + ",-,-,-," + X},
        {"delete first", 3, DEL, 0, 0, std::string(R1) + "," + R2},
        {"delete last", 3, DEL, 2, 2, std::string(R0) + "," + R1},
        {"delete only", 1, DEL, 0, 0, ""},
        {"delete at the count", 2, DEL, 2, 0xFFFF, std::string(R0) + "," + R1},
        {"delete on empty", 0, DEL, 0, 0xFFFF, ""},
        {"insert at 0xFFFF", 1, INSERT, 0xFFFF, 0xFFFF, R0},
        {"set at 0xFFFF", 1, SET, 0xFFFF, 0xFFFF, R0},
    };
    for (const Case& c : cases) {
        CCDTimeList list = ListOf(c.initial);
        uint16_t result = 0;
        switch (c.op) {
            case ADD:
                result = list.AddToList(&a, &b);
                break;
            case INSERT:
                result = list.InsertAt(c.index, &a, &b);
                break;
            case SET:
                result = list.SetAt(c.index, &a, &b);
                break;
            case DEL:
                result = list.DeleteAt(c.index);
                break;
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(Show(list), c.after) << c.name;
    }
}

TEST(CCDTimeList, GetAtBeyondTheCountFailsAndLeavesThePointers) {
    CCDTimeList list = ListOf(2);
    CCDTime marker;
    // The first index equals the count, the smallest one that must fail. Both pointers start at
    // marker, so a write of null or of an entry would be noticed.
    for (uint16_t i : {uint16_t{2}, uint16_t{3}, uint16_t{0xFFFF}}) {
        CCDTime* start = &marker;
        CCDTime* stop = &marker;
        EXPECT_EQ(list.GetAt(i, start, stop), 0xFFFF) << i;
        EXPECT_EQ(start, &marker);
        EXPECT_EQ(stop, &marker);
    }
    EXPECT_EQ(CCDTimeList().GetListSize(), 0);
}

TEST(CCDTimeList, StoresItsOwnCopiesWithStableAddresses) {
    CCDTime start = Block(0), stop = Block(100);
    CCDTimeList list;
    ASSERT_EQ(list.AddToList(&start, &stop), 0);
    // This half-empty entry is pushed back by the insertions below and is read again at the end as
    // the last entry.
    ASSERT_EQ(list.AddToList(nullptr, &stop), 1);
    start.SetTime(5000);  // the caller's value is not the stored one

    CCDTime* s0 = nullptr;
    CCDTime* e0 = nullptr;
    ASSERT_EQ(list.GetAt(0, s0, e0), 0);
    EXPECT_NE(s0, &start);
    EXPECT_STREQ(s0->Text(), "00:02:00");

    // The stored times stay where they are while other entries come and go.
    for (int k = 0; k < 200; ++k) {
        // Inserting at 1 leaves entry 0 in place while the list grows to 202 entries. Times held
        // directly in a growing array would move, and the pointers taken above would dangle.
        list.InsertAt(1, &stop, &stop);
    }
    list.DeleteAt(5);
    CCDTime* s0again = nullptr;
    CCDTime* e0again = nullptr;
    ASSERT_EQ(list.GetAt(0, s0again, e0again), 0);
    EXPECT_EQ(s0again, s0);
    EXPECT_EQ(e0again, e0);
    EXPECT_STREQ(s0->Text(), "00:02:00");
    EXPECT_STREQ(e0->Text(), "00:03:25");

    // A half-empty entry keeps its null.
    CCDTime* s = &start;
    CCDTime* e = nullptr;
    // s starts non-null and e starts null, so both expectations below hold only if GetAt writes
    // both pointers, including the null.
    ASSERT_EQ(list.GetAt(list.GetListSize() - 1, s, e), list.GetListSize() - 1);
    EXPECT_EQ(s, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*e, stop);
}

TEST(CCDTimeList, HoldsAtMost0xFFFFEntries) {
    const CCDTime t = Block(0);
    CCDTimeList list;
    // One call on an empty list creates 0xFFFF entries, of which only the last has times. The list
    // is then full.
    ASSERT_EQ(list.SetAt(0xFFFE, &t, &t), 0xFFFE);
    EXPECT_EQ(list.GetListSize(), 0xFFFF);
    EXPECT_EQ(list.AddToList(&t, &t), 0xFFFF);
    EXPECT_EQ(list.InsertAt(0, &t, &t), 0xFFFF);
    EXPECT_EQ(list.GetListSize(), 0xFFFF);
    const CCDTime* start = nullptr;
    const CCDTime* stop = nullptr;
    EXPECT_EQ(list.GetAt(0, start, stop), 0);
    // Entry 0 is still empty, so the refused insertion neither shifted nor wrote anything.
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(list.DeleteAt(0xFFFE), 0xFFFE);
    EXPECT_EQ(list.AddToList(&t, &t), 0xFFFE);
}

TEST(CCDTimeList, CopiesDoNotShareEntries) {
    CCDTimeList original = ListOf(3);
    // Grows the list from three to five entries, so the copies also have to carry over empty ones.
    original.SetAt(4, nullptr, nullptr);
    const CCDTimeList copy(original);
    CCDTimeList assigned;
    assigned = original;
    const std::string shown = Show(original);

    const CCDTime* originalStart = nullptr;
    const CCDTime* copyStart = nullptr;
    const CCDTime* unused = nullptr;
    original.GetAt(0, originalStart, unused);
    copy.GetAt(0, copyStart, unused);
    EXPECT_NE(originalStart, copyStart);

    const CCDTime t = Block(1);
    original.SetAt(0, &t, &t);
    original.DeleteAt(1);
    EXPECT_EQ(Show(copy), shown);
    EXPECT_EQ(Show(assigned), shown);
    const CCDTimeList& self = assigned;
    // An assignment that released its own entries before copying from the source would lose them
    // here.
    assigned = self;  // self-assignment keeps the entries
    EXPECT_EQ(Show(assigned), shown);
}

}  // namespace
