// Reads back a sound file the program wrote, with a parser of its own for each format: whether
// its header describes exactly the sample data the file holds, and that data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/ZylFile.h"
#include "tests/support/Bytes.h"
#include "tests/support/WaveFile.h"

namespace robust {

// A missing file also leaves fault empty, so exists has to be checked before fault means anything.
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

// The length is tested first, so a file too short to hold the tag gives false and is not read past
// its end.
inline bool Tag(const std::vector<uint8_t>& f, size_t at, const char* four) {
    return f.size() >= at + 4 && std::memcmp(f.data() + at, four, 4) == 0;
}

inline void ParseWaveFile(const std::vector<uint8_t>& f, WrittenFile& w) {
    const WaveFile wave = ParseWave(f);
    w.fault = wave.fault;
    w.data = wave.data;
}

// AIFF as this system writes it: the 54-byte header, the samples, and a pad byte after an odd
// number of them.
inline void ParseAiff(const std::vector<uint8_t>& f, WrittenFile& w) {
    // The size test comes first and returns on failure, which keeps every fixed offset read below
    // inside the file.
    if (f.size() < 54 || !Tag(f, 0, "FORM") || !Tag(f, 8, "AIFF") || !Tag(f, 12, "COMM") ||
        !Tag(f, 38, "SSND")) {
        w.fault = "no 54-byte AIFF header";
        return;
    }
    const uint32_t held = static_cast<uint32_t>(f.size() - 54);
    // Bytes per frame, from channels times bits per sample: 2 channels of 16 bits give 4.
    const uint32_t frame = BE16(&f[20]) * BE16(&f[26]) / 8;
    // The SSND size also counts 8 bytes of offset and block size ahead of the samples. A smaller
    // value gives 0 here, not a wrapped number.
    const uint32_t n = BE32(&f[42]) >= 8 ? BE32(&f[42]) - 8 : 0;
    // For 1001 bytes of 8-bit mono, held is 1002 with the pad, the FORM size 1048 and the frame
    // count 1001. A zero frame is caught before the division.
    if (BE32(&f[42]) < 8 || n + (n & 1) != held || BE32(&f[4]) != held + 46 || frame == 0 ||
        BE32(&f[22]) != n / frame) {
        w.fault = "sizes " + std::to_string(BE32(&f[42])) + " for " + std::to_string(held) +
                  " bytes of data";
    } else if ((n & 1) && f.back() != 0) {
        w.fault = "a pad byte that is not zero";
    }
    // Data is kept even when a fault was found; the smaller of the two sizes leaves out the pad
    // byte and stays within the file.
    w.data.assign(f.begin() + 54, f.begin() + 54 + std::min(n, held));
}

// Creative Voice: the blocks must account for every byte, ending with the terminator.
inline void ParseVoc(const std::vector<uint8_t>& f, WrittenFile& w) {
    if (f.size() < 26 || std::memcmp(f.data(), "Creative Voice File\x1A", 20) != 0 ||
        LE16(&f[20]) != 26) {
        w.fault = "no Creative Voice header";
        return;
    }
    // Blocks start after the 26-byte header. Each has a type byte and a 3-byte length, except the
    // terminator, which is a single zero byte.
    size_t at = 26;
    while (at < f.size() && f[at] != 0) {
        if (at + 4 > f.size()) {
            w.fault = "block header cut off";
            return;
        }
        const uint8_t type = f[at];
        const uint32_t length = LE24(&f[at + 1]);
        // Parameter bytes that precede the samples and are counted in the length. A type 1 block
        // of length 1002 at 26 holds 1000 sample bytes, and the next block starts at 1032.
        const size_t params = type == 1 ? 2 : type == 9 ? 12 : 0;
        if (type != 1 && type != 2 && type != 8 && type != 9) {
            w.fault = "unexpected block type " + std::to_string(type);
            return;
        }
        // A length below params would turn the copied range backwards.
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
    const uint32_t mdat = BE32(&f[0]);
    // The mdat size includes its own 8-byte header, so moov starts at that offset: 1000 sample
    // bytes give 1008 and a file of 1627. The 64-bit sum cannot wrap for a huge size field.
    if (mdat < 8 || mdat + 619ull != f.size() || !Tag(f, mdat + 4, "moov") ||
        BE32(&f[mdat]) != 619) {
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
            ParseWaveFile(f, w);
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
            // Other types are taken as bare samples, with no header to find fault with.
            w.data = f;
            break;
    }
    return w;
}

}  // namespace robust
