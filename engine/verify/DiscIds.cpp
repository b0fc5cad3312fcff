/*
 * Derives the disc's IDs from its table of contents in one pass over the tracks and up to two
 * submissions to libdiscid. The first submission covers the tracks without a trailing data track
 * and gives the MusicBrainz and freedb IDs; the second covers the whole table and gives the third
 * AccurateRip ID. Where libdiscid refuses a table, the freedb value is computed locally instead.
 * The AccurateRip sums accumulate directly in the result, so it is reset before anything else.
 */
#include "engine/verify/DiscIds.h"

#include <discid/discid.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/disc/CDToc.h"

namespace {

// libdiscid's addresses count the two seconds before block 0.
constexpr int kMsfOffset = 150;

struct DiscIdDeleter {
    void operator()(DiscId* d) const { discid_free(d); }
};

// The IDs libdiscid gives for tracks first..last ending at leadOut (blocks).
bool Put(const CCDToc& toc, int first, int last, uint32_t leadOut, std::string& mbId,
         std::string& freedb, std::string& error) {
    std::unique_ptr<DiscId, DiscIdDeleter> disc(discid_new());
    if (!disc) {
        error = "out of memory";
        return false;
    }
    // libdiscid expects the lead-out in slot 0 and track n in slot n, up to 99; slots outside
    // first..last stay 0.
    std::vector<int> offsets(100, 0);
    offsets[0] = static_cast<int>(leadOut) + kMsfOffset;
    for (int t = first; t <= last; ++t) {
        offsets[static_cast<size_t>(t)] =
            static_cast<int>(toc.TrackBlock(static_cast<uint8_t>(t))) + kMsfOffset;
    }
    if (!discid_put(disc.get(), first, last, offsets.data())) {
        error = discid_get_error_msg(disc.get());
        return false;
    }
    mbId = discid_get_id(disc.get());
    freedb = discid_get_freedb_id(disc.get());
    return true;
}

// The freedb ID as libdiscid makes it, for the tables libdiscid refuses: the digit sums of the
// tracks' start seconds, the disc's length in seconds and the track count.
std::string OwnFreedb(const CCDToc& toc, int first, int last, uint32_t leadOut) {
    uint32_t n = 0;
    for (int t = first; t <= last; ++t) {
        for (uint32_t s = (toc.TrackBlock(static_cast<uint8_t>(t)) + kMsfOffset) / 75; s > 0;
             s /= 10) {
            n += s % 10;
        }
    }
    // Both ends are cut to whole seconds before subtracting, as a difference of blocks could round
    // differently.
    const uint32_t seconds = (leadOut + kMsfOffset) / 75 -
                             (toc.TrackBlock(static_cast<uint8_t>(first)) + kMsfOffset) / 75;
    char text[9];
    // One track from block 0 with the lead-out at 15000 starts at second 2 and lasts 202 - 2 = 200
    // seconds, giving 0200c801.
    std::snprintf(text, sizeof text, "%08x",
                  (n % 0xFF) << 24 | seconds << 8 | static_cast<uint32_t>(last - first + 1));
    return text;
}

std::string Hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

}  // namespace

bool ZylComputeDiscIds(const CCDToc& toc, ZylDiscIds& ids, std::string& error) {
    ids = ZylDiscIds{};
    if (!toc.TocValid() || toc.NumAudioTracks() == 0) {
        error = "the disc holds no audio tracks";
        return false;
    }
    const int first = toc.FirstTrack();
    const int lastTrack = toc.LastTrack();
    const uint32_t leadOut = toc.TrackBlock(static_cast<uint8_t>(lastTrack + 1));

    int last = lastTrack;
    uint32_t audioEnd = leadOut;
    if (last > first && toc.IsDataTrack(static_cast<uint8_t>(last))) {
        const uint32_t dataStart = toc.TrackBlock(static_cast<uint8_t>(last));
        last -= 1;
        // A data track at block 211400 ends the audio at 200000; one starting within the gap
        // length would wrap below zero, so its own start is used.
        audioEnd = dataStart > kZylSessionGapBlocks ? dataStart - kZylSessionGapBlocks : dataStart;
    }
    std::string refusal;
    if (Put(toc, first, last, audioEnd, ids.musicBrainz, ids.freedb, refusal)) {
        ids.musicBrainzUrl = "https://musicbrainz.org/cdtoc/" + ids.musicBrainz;
    } else {
        ids.musicBrainz.clear();
        ids.freedb = OwnFreedb(toc, first, last, audioEnd);
        ids.notes.push_back("No MusicBrainz disc ID: libdiscid refuses the table (" + refusal +
                            ").");
    }

    std::string wholeMb;
    std::string wholeFreedb;
    if (!Put(toc, first, lastTrack, leadOut, wholeMb, wholeFreedb, refusal)) {
        wholeFreedb = OwnFreedb(toc, first, lastTrack, leadOut);
    }
    ids.arCddb = static_cast<uint32_t>(std::stoul(wholeFreedb, nullptr, 16));
    for (int t = first; t <= lastTrack; ++t) {
        if (!toc.IsAudioTrack(static_cast<uint8_t>(t))) {
            continue;
        }
        const uint32_t start = toc.TrackBlock(static_cast<uint8_t>(t));
        ids.arId1 += start;
        // A start of 0 counts as 1 here, or the track would add nothing. Tracks at 0 and 15000
        // with the lead-out at 30000 give ID 1 = 45000 and ID 2 = 1 + 30000 + 90000 = 120001.
        ids.arId2 += (start != 0 ? start : 1) * static_cast<uint32_t>(t);
        ++ids.arTracks;
    }
    ids.arId1 += leadOut;
    ids.arId2 += leadOut * static_cast<uint32_t>(lastTrack + 1);

    char name[64];
    std::snprintf(name, sizeof name, "dBAR-%03u-%08x-%08x-%08x.bin", ids.arTracks, ids.arId1,
                  ids.arId2, ids.arCddb);
    ids.arFile = name;
    const std::string id1 = Hex8(ids.arId1);
    // The folders are the last three digits of ID 1, last digit first: 0000afc8 goes under 8/c/f.
    ids.arPath = std::string(1, id1[7]) + "/" + id1[6] + "/" + id1[5] + "/" + ids.arFile;
    return true;
}
