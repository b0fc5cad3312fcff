// Reading and writing numbers of a given byte order in header buffers.
#pragma once

#include <cstdint>
#include <cstring>

// Stores just the low 16 bits of v; higher bits are dropped, so 0x12345 leaves the bytes 45 23.
inline void ZylPutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void ZylPutLE24(uint8_t* p, uint32_t v) {
    ZylPutLE16(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void ZylPutLE32(uint8_t* p, uint32_t v) {
    ZylPutLE16(p, v);
    ZylPutLE16(p + 2, v >> 16);
}
inline void ZylPutBE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void ZylPutBE32(uint8_t* p, uint32_t v) {
    ZylPutBE16(p, v >> 16);
    ZylPutBE16(p + 2, v);
}
// Numbers are assembled from single bytes, so p needs no alignment and the host's own byte order
// plays no part.
inline uint32_t ZylGetLE16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
inline uint32_t ZylGetLE24(const uint8_t* p) {
    return ZylGetLE16(p) | (uint32_t{p[2]} << 16);
}
inline uint32_t ZylGetLE32(const uint8_t* p) {
    return ZylGetLE16(p) | (ZylGetLE16(p + 2) << 16);
}
inline uint32_t ZylGetBE16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}
// The bytes 00 00 AC 44 give 0xAC44, which is 44100.
inline uint32_t ZylGetBE32(const uint8_t* p) {
    return (ZylGetBE16(p) << 16) | ZylGetBE16(p + 2);
}
// Needs four readable bytes at both pointers; the comparison is case-sensitive and ignores what
// follows them.
inline bool ZylIsTag(const uint8_t* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}
