/*
 * Votes for read offsets with short uncorrected reads, then confirms the leading ones with
 * whole-track reads. Each usable track's surroundings of block 450 are collected in memory,
 * checksummed at every shift and compared with the response's entries for this disc. The matches
 * add up per offset across tracks and pressings. The ranked offsets are then set on the engine one
 * at a time, and the longest track is read through the checksum listener until one gives an
 * accurate verdict. The engine's offset and tap are shared state, so both are put back after each
 * use.
 */
#include "engine/verify/OffsetFind.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/verify/AudioTap.h"
#include "engine/verify/Checksums.h"
#include "engine/verify/ReadOffset.h"

namespace {

// The read margin, the number of shifts and the candidate offsets all follow from this one limit.
constexpr int32_t kRange = CReadOffsetReader::kMaxOffset;
constexpr uint32_t kBlock = CTrackChecksums::kFramesPerBlock;
constexpr uint32_t kKeyBlock = CTrackChecksums::kOffsetFindBlock;
// Candidates confirmed by a whole-track reading before giving up.
constexpr size_t kConfirmations = 5;

uint32_t Frame(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Joins the pieces into one buffer, since the sliding window crosses piece borders.
struct Collect : CAudioTap {
    std::vector<uint8_t> bytes;
    void OnAudio(const uint8_t* data, size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
};

CZylErr ReadInto(CEngine& engine, CAudioTap& tap, uint32_t from, uint32_t to) {
    CCDTime start;
    CCDTime end;
    start.SetTime(static_cast<int32_t>(from));
    end.SetTime(static_cast<int32_t>(to));
    engine.SetAudioTap(&tap);
    // The error is held rather than returned at once, so that the tap is cleared on failure too;
    // the listener is a local of the caller and must not stay registered.
    CZylErr err = engine.TapRange(start, end);
    engine.SetAudioTap(nullptr);
    return err;
}

}  // namespace

std::vector<uint32_t> ZylSlidingBlockSums(const uint8_t* samples, size_t first, int32_t range) {
    // S(k) = sum of i * x[first + k + i - 1] for i = 1..588. Moving one frame on drops every
    // multiplier by one and adds the next frame with the top one:
    // S(k + 1) = S(k) - T(k) + 588 * x[first + k + 588], T(k) the plain sum of the window.
    std::vector<uint32_t> sums(static_cast<size_t>(2 * range + 1));
    // first must be at least range, or this subtraction wraps.
    const size_t start = first - static_cast<size_t>(range);
    uint32_t s = 0;
    uint32_t t = 0;
    for (uint32_t i = 0; i < kBlock; ++i) {
        const uint32_t x = Frame(samples + (start + i) * 4);
        s += x * (i + 1);
        t += x;
    }
    sums[0] = s;
    for (size_t k = 1; k < sums.size(); ++k) {
        const uint32_t leaving = Frame(samples + (start + k - 1) * 4);
        const uint32_t entering = Frame(samples + (start + k - 1 + kBlock) * 4);
        // s must be updated while t is still the sum of the old window. With a window of 3 over 5,
        // 7, 9, 2: s = 46 and t = 21, so the next s is 46 - 21 + 3 * 2 = 31, which is 7 + 2 * 9 +
        // 3 * 2. Unsigned wrap-around is intended, as the checksum is modulo 2^32.
        s = s - t + kBlock * entering;
        t = t - leaving + entering;
        sums[k] = s;
    }
    return sums;
}

CZylErr ZylFindReadOffset(CEngine& engine, const CCDToc& toc, const ZylDiscIds& ids,
                          const ZylArResponse& response, ZylOffsetFound& result) {
    result = ZylOffsetFound{};
    // The votes need frames as the drive delivers them; an offset left from earlier would shift
    // every result.
    engine.SetReadOffset(0);
    std::vector<const ZylArChunk*> chunks;
    for (const ZylArChunk& c : response.chunks) {
        // The track count is compared as well because the entries are indexed by audio track
        // number further down.
        if (c.id1 == ids.arId1 && c.id2 == ids.arId2 && c.cddb == ids.arCddb &&
            c.tracks.size() == ids.arTracks) {
            chunks.push_back(&c);
        }
    }
    struct Track {
        uint8_t number;
        uint32_t index;  // among the audio tracks
        uint32_t start;
        uint32_t end;
    };
    std::vector<Track> tracks;
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        if (toc.IsAudioTrack(static_cast<uint8_t>(n))) {
            tracks.push_back({static_cast<uint8_t>(n), static_cast<uint32_t>(tracks.size()),
                              toc.TrackBlock(static_cast<uint8_t>(n)),
                              toc.TrackBlock(static_cast<uint8_t>(n + 1))});
        }
    }
    // Per correction: the confidence of every entry it matches, and the tracks it matches (a
    // track that several pressings hold counts once).
    struct Votes {
        unsigned confidence = 0;
        std::set<uint32_t> tracks;
    };
    std::map<int32_t, Votes> votes;
    // Rounded up to whole blocks: 3000 frames need 6 blocks, which hold 3528.
    constexpr uint32_t kMargin = (kRange + kBlock - 1) / kBlock;  // blocks either side
    for (const Track& t : tracks) {
        // With a margin of 6, a track needs at least 457 blocks. Without a matching chunk nothing
        // is read at all.
        if (chunks.empty() || t.end - t.start < kKeyBlock + 1 + kMargin) {
            continue;
        }
        // Blocks [key - margin, key + 1 + margin) of the track, as the drive delivers them.
        const uint32_t key = t.start + kKeyBlock;
        const uint32_t from = key >= kMargin ? key - kMargin : 0;
        Collect raw;
        if (CZylErr err = ReadInto(engine, raw, from, key + 1 + kMargin)) {
            return err;
        }
        if (engine.GetEngineStatus() & EngineStatusStop) {
            return CZylErr();  // stopped: nothing found
        }
        const size_t first = (key - from) * kBlock;
        // A read that came back short would send the sliding window past the buffer, so the track
        // is passed over and the others still vote.
        if (first < static_cast<size_t>(kRange) ||
            raw.bytes.size() / 4 < first + kBlock + static_cast<size_t>(kRange)) {
            continue;
        }
        const std::vector<uint32_t> sums = ZylSlidingBlockSums(raw.bytes.data(), first, kRange);
        for (const ZylArChunk* c : chunks) {
            const ZylArEntry& e = c->tracks[t.index];
            if (e.confidence == 0) {
                continue;
            }
            for (size_t k = 0; k < sums.size(); ++k) {
                if (sums[k] == e.offsetFind) {
                    // Index 3006 stands for a correction of +6. One entry can vote for several
                    // corrections when its sum recurs, which the whole-track reading has to
                    // settle.
                    Votes& v = votes[static_cast<int32_t>(k) - kRange];
                    v.confidence += e.confidence;
                    v.tracks.insert(t.index);
                }
            }
        }
    }
    std::vector<std::pair<int32_t, Votes>> ranked(votes.begin(), votes.end());
    // Equal confidences keep the map's order, so the lower offset is tried first.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second.confidence > b.second.confidence;
    });
    // The whole of the longest track confirms a candidate: its checksums at that correction.
    const Track* longest = nullptr;
    for (const Track& t : tracks) {
        // On equal lengths the earlier track stays. Without audio tracks the pointer stays null
        // and the confirmation loop does not run.
        if (longest == nullptr || t.end - t.start > longest->end - longest->start) {
            longest = &t;
        }
    }
    for (size_t i = 0; i < ranked.size() && i < kConfirmations && longest != nullptr; ++i) {
        const int32_t offset = ranked[i].first;
        // A fresh object for each candidate, since the sums accumulate; the first and last flags
        // decide which frames are left out.
        CTrackChecksums sums(uint64_t{longest->end - longest->start} * kBlock,
                             longest == &tracks.front(), longest == &tracks.back());
        engine.SetReadOffset(offset);
        CZylErr err = ReadInto(engine, sums, longest->start, longest->end);
        engine.SetReadOffset(0);
        // A stop without an error returns success with found still false.
        if (err || (engine.GetEngineStatus() & EngineStatusStop)) {
            return err;
        }
        const ZylArVerdict verdict = ZylArVerdictFor(response, ids.arId1, ids.arId2, ids.arCddb,
                                                     ids.arTracks, longest->index, sums.Sums());
        if (verdict.kind == ZylArVerdict::Kind::Accurate) {
            result.found = true;
            result.offset = offset;
            // This is the confidence gathered by the block 450 votes, not that of the whole-track
            // verdict.
            result.confidence = ranked[i].second.confidence;
            result.tracks = static_cast<unsigned>(ranked[i].second.tracks.size());
            return CZylErr();
        }
    }
    // Finding no offset is not an error, so callers must look at result.found.
    return CZylErr();
}
