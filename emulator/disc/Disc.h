// A disc an emulated drive can hold: its table of contents and its raw 2352-byte sectors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

constexpr uint32_t kRawBlockBytes = 2352;
constexpr uint32_t kDataBlockBytes = 2048;
constexpr uint32_t kFramesPerBlock = 588;  // stereo 16-bit sample frames in one raw block
constexpr int32_t kLeadInBlocks = 150;     // block 0 is at 00:02:00

struct DiscTrack {
    uint8_t number = 0;
    int32_t start = 0;  // first block (INDEX 01)
    bool data = false;  // a Mode 1 data track, else audio
    uint8_t flags = 0;  // control bits beside the data bit: 0x01 pre-emphasis, 0x02 copy
                        // permitted, 0x08 four channels
};

struct DiscLayout {
    std::vector<DiscTrack> tracks;  // consecutive numbers, ascending starts
    int32_t leadOut = 0;            // first block after the last track
    std::string catalogue;          // 13 digits, or empty when the disc has none

    // The track holding `block`, or null outside [first track start, lead-out).
    const DiscTrack* TrackOf(int32_t block) const;
    uint8_t FirstTrack() const { return tracks.empty() ? 0 : tracks.front().number; }
    uint8_t LastTrack() const { return tracks.empty() ? 0 : tracks.back().number; }
};

class Disc {
  public:
    virtual ~Disc() = default;
    virtual const DiscLayout& Layout() const = 0;
    // Fills `frames` x 4 bytes of the raw sector stream starting at sample frame `frame`
    // (block b begins at frame b x 588); frames before block 0 and from the lead-out on are
    // zeros. Returns false with `error` set when the medium cannot be read.
    virtual bool ReadFrames(int64_t frame, uint32_t frames, uint8_t* out,
                            std::string& error) const = 0;
    // Short text naming the disc for messages ("demo", the CUE path).
    virtual std::string Name() const = 0;
};

// Block number <-> minutes, seconds and frames on the disc (block 0 = 00:02:00).
inline int32_t MsfToBlock(int m, int s, int f) {
    return (m * 60 + s) * 75 + f - kLeadInBlocks;
}
inline void BlockToMsf(int32_t block, uint8_t& m, uint8_t& s, uint8_t& f) {
    int32_t a = block + kLeadInBlocks;
    if (a < 0)
        a = 0;
    m = static_cast<uint8_t>(a / (60 * 75));
    s = static_cast<uint8_t>((a / 75) % 60);
    f = static_cast<uint8_t>(a % 75);
}

// Builds the raw Mode 1 sector of `block` around its 2048 bytes of user data: sync pattern,
// header, data, EDC and the P/Q parity.
void BuildMode1Sector(int32_t block, const uint8_t* userData, uint8_t* sector);

}  // namespace emu
