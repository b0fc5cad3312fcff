// Byte strings for the robustness tests: building tiny sound-file images and reading the numbers
// back out of files written by the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace robust {

// A byte string built in the order the file holds it.
class Bytes {
  public:
    Bytes& tag(const char* four) {
        for (int i = 0; i < 4; ++i)
            b_.push_back(static_cast<uint8_t>(four[i]));
        return *this;
    }
    Bytes& text(const std::string& s) {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& u8(uint32_t v) {
        b_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& le24(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16); }
    Bytes& le32(uint32_t v) { return le16(v).le16(v >> 16); }
    Bytes& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& be32(uint32_t v) { return be16(v >> 16).be16(v); }
    // n bytes of a pattern that no header field is made of.
    Bytes& samples(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            b_.push_back(static_cast<uint8_t>(0x31 + i * 7));
        return *this;
    }
    Bytes& append(const Bytes& other) {
        b_.insert(b_.end(), other.b_.begin(), other.b_.end());
        return *this;
    }
    size_t size() const { return b_.size(); }
    const std::vector<uint8_t>& vec() const { return b_; }

  private:
    std::vector<uint8_t> b_;
};

inline uint32_t GetLE16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
inline uint32_t GetLE24(const uint8_t* p) {
    return GetLE16(p) | (uint32_t{p[2]} << 16);
}
inline uint32_t GetLE32(const uint8_t* p) {
    return GetLE16(p) | (GetLE16(p + 2) << 16);
}
inline uint32_t GetBE16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
inline uint32_t GetBE32(const uint8_t* p) {
    return (GetBE16(p) << 16) | GetBE16(p + 2);
}

}  // namespace robust
