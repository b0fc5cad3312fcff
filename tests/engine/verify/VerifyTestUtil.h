// Helpers of the verification tests: deterministic audio, WAVE images for the peer programs and
// running a program for its output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/files/FileTestUtil.h"

// frames sample frames of varied, non-repeating audio (a linear congruential sequence), with
// stretches of zero samples so that the zero-skipping CRC has something to skip.
inline Bytes MakeAudio(size_t frames, uint32_t seed) {
    Bytes data(frames * 4);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(x >> 24);
    }
    for (size_t i = 0; i + 2 <= data.size(); i += 2) {
        if ((i / 2) % 97 < 5) {
            data[i] = data[i + 1] = 0;
        }
    }
    return data;
}

// A 44100 Hz 16-bit stereo WAVE image of the samples.
inline Bytes WaveImage(const Bytes& samples) {
    Bytes w(44 + samples.size());
    auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i)
            w[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint32_t v) {
        w[at] = static_cast<uint8_t>(v);
        w[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    const char* tags = "RIFF\0\0\0\0WAVEfmt ";
    for (size_t i = 0; i < 16; ++i)
        w[i] = static_cast<uint8_t>(tags[i]);
    put32(4, static_cast<uint32_t>(36 + samples.size()));
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, 44100);
    put32(28, 44100 * 4);
    put16(32, 4);
    put16(34, 16);
    w[36] = 'd', w[37] = 'a', w[38] = 't', w[39] = 'a';
    put32(40, static_cast<uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), w.begin() + 44);
    return w;
}

// The standard output of a shell command, and its exit status.
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    const int rc = pclose(p);
    if (status != nullptr) {
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

inline bool HaveProgram(const std::string& name) {
    int status = 0;
    RunCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}
