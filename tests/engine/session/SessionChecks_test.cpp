// What a front end checks before an operation: typed disc times, ranges against the disc, the
// drive used when none was chosen.
#include "engine/session/SessionChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Minutes may have up to three digits and reach 250, seconds and blocks up to two digits and reach
// 59 and 74. Width counts apart from value: "007:05:09" is taken, while "00:003:00" is refused
// although 3 seconds would be in range. Signs, spaces and a fourth field are refused too.
TEST(DiscTimeInput, TakesExactlyThreeFieldsOfDigits) {
    struct Case {
        const char* text;
        const char* parsed;  // the time's text, or null when refused
    };
    const Case cases[] = {
        {"00:02:00", "00:02:00"}, {"1:2:3", "01:02:03"},     {"250:00:00", "250:00:00"},
        {"0:59:74", "00:59:74"},  {"007:05:09", "07:05:09"}, {"00:03:00:50", nullptr},
        {"00:03:", nullptr},      {":03", nullptr},          {"00::03", nullptr},
        {"3", nullptr},           {"3:00", nullptr},         {"", nullptr},
        {"00:60:00", nullptr},    {"00:00:75", nullptr},     {"251:00:00", nullptr},
        {"1000:00:00", nullptr},  {"00:003:00", nullptr},    {" 00:03:00", nullptr},
        {"00:03:00 ", nullptr},   {"+1:02:03", nullptr},     {"00:0a:00", nullptr},
        {"-1:00:00", nullptr},
    };
    for (const Case& c : cases) {
        CCDTime t;
        // The starting time differs from every parsed result in the table, so a text that is
        // wrongly refused or a refusal that writes to the time shows up.
        ASSERT_EQ(t.SetTime(0, 5, 5), 0);
        const bool ok = ZylParseDiscTime(c.text, t);
        EXPECT_EQ(ok, c.parsed != nullptr) << "'" << c.text << "'";
        // A refused text leaves the time as it was.
        EXPECT_STREQ(t.Text(), c.parsed ? c.parsed : "00:05:05") << "'" << c.text << "'";
    }
}

// A disc of four tracks: audio, audio, data, audio; lead-out at block 4000.
CCDToc MixedDisc() {
    CDToc raw{};
    raw.firstTrack = 1;
    raw.lastTrack = 4;
    const uint32_t starts[] = {0, 1000, 2000, 3000, 4000};
    for (int i = 0; i < 5; ++i) {
        // The low four bits are the track's control field, where 4 marks data. Only index 2, track
        // 3, gets it.
        raw.entries[i].adrControl = (i == 2) ? 0x14 : 0x10;
        // The fifth entry is the lead-out, which has the track number 0xAA in a disc's table of
        // contents.
        raw.entries[i].track = i < 4 ? static_cast<uint8_t>(i + 1) : 0xAA;
        raw.entries[i].address = starts[i];
    }
    // The length counts what follows its own two bytes: first and last track number, then five
    // entries of 8 bytes, 42 in all. It is stored high byte first, as 0x00 0x2A.
    const uint16_t length = 2 + 5 * 8;
    raw.dataLength[0] = static_cast<uint8_t>(length >> 8);
    raw.dataLength[1] = static_cast<uint8_t>(length);
    return CCDToc(&raw, nullptr);
}

TEST(RangeCheck, NamesTheFirstFaultOfARange) {
    const CCDToc toc = MixedDisc();
    ASSERT_TRUE(toc.TocValid());
    struct Case {
        int32_t start, end;  // blocks
        RangeFault fault;
        const char* reason;
    };
    // The end block is not part of the range, so 1999 to 2000 stays clear of track 3 (blocks 2000
    // to 2999) and 3000 to 4000 may end on the lead-out. The texts show disc time, 150 blocks
    // ahead at 75 a second: block 500 is 650, or 8 seconds and 50 blocks, and block -1 is 149, or
    // 00:01:74.
    const Case cases[] = {
        {0, 1000, RangeFault::None, ""},
        {10, 1999, RangeFault::None, ""},
        {3000, 4000, RangeFault::None, ""},
        {500, 499, RangeFault::Reversed, "the range 00:08:50 to 00:08:49 ends before it starts"},
        {500, 500, RangeFault::Empty, "the range 00:08:50 to 00:08:50 is empty"},
        {-1, 500, RangeFault::BeforeFirstTrack,
         "the range 00:01:74 to 00:08:50 starts before the first track (00:02:00)"},
        {3000, 4001, RangeFault::PastLeadOut,
         "the range 00:42:00 to 00:55:26 runs past the end of the disc (lead-out 00:55:25)"},
        // The data track counts from its first block to the next track's start.
        {1999, 2001, RangeFault::CoversDataTrack, "range covers data track 3"},
        {1999, 2000, RangeFault::None, ""},
        {2999, 3500, RangeFault::CoversDataTrack, "range covers data track 3"},
        {0, 4000, RangeFault::CoversDataTrack, "range covers data track 3"},
    };
    for (const Case& c : cases) {
        CCDTime start, end;
        ASSERT_EQ(start.SetTime(c.start), 0);
        ASSERT_EQ(end.SetTime(c.end), 0);
        const RangeCheck check = ZylCheckRange(toc, start, end);
        EXPECT_EQ(check.fault, c.fault) << c.start << "-" << c.end;
        EXPECT_EQ(check.reason, c.reason) << c.start << "-" << c.end;
        EXPECT_EQ(static_cast<bool>(check), c.fault != RangeFault::None);
        // The track is given for the data track fault alone and is 0 otherwise.
        EXPECT_EQ(check.track, c.fault == RangeFault::CoversDataTrack ? 3 : 0);
    }
}

// The result is an index into the list, or -1 when no drive qualifies. Position decides, not the
// model number: of 0xFF, 3, 1 the 3 is taken. The last row passes over 0, 5 and 0xFF before it
// takes the 2.
TEST(DriveChoice, TakesTheFirstDriveOfAKnownModel) {
    auto drives = [](std::vector<uint8_t> types) {
        std::vector<CDriveInf> list(types.size());
        for (size_t i = 0; i < types.size(); ++i) {
            // Only the model type is filled in, so the choice has to work from that field alone.
            list[i].modelType = types[i];
        }
        return list;
    };
    EXPECT_EQ(ZylChooseDrive(drives({})), -1);
    EXPECT_EQ(ZylChooseDrive(drives({0xFF, 0xFF})), -1);
    EXPECT_EQ(ZylChooseDrive(drives({0xFF, 3, 1})), 1);
    EXPECT_EQ(ZylChooseDrive(drives({4})), 0);
    EXPECT_EQ(ZylChooseDrive(drives({0, 5, 0xFF, 2})), 3);
}

}  // namespace
