/*
 * Decodes a binary AccurateRip response and compares a track's computed checksums with the entries
 * in it. ZylReadArResponse loads a file and passes its bytes to ZylParseArResponse, which splits
 * them into chunks, each with three disc identifiers and a list of track entries. ZylArVerdictFor
 * then searches the chunks that belong to the disc for the best match, and ZylArVerdictText words
 * the result. Parsing is strict: bytes that do not form whole chunks fail the response with a
 * message.
 */
#include "engine/verify/AccurateRip.h"

#include <fstream>

namespace {

constexpr size_t kChunkHeader = 13;
// An entry is one byte and two 32-bit values, so a chunk of 12 tracks takes 13 + 108 = 121 bytes.
constexpr size_t kTrackEntry = 9;

// The casts come before the shifts because a byte would otherwise widen to a signed int, whose
// sign bit a shift by 24 can reach.
uint32_t LE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

bool ZylParseArResponse(const uint8_t* data, size_t size, ZylArResponse& response,
                        std::string& error) {
    // Nothing of an earlier call remains. After a failure the response holds the chunks read
    // before the damage.
    response = ZylArResponse{};
    if (size == 0) {
        error = "the AccurateRip response is empty";
        return false;
    }
    size_t at = 0;
    while (at < size) {
        const size_t chunk = response.chunks.size() + 1;
        if (size - at < kChunkHeader) {
            error = "damaged AccurateRip response: chunk " + std::to_string(chunk) +
                    " is cut short in its header";
            return false;
        }
        const uint8_t* p = data + at;
        ZylArChunk c;
        const size_t tracks = p[0];
        c.id1 = LE32(p + 1);
        c.id2 = LE32(p + 5);
        c.cddb = LE32(p + 9);
        if (tracks == 0) {
            error =
                "damaged AccurateRip response: chunk " + std::to_string(chunk) + " holds no tracks";
            return false;
        }
        at += kChunkHeader;
        // Counts the whole entries left: 100 bytes hold 11, too few for 12 tracks. Once this
        // passes, the reads below stay inside the data.
        if ((size - at) / kTrackEntry < tracks) {
            error = "damaged AccurateRip response: chunk " + std::to_string(chunk) + " holds " +
                    std::to_string((size - at) / kTrackEntry) + " of its " +
                    std::to_string(tracks) + " tracks";
            return false;
        }
        for (size_t t = 0; t < tracks; ++t) {
            const uint8_t* e = data + at + t * kTrackEntry;
            c.tracks.push_back({e[0], LE32(e + 1), LE32(e + 5)});
        }
        at += tracks * kTrackEntry;
        response.chunks.push_back(std::move(c));
    }
    return true;
}

bool ZylReadArResponse(const std::string& path, ZylArResponse& response, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the AccurateRip response '" + path + "'";
        return false;
    }
    // A chunk holds at most 255 tracks; anything past a few megabytes is not a response.
    constexpr std::streamoff kLimit = 16 << 20;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed seek gives a negative size and is refused here too, before anything is allocated.
    // An empty file passes and is reported by the parser.
    if (size < 0 || size > kLimit) {
        error = "'" + path + "' is not an AccurateRip response (too large)";
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read the AccurateRip response '" + path + "'";
        return false;
    }
    if (!ZylParseArResponse(bytes.data(), bytes.size(), response, error)) {
        error = "'" + path + "': " + error;
        return false;
    }
    return true;
}

std::string ZylArVerdictText(const ZylArVerdict& verdict) {
    switch (verdict.kind) {
        case ZylArVerdict::Kind::Accurate:
            return "accurate (confidence " + std::to_string(verdict.confidence) + ", v" +
                   std::to_string(verdict.version) + ")";
        case ZylArVerdict::Kind::NoMatch:
            return "no match";
        default:
            return "not in database";
    }
}

// Index counts from zero. Among matching entries the highest confidence wins and a tie keeps the
// first: 5, 12 and 12 give the earlier 12.
ZylArVerdict ZylArVerdictFor(const ZylArResponse& response, uint32_t id1, uint32_t id2,
                             uint32_t cddb, uint32_t audioTracks, uint32_t index,
                             const ZylTrackSums& sums) {
    ZylArVerdict verdict;
    for (const ZylArChunk& c : response.chunks) {
        if (c.id1 != id1 || c.id2 != id2 || c.cddb != cddb || c.tracks.size() != audioTracks ||
            index >= c.tracks.size()) {
            continue;
        }
        const ZylArEntry& e = c.tracks[index];
        // An entry with no confidence counts as absent, so by itself it cannot turn the verdict
        // into NoMatch.
        if (e.confidence == 0) {
            continue;
        }
        if (verdict.kind == ZylArVerdict::Kind::NotInDatabase) {
            verdict.kind = ZylArVerdict::Kind::NoMatch;
        }
        // The v2 sum is tried first, so an entry equal to both sums is reported as version 2.
        const int version = e.checksum == sums.arV2 ? 2 : e.checksum == sums.arV1 ? 1 : 0;
        if (version != 0 &&
            (verdict.kind != ZylArVerdict::Kind::Accurate || e.confidence > verdict.confidence)) {
            verdict.kind = ZylArVerdict::Kind::Accurate;
            verdict.confidence = e.confidence;
            verdict.version = version;
        }
    }
    return verdict;
}
