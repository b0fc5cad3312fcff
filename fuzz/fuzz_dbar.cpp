// Fuzzes the AccurateRip response parser with arbitrary bytes: a response it accepts is made of
// whole chunks that write back to exactly the bytes read, and a verdict over it never reads past
// a chunk's tracks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/verify/AccurateRip.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZylArResponse response;
    std::string error;
    if (!ZylParseArResponse(data, size, response, error)) {
        if (error.empty()) {
            std::fprintf(stderr, "fuzz_dbar: refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    std::vector<uint8_t> again;
    for (const ZylArChunk& c : response.chunks) {
        again.push_back(static_cast<uint8_t>(c.tracks.size()));
        Put32(again, c.id1);
        Put32(again, c.id2);
        Put32(again, c.cddb);
        for (const ZylArEntry& e : c.tracks) {
            again.push_back(e.confidence);
            Put32(again, e.checksum);
            Put32(again, e.offsetFind);
        }
        ZylTrackSums sums;
        sums.arV1 = c.tracks.front().checksum;
        for (uint32_t i = 0; i < c.tracks.size() + 1; ++i) {
            ZylArVerdictFor(response, c.id1, c.id2, c.cddb, static_cast<uint32_t>(c.tracks.size()),
                            i, sums);
        }
    }
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) {
        std::fprintf(stderr, "fuzz_dbar: the response does not write back to its bytes\n");
        std::abort();
    }
    return 0;
}
