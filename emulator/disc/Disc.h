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
// Between the first session's last track and the second session's first one: the first
// session's lead-out (6750 blocks), the second one's lead-in (4500) and its first pregap (150).
constexpr int32_t kSessionGapBlocks = 11400;

struct DiscTrack {
    uint8_t number = 0;
    int32_t start = 0;    // first block (INDEX 01)
    bool data = false;    // a Mode 1 data track, else audio
    uint8_t flags = 0;    // control bits beside the data bit: 0x01 pre-emphasis, 0x02 copy
                          // permitted, 0x08 four channels
    uint8_t session = 1;  // 1, 2, ...: never lower than the track before's
    // What the sub-channel says beside the table of contents: the blocks of INDEX 00 before
    // `start` (the pregap, taken from the end of the track before; track 1's reaches back to the
    // disc's start whatever this says), the first blocks of INDEX 02, 03, ... (ascending, after
    // `start`), and the ISRC (5 letters or digits, then 7 digits; empty when none).
    int32_t pregap = 0;
    std::vector<int32_t> indexes = {};
    std::string isrc = {};
};

struct DiscLayout {
    std::vector<DiscTrack> tracks;  // consecutive numbers, ascending starts
    int32_t leadOut = 0;            // first block after the last track
    std::string catalogue;          // 13 digits, or empty when the disc has none
    // CD-TEXT titles and performers by track number, element 0 the disc's; missing or empty
    // elements: none. As the sheet wrote them (UTF-8 or ISO-8859-1).
    std::vector<std::string> titles, performers;
    // On a disc of several sessions, the lead-out of every session but the last (whose lead-out
    // is `leadOut`), in order: element s - 1 is the first block after session s's last track.
    // Empty on a disc of one session. Nothing between a session's lead-out and the next
    // session's first track can be read.
    std::vector<int32_t> sessionLeadOuts;

    // The track holding `block`, or null outside [first track start, lead-out) and between
    // sessions.
    const DiscTrack* TrackOf(int32_t block) const;
    uint8_t FirstTrack() const { return tracks.empty() ? 0 : tracks.front().number; }
    uint8_t LastTrack() const { return tracks.empty() ? 0 : tracks.back().number; }
    // True when the disc or one of its tracks has a title or a performer.
    bool HasText() const;
    uint8_t LastSession() const { return tracks.empty() ? 0 : tracks.back().session; }
    // The first track of `session`, or null when no track is in it.
    const DiscTrack* FirstTrackOf(uint8_t session) const;
    // The first block after the last track of `session`: its lead-out.
    int32_t SessionLeadOut(uint8_t session) const;
    // True for a block from a session's lead-out up to the next session's first track.
    bool BetweenSessions(int32_t block) const;
    // The end of the readable blocks from `block` on: the lead-out of the session it lies in
    // (`leadOut` before block 0, between sessions and beyond the disc).
    int32_t ReadableEnd(int32_t block) const;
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

// Disc::ReadFrames for any span of the sector stream: the frames of the sessions' recorded
// blocks come from the disc, everything else (before block 0, between sessions, from the lead-out
// on) is zeros without asking the disc, so a disc source only ever sees spans inside its
// recorded area.
bool ReadStreamFrames(const Disc& disc, int64_t frame, uint32_t frames, uint8_t* out,
                      std::string& error);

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

// Writes the sync pattern and the header (address and `mode`) of a raw sector: its first 16 bytes.
void BuildSectorHeader(int32_t block, uint8_t mode, uint8_t* sector);

// Builds the raw Mode 1 sector of `block` around its 2048 bytes of user data: sync pattern,
// header, data, EDC and the P/Q parity.
void BuildMode1Sector(int32_t block, const uint8_t* userData, uint8_t* sector);

}  // namespace emu
