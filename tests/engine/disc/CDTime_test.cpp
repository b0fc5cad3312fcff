/*
 * Checks a minute:second:frame time that keeps its numbers together with a text form. The helpers
 * build times from fields or text and read them back as numbers or a block, so each representation
 * can be checked against the others. The setters are tested first for limits and for leaving the
 * old value on rejection, since the arithmetic, comparison and track tests build their operands
 * with them. The last two tests convert an absolute time to one relative to a track, using tables
 * of contents made by the fixture.
 */
#include "engine/disc/CDTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "engine/disc/CDToc.h"
#include "tests/engine/disc/TocFixture.h"

namespace {

// The casts to int make the failure message print numbers, since a uint8_t would be streamed as a
// character.
CCDTime Msf(uint8_t m, uint8_t s, uint8_t f) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(m, s, f), 0) << int(m) << ":" << int(s) << ":" << int(f);
    return t;
}

// Accepts the parser's short forms, so "249:59" means 249 minutes, 59 seconds and no frames.
CCDTime Text(const char* text) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(text), 0) << text;
    return t;
}

// Formats the numeric fields without padding, so "0:2:0" comes from the numbers and can't be
// mistaken for the stored text "00:02:00".
std::string Numbers(const CCDTime& t) {
    uint8_t m = 0, s = 0, f = 0;
    t.GetTime(m, s, f);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d:%d:%d", m, s, f);
    return buf;
}

// The block is (minutes * 60 + seconds) * 75 + frames - 150; two minutes give 9000 - 150 = 8850.
int32_t Block(const CCDTime& t) {
    int32_t b = 0;
    t.GetTime(b);
    return b;
}

// The text is empty until a time is set, although the numbers are already a valid zero, which is
// block -150.
TEST(CCDTime, DefaultIsZeroWithEmptyText) {
    CCDTime t;
    EXPECT_EQ(Numbers(t), "0:0:0");
    EXPECT_STREQ(t.Text(), "");
    EXPECT_EQ(Block(t), -150);
}

TEST(CCDTime, SetFromBlockAppliesTheOffsetAndRejectsOutOfRange) {
    struct Case {
        int32_t block;
        const char* text;  // null: rejected
    };
    // The limits are the two ends of the scale: -150 is 00:00:00, and 250 minutes are 1125000
    // frames, less 150 gives 1124850. One block beyond either end is rejected.
    const Case cases[] = {
        {0, "00:02:00"},      {74, "00:02:74"},       {4350, "01:00:00"}, {-150, "00:00:00"},
        {-1, "00:01:74"},     {1124850, "250:00:00"}, {1124851, nullptr}, {-151, nullptr},
        {INT32_MAX, nullptr}, {INT32_MIN, nullptr},
    };
    for (const Case& c : cases) {
        // Starting from a distinct valid time shows that a rejection changes neither the text nor
        // the numbers.
        CCDTime t = Msf(12, 34, 56);
        const uint16_t result = t.SetTime(c.block);
        if (c.text == nullptr) {
            EXPECT_EQ(result, 0xFFFF) << c.block;
            EXPECT_STREQ(t.Text(), "12:34:56") << c.block;
            EXPECT_EQ(Numbers(t), "12:34:56") << c.block;
        } else {
            EXPECT_EQ(result, 0) << c.block;
            EXPECT_STREQ(t.Text(), c.text) << c.block;
            EXPECT_EQ(Block(t), c.block) << c.block;
        }
    }
}

// Each field is limited separately, to 250, 59 and 74. That admits 250:59:74, which lies beyond
// the 250:00:00 that the block setter stops at.
TEST(CCDTime, SetFromFieldsChecksEachLimit) {
    struct Case {
        uint8_t m, s, f;
        bool accepted;
        const char* text;
    };
    const Case cases[] = {
        {59, 59, 74, true, "59:59:74"},  {250, 59, 74, true, "250:59:74"},
        {0, 0, 0, true, "00:00:00"},     {0, 60, 0, false, nullptr},
        {0, 0, 75, false, nullptr},      {251, 0, 0, false, nullptr},
        {255, 255, 255, false, nullptr},
    };
    for (const Case& c : cases) {
        CCDTime t = Msf(1, 2, 3);
        const uint16_t result = t.SetTime(c.m, c.s, c.f);
        EXPECT_EQ(result, c.accepted ? 0 : 0xFFFF)
            << int(c.m) << ":" << int(c.s) << ":" << int(c.f);
        EXPECT_STREQ(t.Text(), c.accepted ? c.text : "01:02:03");
    }
}

TEST(CCDTime, ParsesTextByItsRules) {
    struct Case {
        const char* text;
        const char* result;  // null: rejected
    };
    // Missing or empty fields count as zero and a fourth field is ignored. The cut to 8 characters
    // comes before parsing: "250:59:74" becomes "250:59:7", hence frame 7, so a nine-character
    // text does not survive a round trip. A sign, space or other non-digit within those 8
    // characters rejects the whole text.
    const Case cases[] = {
        {"5", "05:00:00"},
        {"1:2", "01:02:00"},
        {"", "00:00:00"},
        {"::", "00:00:00"},
        {"1::5", "01:00:05"},
        {"3:4:5:6", "03:04:05"},
        {"02:00:00", "02:00:00"},
        {"00:02:00", "00:02:00"},
        {"250:00:00", "250:00:00"},
        // Only the first 8 characters count.
        {"250:59:74", "250:59:07"},
        {"00000003", "03:00:00"},
        {"0000000300", "03:00:00"},
        {"12:34:56xyz", "12:34:56"},
        {"12:3a", nullptr},
        {"300", nullptr},
        {"251", nullptr},
        {"0:60", nullptr},
        {"0:0:75", nullptr},
        {"-1", nullptr},
        {" 1", nullptr},
        {"1 ", nullptr},
        {"1.2", nullptr},
    };
    for (const Case& c : cases) {
        CCDTime t = Msf(9, 8, 7);
        const uint16_t result = t.SetTime(c.text);
        EXPECT_EQ(result, c.result ? 0 : 0xFFFF) << '"' << c.text << '"';
        EXPECT_STREQ(t.Text(), c.result ? c.result : "09:08:07") << '"' << c.text << '"';
    }
    CCDTime t = Msf(9, 8, 7);
    // A null pointer is rejected, unlike an empty string, which sets zero.
    EXPECT_EQ(t.SetTime(static_cast<const char*>(nullptr)), 0xFFFF);
    EXPECT_EQ(Block(Text("00:02:00")), 0);
    EXPECT_EQ(Block(Text("02:00:00")), 8850);
}

// A caller's buffer needs 10 bytes, because times from 100 minutes up have nine characters plus
// the NUL.
TEST(CCDTime, TextCopyWritesOnlyTheTextAndItsNul) {
    struct Case {
        CCDTime time;
        const char* text;
    };
    const Case cases[] = {
        {CCDTime(), ""}, {Msf(0, 2, 0), "00:02:00"}, {Msf(250, 0, 0), "250:00:00"}};
    for (const Case& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        c.time.GetTime(buf);
        EXPECT_STREQ(buf, c.text);
        const size_t used = std::strlen(c.text) + 1;
        for (size_t i = used; i < sizeof buf; ++i) {
            EXPECT_EQ(buf[i], 'x') << c.text << " wrote byte " << i;
        }
    }
}

TEST(CCDTime, AddsAndSubtractsWithCarriesAndClamps) {
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* result;
    };
    // Frames carry at 75 and seconds at 60: 74 + 74 frames are 148, so 00:01:73. A sum beyond the
    // range becomes zero, not the maximum; 200 + 200 minutes must not wrap to 144 in eight bits. A
    // negative difference is also zero. In the last case frames and seconds both borrow: 20 - 30
    // gives 65, then 9 - 20 gives 49.
    const Case cases[] = {
        {"00:59:74", '+', "00:00:01", "01:00:00"},  {"00:00:74", '+', "00:00:74", "00:01:73"},
        {"00:59:00", '+', "00:59:00", "01:58:00"},  {"249:59", '+', "00:01", "250:00:00"},
        {"250:00:00", '+', "01:00:00", "00:00:00"}, {"200:00:00", '+', "200:00:00", "00:00:00"},
        {"250:59", '+', "250:59", "00:00:00"},      {"00:00:00", '-', "00:00:01", "00:00:00"},
        {"01:00:00", '-', "00:00:01", "00:59:74"},  {"01:00:00", '-', "01:00:01", "00:00:00"},
        {"10:20:30", '-', "10:20:30", "00:00:00"},  {"250:00:00", '-', "00:02:00", "249:58:00"},
        {"05:10:20", '-', "00:20:30", "04:49:65"},
    };
    for (const Case& c : cases) {
        const CCDTime a = Text(c.a), b = Text(c.b);
        const CCDTime r = c.op == '+' ? a + b : a - b;
        EXPECT_STREQ(r.Text(), c.result) << c.a << ' ' << c.op << ' ' << c.b;
        // Text and numbers are checked separately because equality ignores the text.
        EXPECT_EQ(r, Text(c.result)) << c.a << ' ' << c.op << ' ' << c.b;
        if (c.op == '+') {
            CCDTime acc = a;
            // Checks the value returned by += here and the changed operand on the next line.
            EXPECT_STREQ((acc += b).Text(), c.result) << c.a << " += " << c.b;
            EXPECT_EQ(acc, r);
        }
    }
}

TEST(CCDTime, ComparesMinutesThenSecondsThenFrames) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // sign of a - b
    };
    const Case cases[] = {
        {"01:00:00", "00:59:74", 1},  {"00:01:00", "00:00:74", 1}, {"00:00:02", "00:00:01", 1},
        {"02:00:00", "10:00:00", -1}, {"12:34:56", "12:34:56", 0},
    };
    for (const Case& c : cases) {
        const CCDTime a = Text(c.a), b = Text(c.b);
        EXPECT_EQ(a < b, c.order < 0) << c.a << " < " << c.b;
        EXPECT_EQ(a > b, c.order > 0) << c.a << " > " << c.b;
        EXPECT_EQ(a == b, c.order == 0) << c.a << " == " << c.b;
        // Swapping the operands must mirror the result, so equal times are less in neither
        // direction.
        EXPECT_EQ(b<a, c.order> 0) << c.b << " < " << c.a;
        EXPECT_EQ(a <= b, c.order <= 0) << c.a << " <= " << c.b;
        EXPECT_EQ(a >= b, c.order >= 0) << c.a << " >= " << c.b;
    }
    // Equality looks at the numbers, not at the text.
    EXPECT_EQ(CCDTime(), Msf(0, 0, 0));
}

TEST(CCDTime, CopyTakesNumbersAndText) {
    const CCDTime original = Msf(3, 4, 5);
    CCDTime copy;
    copy = original;
    // Comparing with == would miss a copy that left the text behind, so the text is checked
    // directly.
    EXPECT_STREQ(copy.Text(), "03:04:05");
    EXPECT_EQ(Numbers(copy), "3:4:5");
    CCDTime constructed(original);
    EXPECT_STREQ(constructed.Text(), "03:04:05");
}

TEST(CCDTime, RelativeTimeWithinTheContainingTrack) {
    // Tracks 1 to 3 start at blocks 0, 1000 and 5000; the lead-out is at 9000.
    const CDToc raw = disc_test::MakeToc(1, {{0}, {1000}, {5000}}, 9000);
    const CCDToc toc(&raw, nullptr);
    struct Case {
        int32_t block;
        uint8_t track;
        const char* relative;
    };
    // The relative time is the distance from the track's start: 4999 - 1000 = 3999 frames, or 53
    // seconds and 24 frames. The lead-out and blocks after it still count from the last track.
    // Blocks before the first track give track 0 and a time of zero, not a negative distance.
    const Case cases[] = {
        {0, 1, "00:00:00"},    {999, 1, "00:13:24"},  {1000, 2, "00:00:00"}, {1001, 2, "00:00:01"},
        {4999, 2, "00:53:24"}, {5000, 3, "00:00:00"}, {9000, 3, "00:53:25"}, {20000, 3, "03:20:00"},
        {-1, 0, "00:00:00"},   {-150, 0, "00:00:00"},
    };
    for (const Case& c : cases) {
        CCDTime t;
        ASSERT_EQ(t.SetTime(c.block), 0);
        // 0xEE is no track in the table, so the check also proves that the output was written.
        uint8_t track = 0xEE;
        char text[16] = {};
        t.GetTime(toc, track, text);
        EXPECT_EQ(track, c.track) << c.block;
        EXPECT_STREQ(text, c.relative) << c.block;

        uint8_t track2 = 0xEE, m = 0xEE, s = 0xEE, f = 0xEE;
        // The numeric overload must agree with the text one for the same block.
        t.GetTime(toc, track2, m, s, f);
        EXPECT_EQ(track2, c.track) << c.block;
        EXPECT_EQ(Msf(m, s, f), Text(c.relative)) << c.block;
    }
}

TEST(CCDTime, RelativeTimeOnTablesWithoutTrackOne) {
    // A table that begins at track 3, whose start is not at block 0.
    const CDToc raw = disc_test::MakeToc(3, {{300}, {600}}, 900);
    const CCDToc toc(&raw, nullptr);
    CCDTime t;
    ASSERT_EQ(t.SetTime(299), 0);
    uint8_t track = 0;
    char text[16] = {};
    t.GetTime(toc, track, text);
    // A time before the first track reports the number just below it, here 3 - 1 = 2, which is
    // also why a table starting at track 1 gives 0.
    EXPECT_EQ(track, 2);
    EXPECT_STREQ(text, "00:00:00");

    // With no table the time stays absolute and no track is named.
    const CCDToc invalid;
    // Block 1000 stays "00:15:25", its absolute time, because there is no track start to subtract.
    ASSERT_EQ(t.SetTime(1000), 0);
    track = 0xEE;
    t.GetTime(invalid, track, text);
    EXPECT_EQ(track, 0);
    EXPECT_STREQ(text, t.Text());
}

}  // namespace
