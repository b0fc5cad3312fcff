// Builds raw tables of contents for the disc-model tests.
#pragma once

#include <cstring>
#include <vector>

#include "drivers/common/ZylDrv.h"

namespace disc_test {

struct Track {
    uint32_t block;
    bool data = false;
};

// A table with tracks numbered from first, followed by a lead-out descriptor at leadOut.
inline CDToc MakeToc(uint8_t first, const std::vector<Track>& tracks, uint32_t leadOut) {
    CDToc toc;
    std::memset(&toc, 0, sizeof toc);
    toc.firstTrack = first;
    toc.lastTrack = static_cast<uint8_t>(first + tracks.size() - 1);
    for (size_t i = 0; i < tracks.size(); ++i) {
        toc.entries[i].adrControl = tracks[i].data ? 0x14 : 0x10;
        toc.entries[i].track = static_cast<uint8_t>(first + i);
        toc.entries[i].address = tracks[i].block;
    }
    toc.entries[tracks.size()].adrControl = 0x10;
    toc.entries[tracks.size()].track = 0xAA;
    toc.entries[tracks.size()].address = leadOut;
    return toc;
}

}  // namespace disc_test
