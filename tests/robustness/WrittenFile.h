// Reads back a sound file the program wrote, with a parser of its own for each format: whether
// its header describes exactly the sample data the file holds, and that data.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/ZylFile.h"
#include "tests/robustness/Bytes.h"

namespace robust {

struct WrittenFile {
    bool exists = false;
    std::string fault;          // empty when the header describes the data exactly
    std::vector<uint8_t> data;  // the sample bytes, without headers
};

inline std::vector<uint8_t> ReadFileBytes(const std::string& path, bool& exists) {
    std::ifstream in(path, std::ios::binary);
    exists = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool Tag(const std::vector<uint8_t>& f, size_t at, const char* four) {
    return f.size() >= at + 4 && std::memcmp(f.data() + at, four, 4) == 0;
}

inline void ParseWave(const std::vector<uint8_t>& f, WrittenFile& w) {
    if (f.size() < 44 || !Tag(f, 0, "RIFF") || !Tag(f, 8, "WAVE") || !Tag(f, 12, "fmt ") ||
        !Tag(f, 36, "data")) {
        w.fault = "no 44-byte WAVE header";
        return;
    }
    const uint32_t held = static_cast<uint32_t>(f.size() - 44);
    const uint32_t channels = GetLE16(&f[22]), rate = GetLE32(&f[24]), bits = GetLE16(&f[34]);
    if (GetLE32(&f[4]) != held + 36 || GetLE32(&f[40]) != held) {
        w.fault = "sizes " + std::to_string(GetLE32(&f[40])) + " for " + std::to_string(held) +
                  " bytes of data";
    } else if (GetLE16(&f[20]) != 1 || GetLE32(&f[16]) != 16 ||
               GetLE32(&f[28]) != channels * bits / 8 * rate ||
               GetLE16(&f[32]) != channels * bits / 8) {
        w.fault = "inconsistent format chunk";
    }
    w.data.assign(f.begin() + 44, f.end());
}

inline void ParseAiff(const std::vector<uint8_t>& f, WrittenFile& w) {
    if (f.size() < 54 || !Tag(f, 0, "FORM") || !Tag(f, 8, "AIFF") || !Tag(f, 12, "COMM") ||
        !Tag(f, 38, "SSND")) {
        w.fault = "no 54-byte AIFF header";
        return;
    }
    const uint32_t held = static_cast<uint32_t>(f.size() - 54);
    const uint32_t frame = GetBE16(&f[20]) * GetBE16(&f[26]) / 8;
    if (GetBE32(&f[4]) != held + 46 || GetBE32(&f[42]) != held + 8 || frame == 0 ||
        GetBE32(&f[22]) != held / frame) {
        w.fault = "sizes " + std::to_string(GetBE32(&f[42])) + " for " + std::to_string(held) +
                  " bytes of data";
    }
    w.data.assign(f.begin() + 54, f.end());
}

// Creative Voice: the blocks must account for every byte, ending with the terminator.
inline void ParseVoc(const std::vector<uint8_t>& f, WrittenFile& w) {
    if (f.size() < 26 || std::memcmp(f.data(), "Creative Voice File\x1A", 20) != 0 ||
        GetLE16(&f[20]) != 26) {
        w.fault = "no Creative Voice header";
        return;
    }
    size_t at = 26;
    while (at < f.size() && f[at] != 0) {
        if (at + 4 > f.size()) {
            w.fault = "block header cut off";
            return;
        }
        const uint8_t type = f[at];
        const uint32_t length = GetLE24(&f[at + 1]);
        const size_t params = type == 1 ? 2 : type == 9 ? 12 : 0;
        if (type != 1 && type != 2 && type != 8 && type != 9) {
            w.fault = "unexpected block type " + std::to_string(type);
            return;
        }
        if (at + 4 + length > f.size() || length < params) {
            w.fault = "block of " + std::to_string(length) + " bytes at " + std::to_string(at) +
                      " in a file of " + std::to_string(f.size());
            return;
        }
        if (type != 8) {
            w.data.insert(w.data.end(), f.begin() + at + 4 + params, f.begin() + at + 4 + length);
        }
        at += 4 + length;
    }
    if (at + 1 != f.size()) {
        w.fault = at >= f.size() ? "no terminator" : "bytes after the terminator";
    }
}

inline void ParseMovie(const std::vector<uint8_t>& f, WrittenFile& w) {
    if (f.size() < 8 || !Tag(f, 4, "mdat")) {
        w.fault = "no mdat atom";
        return;
    }
    const uint32_t mdat = GetBE32(&f[0]);
    if (mdat < 8 || mdat + 619ull != f.size() || !Tag(f, mdat + 4, "moov") ||
        GetBE32(&f[mdat]) != 619) {
        w.fault = "mdat of " + std::to_string(mdat) + " and no 619-byte moov ending a file of " +
                  std::to_string(f.size());
        return;
    }
    w.data.assign(f.begin() + 8, f.begin() + mdat);
}

inline WrittenFile ReadWritten(const std::string& path, ZylFileType type) {
    WrittenFile w;
    std::vector<uint8_t> f = ReadFileBytes(path, w.exists);
    if (!w.exists)
        return w;
    switch (type) {
        case FileTypeWave:
            ParseWave(f, w);
            break;
        case FileTypeAiff:
            ParseAiff(f, w);
            break;
        case FileTypeVoc:
            ParseVoc(f, w);
            break;
        case FileTypeQTMovie:
            ParseMovie(f, w);
            break;
        default:
            w.data = f;
            break;
    }
    return w;
}

}  // namespace robust
