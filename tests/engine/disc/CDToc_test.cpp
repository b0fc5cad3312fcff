/*
 * Checks how CCDToc turns a raw CDToc into track counts, track times, track ends and range
 * positions. Each test builds its tables with MakeToc, passes them in through the constructor or
 * FillTOC, and compares the answers with the raw entries or with numbers worked out by hand.
 * BlockTime supplies the expected times, and Counts packs five counters into one string so that a
 * single comparison covers them. Nothing is shared between tests. Several tests fill the same
 * object twice, because a fill has to replace everything the previous table left behind.
 */
#include "engine/disc/CDToc.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/disc/TocFixture.h"

namespace {

using disc_test::MakeToc;
using disc_test::Track;

// Uses EXPECT because an ASSERT cannot appear in a function that returns a value. If SetTime
// refuses the block, the test is marked failed but carries on with whatever t holds.
CCDTime BlockTime(int32_t block) {
    CCDTime t;
    EXPECT_EQ(t.SetTime(block), 0) << block;
    return t;
}

// Track i starts at i * spacing, so the first one starts at block 0. Tests that need data tracks
// set the flag afterwards by index, which is one less than the track number when the table starts
// at track 1.
std::vector<Track> AudioTracks(int count, uint32_t spacing) {
    std::vector<Track> tracks;
    for (int i = 0; i < count; ++i) {
        tracks.push_back({static_cast<uint32_t>(i) * spacing});
    }
    return tracks;
}

// Counts as "tracks audio data firstAudio firstData".
std::string Counts(const CCDToc& toc) {
    return std::to_string(toc.NumTracks()) + " " + std::to_string(toc.NumAudioTracks()) + " " +
           std::to_string(toc.NumDataTracks()) + " " + std::to_string(toc.FirstAudioTrack()) + " " +
           std::to_string(toc.FirstDataTrack());
}

TEST(CCDToc, FillCountsTracksByKind) {
    std::vector<Track> dataFirst = AudioTracks(10, 1000);
    dataFirst[0].data = true;
    std::vector<Track> enhanced = AudioTracks(4, 1000);
    enhanced[3].data = true;
    std::vector<Track> mixedData = AudioTracks(5, 1000);
    mixedData[1].data = mixedData[3].data = true;

    // In counts, a 0 in either of the last two places means there is no track of that kind. "data
    // between" marks indices 1 and 3, so tracks 2 and 4 are data: 5 tracks, 3 audio, 2 data, first
    // audio 1, first data 2.
    struct Case {
        const char* name;
        CDToc raw;
        const char* counts;
    };
    const Case cases[] = {
        {"12 audio", MakeToc(1, AudioTracks(12, 20000), 250000), "12 12 0 1 0"},
        {"data first", MakeToc(1, dataFirst, 20000), "10 9 1 2 1"},
        {"data last", MakeToc(1, enhanced, 20000), "4 3 1 1 4"},
        {"data between", MakeToc(1, mixedData, 20000), "5 3 2 1 2"},
        {"one track from 5", MakeToc(5, {{0}}, 1000), "1 1 0 5 0"},
        {"99 tracks", MakeToc(1, AudioTracks(99, 100), 9900), "99 99 0 1 0"},
    };
    for (const Case& c : cases) {
        CCDToc toc;
        toc.FillTOC(&c.raw, nullptr);
        EXPECT_TRUE(toc.TocValid()) << c.name;
        EXPECT_EQ(Counts(toc), c.counts) << c.name;
        EXPECT_EQ(toc.FirstTrack(), c.raw.firstTrack) << c.name;
        EXPECT_EQ(toc.LastTrack(), c.raw.lastTrack) << c.name;
        // Runs one past the last track to include the lead-out, whose entry follows the last
        // track's. With a single track numbered 5, track 5 is entry 0 and the lead-out is asked
        // for as track 6, entry 1.
        for (int track = toc.FirstTrack(); track <= toc.LastTrack() + 1; ++track) {
            const CDTocEntry& entry = c.raw.entries[track - toc.FirstTrack()];
            // Bit 2 of the control nibble marks data: MakeToc writes 0x14 for data and 0x10 for
            // audio. The lead-out also gets 0x10, so IsAudioTrack must accept it although
            // NumAudioTracks leaves it out.
            const bool data = (entry.adrControl & 4) != 0;
            const uint8_t t = static_cast<uint8_t>(track);
            EXPECT_EQ(toc.IsDataTrack(t), data) << c.name << " track " << track;
            EXPECT_EQ(toc.IsAudioTrack(t), !data) << c.name << " track " << track;
            EXPECT_EQ(toc.TrackBlock(t), entry.address) << c.name << " track " << track;
            ASSERT_NE(toc.TrackTime(t), nullptr) << c.name << " track " << track;
            EXPECT_EQ(*toc.TrackTime(t), BlockTime(static_cast<int32_t>(entry.address)))
                << c.name << " track " << track;
        }
    }
}

TEST(CCDToc, TrackTimesIncludeTheLeadOutAndNothingBeyond) {
    const CDToc raw = MakeToc(1, AudioTracks(12, 20000), 250000);
    const CCDToc toc(&raw, nullptr);
    ASSERT_NE(toc.TrackTime(1), nullptr);
    // Times include the two-second offset of 150 blocks at 75 a second, so block 0 reads 00:02:00.
    EXPECT_STREQ(toc.TrackTime(1)->Text(), "00:02:00");
    ASSERT_NE(toc.TrackTime(13), nullptr);
    EXPECT_EQ(*toc.TrackTime(13), BlockTime(250000));
    EXPECT_EQ(toc.TrackBlock(13), 250000u);
    // With 12 tracks the lead-out answers as 13, so 14 is the first number outside. TrackBlock
    // gives 0 here, but also for track 1, which really starts at block 0; only the null TrackTime
    // tells the two apart.
    for (uint8_t outside : {uint8_t{0}, uint8_t{14}, uint8_t{99}, uint8_t{255}}) {
        EXPECT_EQ(toc.TrackTime(outside), nullptr) << int(outside);
        EXPECT_FALSE(toc.IsAudioTrack(outside)) << int(outside);
        EXPECT_FALSE(toc.IsDataTrack(outside)) << int(outside);
        EXPECT_EQ(toc.TrackBlock(outside), 0u) << int(outside);
    }
}

// Each bad table breaks one rule of the track range: the first track is at least 1, the last is
// not below the first, and the last is at most 99.
TEST(CCDToc, UnusableTablesStayInvalid) {
    CDToc failed = MakeToc(1, AudioTracks(3, 1000), 5000);
    failed.firstTrack = 0;
    CDToc backwards = MakeToc(1, AudioTracks(3, 1000), 5000);
    backwards.firstTrack = 5;
    CDToc tooMany = MakeToc(1, AudioTracks(3, 1000), 5000);
    tooMany.lastTrack = 100;
    struct Case {
        const char* name;
        const CDToc* raw;
    };
    const Case cases[] = {
        {"first track 0", &failed},
        {"last before first", &backwards},
        {"beyond track 99", &tooMany},
        {"no table", nullptr},
    };
    for (const Case& c : cases) {
        // A valid fill first, so that the failed fill must also drop what was there.
        const CDToc good = MakeToc(1, AudioTracks(3, 1000), 5000);
        CCDToc toc(&good, "1234");
        ASSERT_TRUE(toc.TocValid());
        toc.FillTOC(c.raw, nullptr);
        EXPECT_FALSE(toc.TocValid()) << c.name;
        EXPECT_EQ(Counts(toc), "0 0 0 0 0") << c.name;
        EXPECT_EQ(toc.TrackTime(1), nullptr) << c.name;
        EXPECT_EQ(toc.GetTrackFromTime(BlockTime(100)), 0) << c.name;
        // The good table would give 1000 * 10 / 5000 = 2, so a 0 shows that its lead-out is no
        // longer used.
        EXPECT_EQ(toc.GetRangePos(BlockTime(1000), 10), 0u) << c.name;
    }
}

TEST(CCDToc, RefillReplacesThePreviousDisc) {
    std::vector<Track> withData = AudioTracks(10, 1000);
    withData[0].data = true;
    const CDToc big = MakeToc(1, withData, 20000);
    const CDToc small = MakeToc(1, AudioTracks(2, 3000), 9000);

    CCDToc toc;
    toc.FillTOC(&big, nullptr);
    // Filling twice with the same table shows that the counters restart; if they accumulated, this
    // would count 20 tracks.
    toc.FillTOC(&big, nullptr);
    EXPECT_EQ(Counts(toc), "10 9 1 2 1");
    toc.FillTOC(&small, nullptr);
    EXPECT_EQ(Counts(toc), "2 2 0 1 0");
    // Track 3 is now the lead-out of the two-track table. Track 4 existed only in the larger
    // table, so its time must be gone.
    EXPECT_EQ(*toc.TrackTime(3), BlockTime(9000));
    EXPECT_EQ(toc.TrackTime(4), nullptr);

    toc.InvalidateToc();
    EXPECT_FALSE(toc.TocValid());
    EXPECT_EQ(Counts(toc), "0 0 0 0 0");
    EXPECT_EQ(toc.TrackTime(1), nullptr);
    EXPECT_EQ(toc.FirstTrack(), 0);
    EXPECT_STREQ(toc.GetUpcId(), "");
}

TEST(CCDToc, KeepsAtMost15CharactersOfTheCatalogueNumber) {
    const CDToc raw = MakeToc(1, AudioTracks(2, 1000), 5000);
    struct Case {
        const char* upc;
        const char* kept;
    };
    const Case cases[] = {{"0724384260927", "0724384260927"},
                          {"123456789012345", "123456789012345"},
                          {"1234567890123456789", "123456789012345"},
                          {"", ""},
                          {nullptr, ""}};
    for (const Case& c : cases) {
        // Starts with a catalogue number in place, so the null case shows that a fill without one
        // clears the old text.
        CCDToc toc(&raw, "stale");
        toc.FillTOC(&raw, c.upc);
        EXPECT_STREQ(toc.GetUpcId(), c.kept) << (c.upc ? c.upc : "(null)");
    }
    EXPECT_STREQ(CCDToc().GetUpcId(), "");
}

TEST(CCDToc, FindsTheTrackThatContainsATime) {
    // Track 1 starts at block 150 (00:04:00), so times before it exist.
    const CDToc raw = MakeToc(1, {{150}, {1000}, {5000}}, 9000);
    const CCDToc toc(&raw, nullptr);
    struct Case {
        int32_t block;
        uint8_t track;
    };
    // A track owns its start block but not the next track's: 999 is still track 1, 1000 is track
    // 2. Times before the first track give 0. From the lead-out on the answer is last track + 1,
    // here 4, however far beyond it the time lies.
    const Case cases[] = {{150, 1},  {149, 0},  {-150, 0}, {999, 1},  {1000, 2},
                          {4999, 2}, {5000, 3}, {8999, 3}, {9000, 4}, {200000, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(toc.GetTrackFromTime(BlockTime(c.block)), c.track) << c.block;
    }
}

TEST(CCDToc, MapsTimesToRangePositionsAndBack) {
    const CDToc raw = MakeToc(1, AudioTracks(12, 20000), 250000);
    const CCDToc toc(&raw, nullptr);
    // The position is block * n / lead-out, rounded down: 999 * 500 / 250000 = 1.998 gives 1.
    // Times past the lead-out are not clamped, so 1124850 gives 2249 on a range of 500. Negative
    // blocks give 0, and so does an n of 0 or one larger than the lead-out block, which is why
    // 250000 works and 250001 does not.
    struct Case {
        int32_t block;
        uint32_t n;
        uint32_t pos;
    };
    const Case cases[] = {
        {1000, 500, 2},       {999, 500, 1},  {0, 500, 0},          {250000, 500, 500},
        {1124850, 500, 2249}, {1000, 0, 0},   {1000, 250000, 1000}, {1000, 250001, 0},
        {-1, 500, 0},         {-150, 500, 0}, {249998, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toc.GetRangePos(BlockTime(c.block), c.n), c.pos)
            << "block " << c.block << " on " << c.n;
    }

    // The inverse is pos * lead-out / n, so 2 on 500 gives block 1000. An unusable n sets the
    // result to block 0, whereas a position whose time is out of reach leaves the result alone:
    // 2250 on 500 would be block 1125000.
    struct Back {
        uint32_t pos;
        uint32_t n;
        int32_t block;  // -1000: result left unchanged
    };
    const Back backs[] = {
        {2, 500, 1000},           {0, 500, 0},        {500, 500, 250000}, {7, 250001, 0}, {7, 0, 0},
        {0xFFFFFFFF, 500, -1000}, {2250, 500, -1000},
    };
    for (const Back& b : backs) {
        CCDTime result = BlockTime(-100);  // 00:00:50, a marker
        const CCDTime marker = result;
        toc.GetTimeFromRange(result, b.pos, b.n);
        if (b.block == -1000) {
            EXPECT_EQ(result, marker) << "position " << b.pos << " on " << b.n;
        } else {
            EXPECT_EQ(result, BlockTime(b.block)) << "position " << b.pos << " on " << b.n;
        }
    }
}

TEST(CCDToc, CopiesOwnTheirTrackTimes) {
    const CDToc raw = MakeToc(1, AudioTracks(3, 1000), 5000);
    CCDToc original(&raw, "42");
    const CCDToc copy(original);
    CCDToc assigned;
    assigned = original;
    // Remembers where the copy keeps its times. The original is then invalidated, and the copy
    // must still return the same pointer with the same contents.
    const CCDTime* before = copy.TrackTime(2);
    original.InvalidateToc();
    // The cast gives both list elements the same pointer type, which the braced list needs for its
    // type to be deduced.
    for (const CCDToc* toc : {&copy, static_cast<const CCDToc*>(&assigned)}) {
        EXPECT_TRUE(toc->TocValid());
        EXPECT_EQ(Counts(*toc), "3 3 0 1 0");
        ASSERT_NE(toc->TrackTime(2), nullptr);
        EXPECT_EQ(*toc->TrackTime(2), BlockTime(1000));
        EXPECT_STREQ(toc->GetUpcId(), "42");
    }
    EXPECT_EQ(copy.TrackTime(2), before);

    // A table moved from stays consistent: what it reports valid can still be read.
    CCDToc source(&raw, nullptr);
    const CCDToc target(std::move(source));
    ASSERT_NE(target.TrackTime(2), nullptr);
    EXPECT_EQ(*target.TrackTime(2), BlockTime(1000));
    // Accepts a source that was emptied as well as one that kept its data; only a valid flag
    // without times, or the reverse, fails.
    EXPECT_EQ(source.TocValid(), source.TrackTime(2) != nullptr);
}

}  // namespace

// The session information decides where the last audio track ends: on an Enhanced CD the first
// session ends 11400 blocks before the second session's data track.
TEST(CCDToc, EnhancedCdLastAudioTrackEndsWithTheFirstSession) {
    // In the first case track 2 ends at 50000 - 11400 = 38600. The others each lack something the
    // shortening needs: a second session, a data track at its start, a first track inside the
    // table, or room for the gap. With track 2 starting at 40000, an end of 38600 would lie before
    // its start, so it stays 50000. Without the shortening, AudioEndBlock is the lead-out, even
    // when the last track is data.
    struct Case {
        const char* name;
        std::vector<Track> tracks;  // from track 1
        uint32_t leadOut;
        uint8_t lastSession, firstTrackOfLast;
        uint8_t audioTrack;    // the track whose end is checked
        uint32_t audioEnd;     // its end
        uint32_t allAudioEnd;  // where reading audio ends
    };
    const Case cases[] = {
        {"enhanced", {{0}, {20000}, {50000, true}}, 60000, 2, 3, 2, 38600, 38600},
        {"one session", {{0}, {20000}, {50000, true}}, 60000, 1, 1, 2, 50000, 60000},
        {"data first", {{0, true}, {3150}, {20000}}, 60000, 2, 2, 3, 60000, 60000},
        {"second session audio", {{0}, {20000}, {50000}}, 60000, 2, 3, 2, 50000, 60000},
        {"gap longer than the track", {{0}, {40000}, {50000, true}}, 60000, 2, 3, 2, 50000, 60000},
        {"last session beyond the table",
         {{0}, {20000}, {50000, true}},
         60000,
         2,
         9,
         2,
         50000,
         60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDToc raw = MakeToc(1, c.tracks, c.leadOut);
        CCDToc toc(&raw, nullptr);
        // Has to follow the fill, since filling discards the session information.
        toc.SetSessionInfo(c.lastSession, c.firstTrackOfLast);
        EXPECT_EQ(toc.TrackEndBlock(c.audioTrack), c.audioEnd);
        int32_t end = 0;
        ASSERT_NE(toc.TrackEnd(c.audioTrack), nullptr);
        // TrackEnd and TrackEndBlock must agree, so the time is converted back to a block and held
        // against the same number.
        toc.TrackEnd(c.audioTrack)->GetTime(end);
        EXPECT_EQ(end, static_cast<int32_t>(c.audioEnd));
        EXPECT_EQ(toc.AudioEndBlock(), c.allAudioEnd);
        // The other tracks end where the next one starts, the last one at the lead-out.
        EXPECT_EQ(toc.TrackEndBlock(1), c.tracks[1].block);
        EXPECT_EQ(toc.TrackEndBlock(3), c.leadOut);
        EXPECT_EQ(toc.TrackEnd(4), nullptr);  // the lead-out has no end
        // A new table forgets the session information.
        toc.FillTOC(&raw, nullptr);
        // In the enhanced case this end moves from 38600 back to 50000, the start of track 3.
        EXPECT_EQ(toc.TrackEndBlock(2), c.tracks[2].block);
    }
}
