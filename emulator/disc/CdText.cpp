#include "emulator/disc/CdText.h"

#include <string>

namespace emu {

namespace {

// `text` in ISO-8859-1: UTF-8 is decoded when the whole text is valid UTF-8, else the bytes are
// taken as they are.
std::string ToLatin1(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= text.size())
            return text;
        uint32_t code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            uint8_t n = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
            if ((n & 0xC0) != 0x80)
                return text;
            code = code << 6 | (n & 0x3F);
        }
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

uint16_t CdTextCrc(const uint8_t* pack) {
    uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> BuildCdTextPacks(const DiscLayout& layout) {
    std::vector<uint8_t> packs;
    if (!layout.HasText())
        return packs;
    uint8_t sequence = 0;
    for (uint8_t type : {uint8_t{0x80}, uint8_t{0x81}}) {
        const std::vector<std::string>& list = type == 0x80 ? layout.titles : layout.performers;
        auto text = [&list](size_t number) {
            return number < list.size() ? ToLatin1(list[number]) : std::string();
        };
        bool any = false;
        for (const std::string& s : list)
            any = any || !s.empty();
        if (!any)
            continue;
        // The strings one after another, each closed by a NUL: the disc's (track 0), then every
        // track's. A pack names the track whose string its first byte belongs to and how many
        // characters of that string came before it (at most 15).
        std::vector<std::pair<uint8_t, std::string>> strings{{0, text(0)}};
        for (const DiscTrack& t : layout.tracks)
            strings.push_back({t.number, text(t.number)});
        uint8_t pack[kCdTextPackBytes] = {};
        size_t used = 0;
        for (const auto& [number, s] : strings) {
            for (size_t i = 0; i <= s.size(); ++i) {
                if (used == 0) {
                    if (sequence == 0xFF)  // a block holds at most 255 packs: the rest is lost
                        return packs;
                    pack[0] = type;
                    pack[1] = number;
                    pack[2] = sequence++;
                    pack[3] = static_cast<uint8_t>(i < 15 ? i : 15);
                }
                pack[4 + used++] = i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
                if (used == 12) {
                    uint16_t crc = CdTextCrc(pack);
                    pack[16] = static_cast<uint8_t>(crc >> 8);
                    pack[17] = static_cast<uint8_t>(crc);
                    packs.insert(packs.end(), pack, pack + kCdTextPackBytes);
                    used = 0;
                }
            }
        }
        if (used) {  // the last pack is padded with NULs
            while (used < 12)
                pack[4 + used++] = 0;
            uint16_t crc = CdTextCrc(pack);
            pack[16] = static_cast<uint8_t>(crc >> 8);
            pack[17] = static_cast<uint8_t>(crc);
            packs.insert(packs.end(), pack, pack + kCdTextPackBytes);
        }
    }
    return packs;
}

}  // namespace emu
