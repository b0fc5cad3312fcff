// Byte strings for the tests: building file images field by field in either byte order, and
// reading the numbers back out of files and buffers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Appends to a byte vector in either byte order.
struct ByteWriter {
    Bytes bytes;
    ByteWriter& Str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& U8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // The low n bytes of v, least significant first.
    ByteWriter& LE(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    // The low n bytes of v, most significant first.
    ByteWriter& BE(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    ByteWriter& Fill(size_t n, uint8_t v = 0) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    ByteWriter& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // What was written, where a byte string is wanted.
    operator const Bytes&() const { return bytes; }
    // n sample bytes of a pattern that no header field is made of.
    ByteWriter& Samples(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(0x31 + i * 7));
        }
        return *this;
    }
};

// Numbers at p, in either byte order.
inline uint32_t LE16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
inline uint32_t LE24(const uint8_t* p) {
    return LE16(p) | (uint32_t{p[2]} << 16);
}
inline uint32_t LE32(const uint8_t* p) {
    return LE16(p) | (LE16(p + 2) << 16);
}
inline uint32_t BE16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
inline uint32_t BE32(const uint8_t* p) {
    return (BE16(p) << 16) | BE16(p + 2);
}

// The same at offset `at` of a byte string; a number beyond its end throws (std::out_of_range),
// which fails the test that reads it.
inline uint32_t LE16(const Bytes& b, size_t at) {
    return b.at(at) | (uint32_t{b.at(at + 1)} << 8);
}
inline uint32_t LE24(const Bytes& b, size_t at) {
    return LE16(b, at) | (uint32_t{b.at(at + 2)} << 16);
}
inline uint32_t LE32(const Bytes& b, size_t at) {
    return LE16(b, at) | (LE16(b, at + 2) << 16);
}
inline uint32_t BE16(const Bytes& b, size_t at) {
    return (uint32_t{b.at(at)} << 8) | b.at(at + 1);
}
inline uint32_t BE32(const Bytes& b, size_t at) {
    return (BE16(b, at) << 16) | BE16(b, at + 2);
}
// The four characters at offset `at`, or fewer at the end.
inline std::string Tag(const Bytes& b, size_t at) {
    return at >= b.size() ? std::string()
                          : std::string(reinterpret_cast<const char*>(b.data() + at),
                                        std::min<size_t>(4, b.size() - at));
}

// The whole file at path; empty when it cannot be read.
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
