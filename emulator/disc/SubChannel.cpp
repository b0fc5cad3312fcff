#include "emulator/disc/SubChannel.h"

#include <algorithm>
#include <cstring>

namespace emu {

namespace {

uint8_t ControlOf(const DiscTrack& t) {
    return static_cast<uint8_t>((t.data ? 0x04 : 0x00) | (t.flags & 0x0B));
}

// The first block of a track's pregap; track 1's pause begins with the disc, at -150.
int64_t PregapStart(const DiscLayout& layout, size_t i) {
    const DiscTrack& t = layout.tracks[i];
    return i == 0 ? -kLeadInBlocks : int64_t{t.start} - t.pregap;
}

void PutMsf(uint8_t* p, int64_t blocks) {
    if (blocks < 0)
        blocks = 0;
    p[0] = ToBcd(static_cast<int>(blocks / 4500));
    p[1] = ToBcd(static_cast<int>(blocks / 75 % 60));
    p[2] = ToBcd(static_cast<int>(blocks % 75));
}

void SetCrc(QFrame& q) {
    const uint16_t crc = QCrc(q.data());
    q[10] = static_cast<uint8_t>(crc >> 8);
    q[11] = static_cast<uint8_t>(crc);
}

// Whether `block` lies in the program area of a session (from -150, or a later session's first
// pregap, up to that session's lead-out): where catalogue and ISRC frames are recorded.
bool InProgramArea(const DiscLayout& layout, int64_t block) {
    if (block < -kLeadInBlocks || block >= layout.leadOut)
        return false;
    const QPlace p = PlaceOf(layout, block);
    return p.number != 0xAA && p.number != 0;
}

}  // namespace

uint8_t ToBcd(int v) {
    if (v < 0)
        v = 0;
    if (v > 159)
        v = 159;
    return static_cast<uint8_t>((v / 10) << 4 | (v % 10));
}

uint8_t IsrcCode(char c) {
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(0x11 + (c - 'A'));
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(0x11 + (c - 'a'));
    return 0;
}

QPlace PlaceOf(const DiscLayout& layout, int64_t block) {
    QPlace p;
    if (layout.tracks.empty())
        return p;
    if (block < -kLeadInBlocks) {
        p.number = 0;
        p.index = 0;
        p.relative = block + kLeadInBlocks;
        p.control = ControlOf(layout.tracks.front());
        return p;
    }
    if (block >= layout.leadOut) {
        p.number = 0xAA;
        p.relative = block - layout.leadOut;
        p.control = ControlOf(layout.tracks.back());
        return p;
    }
    size_t at = 0;
    for (size_t i = 0; i < layout.tracks.size(); ++i)
        if (PregapStart(layout, i) <= block)
            at = i;
    const DiscTrack& t = layout.tracks[at];
    // After a session's last track and before the next session's first pregap: that session's
    // lead-out (and the next one's lead-in, which no read reaches).
    if (at + 1 < layout.tracks.size() && layout.tracks[at + 1].session != t.session &&
        block >= layout.SessionLeadOut(t.session)) {
        p.number = 0xAA;
        p.relative = block - layout.SessionLeadOut(t.session);
        p.control = ControlOf(t);
        return p;
    }
    p.track = &t;
    p.number = t.number;
    p.control = ControlOf(t);
    p.relative = block - t.start;
    if (block < t.start) {
        p.index = 0;
        return p;
    }
    p.index = 1;
    for (int32_t i : t.indexes)
        if (i <= block && p.index < 99)
            ++p.index;
    return p;
}

QFrame PositionQ(const DiscLayout& layout, int64_t block) {
    QFrame q{};
    const QPlace p = PlaceOf(layout, block);
    q[0] = static_cast<uint8_t>(p.control << 4 | 0x01);
    if (p.number == 0 && block < -kLeadInBlocks) {
        // A lead-in frame as a drive sees it while it settles before the disc's start: the
        // pointer to the first track, with the lead-in's running time.
        q[1] = 0x00;
        q[2] = 0xA0;
        PutMsf(q.data() + 3, 450000 + p.relative);
        q[7] = ToBcd(layout.tracks.empty() ? 1 : layout.tracks.front().number);
        q[8] = 0x00;  // disc type: CD-DA or CD-ROM
        q[9] = 0x00;
        SetCrc(q);
        return q;
    }
    q[1] = p.number == 0xAA ? 0xAA : ToBcd(p.number);
    q[2] = ToBcd(p.index);
    // In a pregap the time counts down to 00:00:00 at its last block; elsewhere it counts up from
    // the track's (or the lead-out's) first block.
    PutMsf(q.data() + 3, p.relative < 0 ? -p.relative - 1 : p.relative);
    q[6] = 0;
    PutMsf(q.data() + 7, block + kLeadInBlocks);
    SetCrc(q);
    return q;
}

QFrame DiscQ(const DiscLayout& layout, int64_t block) {
    const int64_t absolute = block + kLeadInBlocks;
    const int64_t phase = absolute >= 0 ? absolute % kQModePeriod : -1;
    if (phase == kQCataloguePhase && layout.catalogue.size() == 13 &&
        InProgramArea(layout, block)) {
        QFrame q{};
        q[0] = static_cast<uint8_t>(PlaceOf(layout, block).control << 4 | 0x02);
        for (int k = 0; k < 13; ++k) {
            const uint8_t digit = static_cast<uint8_t>(layout.catalogue[k] - '0');
            q[1 + k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? digit << 4 : digit);
        }
        q[9] = ToBcd(static_cast<int>(absolute % 75));
        SetCrc(q);
        return q;
    }
    if (phase == kQIsrcPhase && InProgramArea(layout, block)) {
        const QPlace p = PlaceOf(layout, block);
        if (p.track && !p.track->data && p.index >= 1 && p.track->isrc.size() == 12) {
            const std::string& isrc = p.track->isrc;
            QFrame q{};
            q[0] = static_cast<uint8_t>(p.control << 4 | 0x03);
            // Five characters of six bits, two zero bits, seven digits of four bits, four zero
            // bits: bytes 1 to 8.
            uint64_t bits = 0;
            for (int k = 0; k < 5; ++k)
                bits = bits << 6 | IsrcCode(isrc[k]);
            bits <<= 2;
            for (int k = 5; k < 12; ++k)
                bits = bits << 4 | static_cast<uint64_t>((isrc[k] - '0') & 0x0F);
            bits <<= 4;
            for (int k = 0; k < 8; ++k)
                q[1 + k] = static_cast<uint8_t>(bits >> (56 - 8 * k));
            q[9] = ToBcd(static_cast<int>(absolute % 75));
            SetCrc(q);
            return q;
        }
    }
    return PositionQ(layout, block);
}

uint16_t QCrc(const uint8_t* frame) {
    uint16_t crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= static_cast<uint16_t>(frame[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

bool QCrcGood(const QFrame& q) {
    const uint16_t crc = QCrc(q.data());
    return q[10] == static_cast<uint8_t>(crc >> 8) && q[11] == static_cast<uint8_t>(crc);
}

bool PFlag(const DiscLayout& layout, int64_t block) {
    const QPlace p = PlaceOf(layout, block);
    if (p.number == 0xAA) {
        // Silent for two seconds, then on and off each half second... as writers record it:
        // off for the first 150 blocks, then alternating every 75.
        return p.relative >= 150 && p.relative % 150 < 75;
    }
    return p.index == 0;
}

void InterleavePw(const QFrame& q, bool p, uint8_t* out) {
    for (int i = 0; i < 96; ++i) {
        const bool qBit = (q[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1;
        out[i] = static_cast<uint8_t>((p ? 0x80 : 0) | (qBit ? 0x40 : 0));
    }
}

bool FindCodeFrame(const DiscLayout& layout, int adr, uint8_t track, int64_t from, int64_t& found) {
    const int phase = adr == 2 ? kQCataloguePhase : kQIsrcPhase;
    if (adr == 3 && PlaceOf(layout, from).number != track)
        for (const DiscTrack& t : layout.tracks)
            if (t.number == track)
                from = t.start;
    auto matches = [&](int64_t block) {
        const QFrame q = DiscQ(layout, block);
        return (q[0] & 0x0F) == adr && (adr != 3 || PlaceOf(layout, block).number == track);
    };
    // The first block at or after `at` whose absolute frame has the phase.
    auto next = [&](int64_t at) {
        const int64_t absolute = std::max<int64_t>(at + kLeadInBlocks, 0);
        int64_t n = absolute - absolute % kQModePeriod + phase;
        if (n < absolute)
            n += kQModePeriod;
        return n - kLeadInBlocks;
    };
    for (int64_t b = next(from); b < layout.leadOut; b += kQModePeriod)
        if (matches(b))
            return found = b, true;
    for (int64_t b = next(-kLeadInBlocks); b < from && b < layout.leadOut; b += kQModePeriod)
        if (matches(b))
            return found = b, true;
    return false;
}

}  // namespace emu
