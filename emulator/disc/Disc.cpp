/*
 * Answers where a block lies on a disc of one or more sessions, serves spans of its sample stream,
 * and builds raw Mode 1 sectors. The lookups lean on tracks being in ascending order and treat
 * ranges as half-open, so a lead-out block belongs to no track. Stream reads use the same session
 * bounds to choose between the disc and zeros. Sector building runs in a fixed order, since each
 * checksum covers bytes written before it.
 */
#include "emulator/disc/Disc.h"

#include <algorithm>
#include <cstring>

namespace emu {

const DiscTrack* DiscLayout::TrackOf(int32_t block) const {
    if (tracks.empty() || block < tracks.front().start || block >= leadOut ||
        BetweenSessions(block))
        return nullptr;
    // The last track starting at or before the block wins, so a pregap block counts to the track
    // before.
    const DiscTrack* found = &tracks.front();
    for (const DiscTrack& t : tracks) {
        if (t.start > block)
            break;
        found = &t;
    }
    return found;
}

bool DiscLayout::HasText() const {
    for (const auto* list : {&titles, &performers})
        for (const std::string& text : *list)
            if (!text.empty())
                return true;
    return false;
}

const DiscTrack* DiscLayout::FirstTrackOf(uint8_t session) const {
    for (const DiscTrack& t : tracks)
        if (t.session == session)
            return &t;
    return nullptr;
}

int32_t DiscLayout::SessionLeadOut(uint8_t session) const {
    // Session 0 would index before the list, and the last session has no element in it; both get
    // `leadOut`.
    if (session >= 1 && session <= sessionLeadOuts.size() && session < LastSession())
        return sessionLeadOuts[session - 1];
    return leadOut;
}

bool DiscLayout::BetweenSessions(int32_t block) const {
    for (uint8_t s = 1; s < LastSession() && s <= sessionLeadOuts.size(); ++s) {
        const DiscTrack* next = FirstTrackOf(static_cast<uint8_t>(s + 1));
        if (next && block >= sessionLeadOuts[s - 1] && block < next->start)
            return true;
    }
    return false;
}

int32_t DiscLayout::ReadableEnd(int32_t block) const {
    for (uint8_t s = 1; s < LastSession(); ++s)
        if (block < SessionLeadOut(s))
            return SessionLeadOut(s);
    return leadOut;
}

// Each pass handles one run that is wholly recorded or wholly silent. With session 1's lead-out at
// block 1000 and session 2 starting at 12400, 1176 frames from block 999 become 588 read from the
// disc, then 588 zeros. When a read fails, the runs before it stay in `out`.
bool ReadStreamFrames(const Disc& disc, int64_t frame, uint32_t frames, uint8_t* out,
                      std::string& error) {
    const DiscLayout& layout = disc.Layout();
    const uint8_t sessions = std::max<uint8_t>(layout.LastSession(), 1);
    while (frames > 0) {
        uint32_t run = frames;  // the rest is zeros unless a recorded span comes first
        bool recorded = false;
        for (uint8_t s = 1; s <= sessions; ++s) {
            // Session s is recorded over [from, to): from block 0, or from its first track.
            const DiscTrack* first = layout.FirstTrackOf(s);
            const int64_t from = s == 1 || !first ? 0 : int64_t{first->start} * kFramesPerBlock;
            const int64_t to = int64_t{layout.SessionLeadOut(s)} * kFramesPerBlock;
            if (frame < from) {
                run = static_cast<uint32_t>(std::min<int64_t>(frames, from - frame));
                break;
            }
            if (frame < to) {
                run = static_cast<uint32_t>(std::min<int64_t>(frames, to - frame));
                recorded = true;
                break;
            }
        }
        if (recorded) {
            if (!disc.ReadFrames(frame, run, out, error))
                return false;
        } else {
            std::memset(out, 0, static_cast<size_t>(run) * 4);
        }
        frame += run;
        frames -= run;
        out += static_cast<size_t>(run) * 4;
    }
    return true;
}

namespace {

// Error detection code: the CRC of the sector's first 2064 bytes, low bit first.
struct EdcTable {
    uint32_t v[256];
    EdcTable() {
        // Each entry is one byte's effect on the CRC after eight shifts: v[128] ends as
        // 0xD8018001.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t e = i;
            for (int j = 0; j < 8; ++j)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            v[i] = e;
        }
    }
};

// GF(2^8) tables for the Reed-Solomon product code (x^8 + x^4 + x^3 + x^2 + 1).
struct GfTables {
    uint8_t f[256];
    uint8_t b[256];
    GfTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            // f doubles in the field and b undoes multiplying by 3: for i = 0x80, j is 0x1D, so
            // b[0x9D] = 0x80.
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = static_cast<uint8_t>(j);
            b[i ^ j] = static_cast<uint8_t>(i);
        }
    }
};

const EdcTable kEdc;
const GfTables kGf;

// One parity set: `majorCount` codewords of `minorCount` bytes taken from `src` with the given
// stride, their two parity bytes written to dest[major] and dest[major + majorCount].
void ComputeParity(const uint8_t* src, uint32_t majorCount, uint32_t minorCount, uint32_t majorMult,
                   uint32_t minorInc, uint8_t* dest) {
    uint32_t size = majorCount * minorCount;
    for (uint32_t major = 0; major < majorCount; ++major) {
        // Even and odd bytes form separate codewords: for P, major 3 starts at byte 3 and steps by
        // 86.
        uint32_t index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minorCount; ++minor) {
            uint8_t t = src[index];
            index += minorInc;
            // Q's diagonals run off the end and wrap; one subtraction is enough because the step
            // is below `size`.
            if (index >= size)
                index -= size;
            a ^= t;
            b ^= t;
            a = kGf.f[a];
        }
        // Solves 3 * p0 = 2 * a ^ b, so that data and both parity bytes XOR to zero, plainly and
        // weighted by powers of 2.
        a = kGf.b[kGf.f[a] ^ b];
        dest[major] = a;
        dest[major + majorCount] = a ^ b;
    }
}

uint8_t Bcd(uint8_t v) {
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

}  // namespace

void BuildSectorHeader(int32_t block, uint8_t mode, uint8_t* sector) {
    sector[0] = 0;
    std::memset(sector + 1, 0xFF, 10);
    sector[11] = 0;
    uint8_t m, s, f;
    BlockToMsf(block, m, s, f);
    // Block 16 is 00:02:16, stored as the bytes 00 02 16 in hex.
    sector[12] = Bcd(m);
    sector[13] = Bcd(s);
    sector[14] = Bcd(f);
    sector[15] = mode;
}

void BuildMode1Sector(int32_t block, const uint8_t* userData, uint8_t* sector) {
    BuildSectorHeader(block, 1, sector);
    std::memcpy(sector + 16, userData, kDataBlockBytes);
    // Covers sync, header and data (16 + 2048 bytes), so they must be in place first; stored low
    // byte first.
    uint32_t edc = 0;
    for (int i = 0; i < 2064; ++i)
        edc = (edc >> 8) ^ kEdc.v[(edc ^ sector[i]) & 0xFF];
    for (int i = 0; i < 4; ++i)
        sector[2064 + i] = static_cast<uint8_t>(edc >> (8 * i));
    // These bytes lie inside the parity's range and must be set before it is computed.
    std::memset(sector + 2068, 0, 8);
    ComputeParity(sector + 12, 86, 24, 2, 86, sector + 2076);         // P parity
    // Q spans 52 * 43 = 2236 bytes, the 2064 that P covers plus P's own 172, so P must come first.
    ComputeParity(sector + 12, 52, 43, 86, 88, sector + 2076 + 172);  // Q parity
}

}  // namespace emu
