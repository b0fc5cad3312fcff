/*
 * Fetches the CD-TEXT of the disc in the drive and keeps its titles and performers, indexed by
 * track. LoadNames sends the read command through the interface and gives the reply to Parse,
 * which joins the text pieces of the packs into strings and drops those it cannot vouch for.
 * GetCDTitle and GetTrackName then copy from the cached titles without asking the drive, so they
 * return nothing until a load or a Parse has succeeded.
 */
#include "engine/names/CDTextNames.h"

#include <cstring>

#include "drivers/common/ZylDrv.h"
#include "engine/interface/Interface.h"

namespace {

constexpr size_t kPackBytes = 18;
constexpr size_t kTracks = 100;
constexpr size_t kMaxText = 1024;  // bytes of one string, far above what a block can hold

// The CRC covers the first 16 bytes, with polynomial 0x1021 and a start value of 0, and is stored
// inverted, high byte first. An all-zero pack therefore fails: its CRC is 0, which would be stored
// as 0xFFFF.
bool CrcGood(const uint8_t* pack) {
    uint16_t crc = 0;
    for (size_t i = 0; i < 16; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc) == (pack[16] << 8 | pack[17]);
}

void AppendLatin1(std::string& out, uint8_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        out += ' ';  // control characters have no place in a name
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        // Every Latin-1 character from 0xA0 up takes two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool Copy(const std::string& text, char* buffer, uint16_t size) {
    if (text.empty() || !buffer || size == 0)
        return false;
    size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

}  // namespace

CCDTextNames::CCDTextNames(CInterface* interface, uint32_t driveId)
    : m_interface(interface), m_driveId(driveId), m_titles(kTracks), m_performers(kTracks) {}

bool CCDTextNames::LoadNames() {
    // Cleared before anything can fail, so the names of an earlier disc do not outlive a failed
    // read.
    m_titles.assign(kTracks, std::string());
    m_performers.assign(kTracks, std::string());
    if (!m_interface)
        return false;
    // A block holds at most 255 packs; the allocation length leaves room for all eight blocks.
    std::vector<uint8_t> reply(4 + 8 * 256 * kPackBytes, 0);
    // The buffer is 4 + 8 * 256 * 18 = 36868 bytes, sent in the command as 0x90 0x04.
    const uint16_t allocation =
        static_cast<uint16_t>(reply.size() > 0xFFFF ? 0xFFFF : reply.size());
    GenericScsi record = {};
    const uint8_t cdb[10] = {0x43,
                             0,
                             5,
                             0,
                             0,
                             0,
                             0,
                             static_cast<uint8_t>(allocation >> 8),
                             static_cast<uint8_t>(allocation),
                             0};
    std::memcpy(record.cdb, cdb, sizeof cdb);
    record.cdbLength = sizeof cdb;
    record.data = reply.data();
    record.dataLength = allocation;
    if (m_interface->Ioctl(m_driveId, ZYL_IOCTL_PASSTHROUGH, &record))
        return false;  // no CD-TEXT on this drive or disc
    return Parse(reply.data(), allocation);
}

// The table of contents is ignored; the names come from whatever disc is in the drive.
bool CCDTextNames::SetDisc(const CCDToc&, uint32_t) {
    return LoadNames();
}

bool CCDTextNames::Parse(const uint8_t* reply, size_t length) {
    m_titles.assign(kTracks, std::string());
    m_performers.assign(kTracks, std::string());
    if (!reply || length < 4)
        return false;
    // The length in the header does not count its own two bytes. A value of 38 gives an end of 40,
    // room for packs at 4 and 22; the end is also held to the bytes really passed in.
    size_t end = std::min<size_t>(length, 2u + (reply[0] << 8 | reply[1]));
    // Per pack type: the track whose string is in progress, and whether a refused pack broke it.
    struct Stream {
        std::vector<std::string>* strings;
        int track = -1;
        bool broken = false;
        // No sequence byte equals -2 + 1, so a stream whose first pack already continues a string
        // has that string refused.
        int lastSequence = -2;
        std::vector<bool> refused = std::vector<bool>(kTracks, false);
        std::vector<bool> closed = std::vector<bool>(kTracks, false);
    } streams[2] = {{&m_titles}, {&m_performers}};
    for (size_t at = 4; at + kPackBytes <= end; at += kPackBytes) {
        const uint8_t* pack = reply + at;
        if (pack[0] != 0x80 && pack[0] != 0x81)
            continue;
        Stream& s = streams[pack[0] - 0x80];
        const bool good = CrcGood(pack);
        // Byte 3 holds the double-byte flag in its top bit, the block number in the next three and
        // the character position in the low four.
        const uint8_t block = pack[3] >> 4 & 0x07;
        if (block != 0 || (pack[3] & 0x80))
            continue;  // another language's block, or double-byte text
        if (!good || pack[1] >= kTracks) {
            s.broken = true;  // the strings it held parts of are lost
            if (s.track >= 0)
                s.refused[static_cast<size_t>(s.track)] = true;
            continue;
        }
        int track = pack[1];
        // A pack after a refused one, or out of order, continuing a string: that string is lost.
        bool continues = (pack[3] & 0x0F) != 0;
        // The low four bits are 0 when the pack starts a new string, which owes nothing to earlier
        // packs and so survives a gap before it.
        if (continues && (s.broken || pack[2] != s.lastSequence + 1 || track != s.track))
            s.refused[static_cast<size_t>(track)] = true;
        s.broken = false;
        s.lastSequence = pack[2];
        s.track = track;
        // A pack can end one string and begin the next: each NUL moves on to the following track.
        // s.track keeps the track reached, for comparison with the next pack's own track number.
        for (size_t i = 4; i < 16 && s.track < static_cast<int>(kTracks); ++i) {
            std::string& text = (*s.strings)[static_cast<size_t>(s.track)];
            if (pack[i] == 0) {
                s.closed[static_cast<size_t>(s.track)] = true;
                ++s.track;
            } else if (text.size() < kMaxText) {
                AppendLatin1(text, pack[i]);
            }
        }
    }
    bool any = false;
    for (Stream& s : streams) {
        for (size_t t = 0; t < kTracks; ++t) {
            std::string& text = (*s.strings)[t];
            // Done after the loop because later packs may still append to a refused string. A
            // string whose closing NUL never came is dropped as incomplete.
            if (s.refused[t] || !s.closed[t])
                text.clear();
            any = any || !text.empty();
        }
    }
    return any;
}

bool CCDTextNames::GetCDTitle(char* buffer, uint16_t size) {
    return Copy(m_titles[0], buffer, size);
}

bool CCDTextNames::GetTrackName(uint8_t track, char* buffer, uint16_t size) {
    // Index 0 holds the disc title, so it is not given out as a track name.
    return track > 0 && track < kTracks && Copy(m_titles[track], buffer, size);
}
