// The demo disc: repeatable at any read offset, and holding what the tests of the reading code
// need: silent track edges, a quiet track with long silences, a full-scale passage, channels
// that differ, a catalogue number; its variants and its length setting.
#include <cstdlib>

#include "emulator/disc/DemoDisc.h"
#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

int16_t Sample(const std::vector<uint8_t>& v, size_t i) {
    return static_cast<int16_t>(v[2 * i] | v[2 * i + 1] << 8);
}

TEST(DemoDisc, AnyReadOffsetGivesTheSameBytes) {
    auto disc = emu::MakeDemoDisc(emu::DemoKind::Mixed);
    int64_t from = 3100LL * 588;  // across the data track, the gap and into the music
    std::vector<uint8_t> whole = DiscBytes(*disc, from, 200 * 588);
    std::vector<uint8_t> pieces;
    for (uint32_t step : {1u, 587u, 3001u, 7u, 100000u}) {
        pieces.clear();
        for (uint32_t done = 0; done < 200 * 588;) {
            uint32_t n = std::min(step, 200u * 588 - done);
            auto p = DiscBytes(*disc, from + done, n);
            pieces.insert(pieces.end(), p.begin(), p.end());
            done += n;
        }
        EXPECT_EQ(pieces, whole) << step;
    }
    EXPECT_EQ(DiscBytes(*emu::MakeDemoDisc(emu::DemoKind::Mixed), from, 200 * 588), whole);
}

TEST(DemoDisc, TracksHaveSilentEdgesVariedLevelsAndDifferentChannels) {
    auto disc = emu::MakeDemoDisc(emu::DemoKind::Audio);
    const emu::DiscLayout& l = disc->Layout();
    ASSERT_GE(l.tracks.size(), 6u);
    ASSERT_LE(l.tracks.size(), 8u);
    EXPECT_EQ(l.catalogue, "1234567890128");
    int longSilences = 0, clippedTracks = 0;
    for (size_t i = 0; i < l.tracks.size(); ++i) {
        int32_t start = l.tracks[i].start,
                end = i + 1 < l.tracks.size() ? l.tracks[i + 1].start : l.leadOut;
        auto v = DiscBytes(*disc, start * 588LL, static_cast<uint32_t>(end - start) * 588);
        size_t n = v.size() / 2, first = n, last = 0, peaks = 0, differ = 0;
        for (size_t k = 0; k < n; ++k) {
            int16_t s = Sample(v, k);
            if (s != 0) {
                first = std::min(first, k);
                last = k;
            }
            if (s == 32767 || s == -32768)
                ++peaks;
            if (k % 2 == 0 && s != Sample(v, k + 1))
                ++differ;
        }
        ASSERT_LT(first, n) << "track " << i + 1 << " is all silence";
        EXPECT_GT(first, 0u);  // digital silence at both edges
        EXPECT_LT(last, n - 1);
        if (first >= 5 * 44100 * 2 && n - last >= 5 * 44100 * 2)
            ++longSilences;
        if (peaks > 0)
            ++clippedTracks;
        EXPECT_GT(differ, n / 4) << "track " << i + 1;  // left and right differ
    }
    EXPECT_EQ(longSilences, 1);
    EXPECT_EQ(clippedTracks, 1);
}

TEST(DemoDisc, VariantsAndLength) {
    auto data = emu::MakeDemoDisc(emu::DemoKind::Data);
    ASSERT_EQ(data->Layout().tracks.size(), 1u);
    EXPECT_TRUE(data->Layout().tracks[0].data);
    auto mixed = emu::MakeDemoDisc(emu::DemoKind::Mixed);
    EXPECT_TRUE(mixed->Layout().tracks[0].data);
    EXPECT_FALSE(mixed->Layout().tracks[1].data);
    auto raw = DiscBytes(*mixed, 0, 588);
    EXPECT_EQ(
        std::vector<uint8_t>(raw.begin(), raw.begin() + 12),
        (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(raw[12], 0x00);  // 00:02:00 in BCD, mode 1
    EXPECT_EQ(raw[13], 0x02);
    EXPECT_EQ(raw[15], 0x01);
    auto full = emu::MakeDemoDisc(emu::DemoKind::Audio, 74);
    EXPECT_NEAR(full->Layout().leadOut, 74 * 60 * 75, 300);
    EXPECT_EQ(full->Layout().tracks.size(), 7u);
    // Ten tracks in three minutes: the TOC a ten-track disc needs, and music in every track.
    auto ten = emu::MakeDemoDisc(emu::DemoKind::Audio, 3, 10);
    ASSERT_EQ(ten->Layout().tracks.size(), 10u);
    EXPECT_NEAR(ten->Layout().leadOut, 3 * 60 * 75, 75);
    const emu::DiscTrack& last = ten->Layout().tracks.back();
    auto tail = DiscBytes(*ten, (last.start + 300) * 588LL, 588);
    EXPECT_NE(tail, std::vector<uint8_t>(2352, 0));
}

// Every shape that fits gives exactly the minutes asked for, in as many tracks, none shorter
// than four seconds; the default shape keeps the pieces' own lengths.
TEST(DemoDisc, ShapesFillExactlyTheMinutes) {
    struct Case {
        emu::DemoKind kind;
        int minutes, tracks;
    };
    const Case cases[] = {
        {emu::DemoKind::Audio, 10, 7},  {emu::DemoKind::Audio, 10, 98},
        {emu::DemoKind::Audio, 1, 15},  {emu::DemoKind::Audio, 1, 14},
        {emu::DemoKind::Audio, 90, 1},  {emu::DemoKind::Audio, 2, 29},
        {emu::DemoKind::Mixed, 10, 98}, {emu::DemoKind::Extra, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes << " minutes, " << c.tracks << " tracks");
        ASSERT_TRUE(emu::DemoShapeFits(c.minutes, c.tracks));
        auto disc = emu::MakeDemoDisc(c.kind, c.minutes, c.tracks);
        const emu::DiscLayout& l = disc->Layout();
        int32_t audio = 0;
        int audioTracks = 0;
        for (size_t i = 0; i < l.tracks.size(); ++i) {
            if (l.tracks[i].data) {
                continue;
            }
            // Up to the next track of the session, or to the session's lead-out.
            const bool next =
                i + 1 < l.tracks.size() && l.tracks[i + 1].session == l.tracks[i].session;
            const int32_t length =
                (next ? l.tracks[i + 1].start : l.SessionLeadOut(l.tracks[i].session)) -
                l.tracks[i].start;
            EXPECT_GE(length, emu::kDemoMinTrackBlocks) << "track " << i + 1;
            audio += length;
            ++audioTracks;
        }
        EXPECT_EQ(audioTracks, c.tracks);
        EXPECT_EQ(audio, c.minutes * 60 * 75);
    }
    // Shapes that do not fit.
    EXPECT_FALSE(emu::DemoShapeFits(1, 16));
    EXPECT_FALSE(emu::DemoShapeFits(1, 97));
    EXPECT_TRUE(emu::DemoShapeFits(2, 30));
    // The default disc: the seven pieces at their own lengths, 78 s, 92 s, ...
    auto demo = emu::MakeDemoDisc(emu::DemoKind::Audio);
    EXPECT_EQ(demo->Layout().tracks[1].start, 78 * 75);
    EXPECT_EQ(demo->Layout().tracks[2].start, (78 + 92) * 75);
}

}  // namespace
