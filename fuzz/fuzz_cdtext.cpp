// Fuzzes the CD-TEXT reader with arbitrary READ TOC format 5 replies. When the first byte is odd,
// every pack's CRC is put right first, so that the fuzzer gets past the check and into the string
// assembly. Whatever it takes, every name it keeps is valid UTF-8 and of bounded length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/names/CDTextNames.h"

namespace {

void FixCrc(uint8_t* pack) {
    uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<uint16_t>(pack[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
        }
    }
    crc = static_cast<uint16_t>(~crc);
    pack[16] = static_cast<uint8_t>(crc >> 8);
    pack[17] = static_cast<uint8_t>(crc);
}

bool ValidUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0 || i + n > s.size()) {
            return false;
        }
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

void Check(const std::string& s, const char* what) {
    // Each string is capped at 1024 bytes of text, each byte at most two in UTF-8.
    if (s.size() > 2048 || !ValidUtf8(s)) {
        std::fprintf(stderr, "fuzz_cdtext: a %s that is too long or not UTF-8\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> reply(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        for (size_t at = 4; at + 18 <= reply.size(); at += 18) {
            FixCrc(&reply[at]);
        }
    }
    CCDTextNames names(nullptr, 0);
    names.Parse(reply.data(), reply.size());
    for (int track = 0; track < 100; ++track) {
        Check(names.Title(static_cast<uint8_t>(track)), "title");
        Check(names.Performer(static_cast<uint8_t>(track)), "performer");
    }
    return 0;
}
