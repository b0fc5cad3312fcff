// Disc IDs from tables of contents built here, against an independent computation of the
// MusicBrainz and freedb algorithms (SHA-1 and Base64 from libcrypto, the freedb digit sums by
// hand) and the AccurateRip IDs worked out by hand.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/disc/CDToc.h"
#include "engine/verify/DiscIds.h"
#include "tests/engine/disc/TocFixture.h"

namespace {

using disc_test::MakeToc;
using disc_test::Track;

// The MusicBrainz disc ID of tracks first..last at block offsets, ending at leadOut.
std::string MusicBrainzId(int first, int last, const std::vector<uint32_t>& starts,
                          uint32_t leadOut) {
    std::string text;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X%02X%08X", first, last, leadOut + 150);
    text += hex;
    for (int t = 1; t <= 99; ++t) {
        const uint32_t v =
            t >= first && t <= last ? starts[static_cast<size_t>(t - first)] + 150 : 0;
        std::snprintf(hex, sizeof hex, "%08X", v);
        text += hex;
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    unsigned char b64[64] = {};
    EVP_EncodeBlock(b64, digest, SHA_DIGEST_LENGTH);
    std::string id(reinterpret_cast<char*>(b64));
    for (char& c : id) {
        c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
    }
    return id;
}

std::string FreedbId(const std::vector<uint32_t>& starts, uint32_t leadOut) {
    uint32_t n = 0;
    for (uint32_t s : starts) {
        for (uint32_t sec = (s + 150) / 75; sec > 0; sec /= 10) {
            n += sec % 10;
        }
    }
    const uint32_t t = (leadOut + 150) / 75 - (starts[0] + 150) / 75;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x",
                  (n % 0xFF) << 24 | t << 8 | static_cast<uint32_t>(starts.size()));
    return hex;
}

struct IdCase {
    const char* name;
    int tracks;
    bool dataFirst;
    bool dataLast;
};

class DiscIdTables : public ::testing::TestWithParam<IdCase> {};

TEST_P(DiscIdTables, MusicBrainzAndFreedbFollowTheirAlgorithms) {
    const IdCase& c = GetParam();
    std::vector<Track> tracks;
    std::vector<uint32_t> starts;
    uint32_t block = 0;
    for (int i = 0; i < c.tracks; ++i) {
        const bool data = (i == 0 && c.dataFirst) || (i == c.tracks - 1 && c.dataLast);
        if (data && i == c.tracks - 1 && i > 0) {
            block += kZylSessionGapBlocks;
        }
        tracks.push_back({block, data});
        starts.push_back(block);
        block += 300 + static_cast<uint32_t>(i % 7) * 977;  // uneven lengths, 4 s and more
    }
    const uint32_t leadOut = block;
    CCDToc toc;
    const CDToc raw = MakeToc(1, tracks, leadOut);
    toc.FillTOC(&raw, nullptr);
    ASSERT_TRUE(toc.TocValid());

    ZylDiscIds ids;
    std::string error;
    ASSERT_TRUE(ZylComputeDiscIds(toc, ids, error)) << error;

    // An Enhanced CD's data session is not part of the audio disc's IDs.
    int last = c.tracks;
    uint32_t audioEnd = leadOut;
    std::vector<uint32_t> audioStarts = starts;
    if (c.dataLast && c.tracks > 1) {
        last -= 1;
        audioEnd = starts.back() - kZylSessionGapBlocks;
        audioStarts.pop_back();
    }
    EXPECT_EQ(ids.musicBrainz, MusicBrainzId(1, last, audioStarts, audioEnd));
    EXPECT_EQ(ids.musicBrainz.size(), 28u);
    EXPECT_EQ(ids.freedb, FreedbId(audioStarts, audioEnd));
    EXPECT_EQ(ids.musicBrainzUrl, "https://musicbrainz.org/cdtoc/" + ids.musicBrainz);
    const int audio = c.tracks - (c.dataFirst ? 1 : 0) - (c.dataLast && c.tracks > 1 ? 1 : 0);
    EXPECT_EQ(ids.arTracks, static_cast<uint32_t>(audio));
}

INSTANTIATE_TEST_SUITE_P(Tables, DiscIdTables,
                         ::testing::Values(IdCase{"one_track", 1, false, false},
                                           IdCase{"seven", 7, false, false},
                                           IdCase{"ninety_nine", 99, false, false},
                                           IdCase{"data_first", 5, true, false},
                                           IdCase{"data_last", 5, false, true},
                                           IdCase{"data_first_and_last", 6, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AccurateRipIds, SumsOfTheAudioTrackStartsAndTheLeadOut) {
    struct Row {
        const char* name;
        std::vector<Track> tracks;
        uint32_t leadOut;
        uint32_t id1;
        uint32_t id2;
        const char* file_prefix;
    } rows[] = {
        // 0 + 1000 + 2000; a start of 0 counts as 1 in the second: 1*1 + 1000*2 + 2000*3.
        {"audio", {{0}, {1000}}, 2000, 3000, 8001, "dBAR-002-00000bb8-00001f41-"},
        // The data track is left out of both sums but the lead-out keeps its number (3 + 1).
        {"data_last",
         {{0}, {1000}, {13000, true}},
         20000,
         21000,
         82001,
         "dBAR-002-00005208-00014051-"},
        // Audio tracks keep their own numbers: 5000*2 + 9000*3 + 12000*4.
        {"data_first",
         {{0, true}, {5000}, {9000}},
         12000,
         26000,
         85000,
         "dBAR-002-00006590-00014c08-"},
    };
    for (const Row& r : rows) {
        CCDToc toc;
        const CDToc raw = MakeToc(1, r.tracks, r.leadOut);
        toc.FillTOC(&raw, nullptr);
        ZylDiscIds ids;
        std::string error;
        ASSERT_TRUE(ZylComputeDiscIds(toc, ids, error)) << r.name << ": " << error;
        EXPECT_EQ(ids.arId1, r.id1) << r.name;
        EXPECT_EQ(ids.arId2, r.id2) << r.name;
        EXPECT_EQ(ids.arFile.rfind(r.file_prefix, 0), 0u) << r.name << ": " << ids.arFile;
        // The third ID is the freedb ID of the whole table, data tracks included.
        std::vector<uint32_t> starts;
        for (const Track& t : r.tracks)
            starts.push_back(t.block);
        EXPECT_EQ(ids.arFile, std::string(r.file_prefix) + FreedbId(starts, r.leadOut) + ".bin");
        const std::string id1 = ids.arFile.substr(9, 8);
        const std::string folders = {id1[7], '/', id1[6], '/', id1[5], '/'};
        EXPECT_EQ(ids.arPath, folders + ids.arFile);
    }
}

// libdiscid takes discs of up to 90 minutes; of a longer one the rip still needs its freedb and
// AccurateRip IDs, and the MusicBrainz ID is left out with a note.
TEST(DiscIds, DiscsLongerThanLibdiscidTakesKeepTheIdsThatCanBeMade) {
    const struct {
        uint32_t minutes;
        bool musicBrainz;
    } rows[] = {{89, true}, {95, false}, {99, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.minutes);
        const uint32_t leadOut = r.minutes * 60 * 75;
        const std::vector<uint32_t> starts = {0, 12345, leadOut - 4000};
        CCDToc toc;
        const CDToc raw = MakeToc(1, {{starts[0]}, {starts[1]}, {starts[2]}}, leadOut);
        toc.FillTOC(&raw, nullptr);
        ZylDiscIds ids;
        std::string error;
        ASSERT_TRUE(ZylComputeDiscIds(toc, ids, error)) << error;
        EXPECT_EQ(ids.freedb, FreedbId(starts, leadOut));
        EXPECT_EQ(ids.arId1, starts[1] + starts[2] + leadOut);
        EXPECT_EQ(ids.arFile.substr(ids.arFile.size() - 12), FreedbId(starts, leadOut) + ".bin");
        EXPECT_EQ(!ids.musicBrainz.empty(), r.musicBrainz);
        EXPECT_EQ(ids.notes.empty(), r.musicBrainz);
        if (!r.musicBrainz) {
            EXPECT_EQ(ids.musicBrainzUrl, "");
            EXPECT_NE(ids.notes.at(0).find("No MusicBrainz disc ID"), std::string::npos);
        }
    }
}

TEST(DiscIds, RefusedWithoutAudioOrTable) {
    ZylDiscIds ids;
    std::string error;
    EXPECT_FALSE(ZylComputeDiscIds(CCDToc(), ids, error));
    CCDToc dataOnly;
    const CDToc raw = MakeToc(1, {{0, true}}, 5000);
    dataOnly.FillTOC(&raw, nullptr);
    EXPECT_FALSE(ZylComputeDiscIds(dataOnly, ids, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
