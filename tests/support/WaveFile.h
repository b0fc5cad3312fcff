// A WAVE file read on its own terms, independently of the program's reader: every chunk inside
// the file, the RIFF size counting exactly the chunks and their pad bytes, a PCM format chunk
// consistent with itself, and the data chunk's samples.
#pragma once

#include <fstream>
#include <string>

#include "tests/support/Bytes.h"

struct WaveFile {
    bool exists = false;
    std::string fault;  // empty when the file is a well-formed PCM WAVE file
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    Bytes data;  // the data chunk's sample bytes
    bool Good() const { return exists && fault.empty(); }
};

inline WaveFile ParseWave(const Bytes& f) {
    WaveFile w;
    w.exists = true;
    if (f.size() < 12 || Tag(f, 0) != "RIFF" || Tag(f, 8) != "WAVE") {
        w.fault = "no RIFF WAVE header";
        return w;
    }
    if (LE32(f, 4) != f.size() - 8) {
        w.fault = "RIFF size " + std::to_string(LE32(f, 4)) + " for a file of " +
                  std::to_string(f.size()) + " bytes";
        return w;
    }
    bool format = false;
    bool data = false;
    for (size_t at = 12; at < f.size();) {
        if (f.size() - at < 8) {
            w.fault = "a chunk header cut short at " + std::to_string(at);
            return w;
        }
        const std::string id = Tag(f, at);
        const uint32_t size = LE32(f, at + 4);
        // Every chunk of odd length is followed by a zero pad byte.
        const size_t pad = size & 1;
        if (size + pad > f.size() - at - 8) {
            w.fault = "chunk " + id + " of " + std::to_string(size) + " bytes" +
                      (pad ? " and its pad byte" : "") + " runs past the end";
            return w;
        }
        if (pad && f[at + 8 + size] != 0) {
            w.fault = "chunk " + id + ": a pad byte that is not zero";
            return w;
        }
        if (id == "fmt ") {
            if (size < 16 || LE16(f, at + 8) != 1) {
                w.fault = "not a PCM format chunk";
                return w;
            }
            w.channels = static_cast<uint16_t>(LE16(f, at + 10));
            w.rate = LE32(f, at + 12);
            w.bits = static_cast<uint16_t>(LE16(f, at + 22));
            const uint32_t frame = w.channels * w.bits / 8u;
            if (w.channels == 0 || frame == 0 || LE16(f, at + 20) != frame ||
                LE32(f, at + 16) != frame * w.rate) {
                w.fault = "inconsistent format chunk";
                return w;
            }
            format = true;
        } else if (id == "data") {
            w.data.assign(f.begin() + static_cast<long>(at) + 8,
                          f.begin() + static_cast<long>(at + 8 + size));
            data = true;
        }
        at += 8 + size + pad;
    }
    if (!format || !data) {
        w.fault = format ? "no data chunk" : "no format chunk";
    }
    return w;
}

// The file at path parsed; exists false when it cannot be read.
inline WaveFile ReadWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return WaveFile{};
    }
    return ParseWave(ReadFileBytes(path));
}
