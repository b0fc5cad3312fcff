#include "engine/verify/Checksums.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Eight tables of the reflected CRC-32 (polynomial 0xEDB88320) so that eight bytes are folded in
// with eight look-ups and no dependency between them: a track's CRC then costs a small fraction
// of reading it.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    CrcTables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (size_t s = 1; s < 8; ++s) {
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
            }
        }
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

#if defined(__x86_64__)
#define ZYL_CLMUL __attribute__((target("pclmul,sse4.1")))

ZYL_CLMUL inline __m128i Load(const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One lane folded forward by the distance k holds and joined with the next data.
ZYL_CLMUL inline __m128i FoldLane(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folds 64 bytes a step into four 128-bit lanes, which are folded into
// one and reduced to the 32-bit register at the end (Intel's method for the reflected CRC-32;
// the constants are powers of x modulo the polynomial). n: at least 64, a multiple of 16.
ZYL_CLMUL uint32_t FoldClmul(uint32_t crc, const uint8_t* p, size_t n) {
    alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = FoldLane(x1, k, Load(p));
        x2 = FoldLane(x2, k, Load(p + 16));
        x3 = FoldLane(x3, k, Load(p + 32));
        x4 = FoldLane(x4, k, Load(p + 48));
        p += 64;
        n -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = FoldLane(x1, k, x2);
    x1 = FoldLane(x1, k, x3);
    x1 = FoldLane(x1, k, x4);
    while (n >= 16) {
        x1 = FoldLane(x1, k, Load(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64, then Barrett reduction to 32.
    const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HaveClmul() {
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

uint32_t Fold(uint32_t c, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && HaveClmul()) {
        const size_t whole = n & ~size_t{15};
        c = FoldClmul(c, p, whole);
        p += whole;
        n -= whole;
    }
#endif
    const auto& t = Tables().t;
    while (n >= 8) {
        uint32_t lo = 0;
        uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= c;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- != 0) {
        c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    }
    return c;
}

// The CRC register is linear: feeding n zero bytes multiplies it by x^(8n) modulo the polynomial
// (bit-reflected). That lets the CRC without zero samples of a piece that holds none be derived
// from the plain CRC of the piece instead of folding the same bytes twice.
uint32_t MulModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) {
            product ^= b;
        }
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8n) modulo the polynomial, in the register's bit order (x^0 is the top bit).
uint32_t ShiftFactor(size_t bytes) {
    uint32_t factor = 1u << 31;
    uint32_t square = 1u << 23;  // x^8
    for (size_t n = bytes; n != 0; n >>= 1) {
        if (n & 1) {
            factor = MulModP(square, factor);
        }
        square = MulModP(square, square);
    }
    return factor;
}

bool HasZeroSample(const uint8_t* data, size_t bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        if (((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) != 0) {
            return true;
        }
    }
    for (; i + 2 <= bytes; i += 2) {
        if (data[i] == 0 && data[i + 1] == 0) {
            return true;
        }
    }
    return false;
}

uint32_t Frame(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t ZylCrc32(uint32_t crc, const uint8_t* data, size_t bytes) {
    return ~Fold(~crc, data, bytes);
}

CTrackChecksums::CTrackChecksums(uint64_t totalFrames, bool firstTrack, bool lastTrack)
    : m_checkFrom(firstTrack ? kFirstTrackSkip + 1 : 0),
      m_checkTo(lastTrack ? (totalFrames > kLastTrackSkip ? totalFrames - kLastTrackSkip : 0)
                          : totalFrames) {}

void CTrackChecksums::OnAudio(const uint8_t* data, size_t bytes) {
    if (m_partialBytes != 0) {
        while (m_partialBytes < 4 && bytes != 0) {
            m_partial[m_partialBytes++] = *data++;
            --bytes;
        }
        if (m_partialBytes < 4) {
            return;
        }
        AddFrames(m_partial, 1);
        m_partialBytes = 0;
    }
    const size_t frames = bytes / 4;
    AddFrames(data, frames);
    for (size_t i = frames * 4; i < bytes; ++i) {
        m_partial[m_partialBytes++] = data[i];
    }
}

void CTrackChecksums::AddFrames(const uint8_t* data, size_t frames) {
    if (frames == 0) {
        return;
    }
    const size_t bytes = frames * 4;
    const uint32_t before = m_crcState;
    m_crcState = Fold(m_crcState, data, bytes);
    if (!HasZeroSample(data, bytes)) {
        // Fold(a, D) = Fold(b, D) ^ (a ^ b) x^(8n): the same bytes from the other register.
        if (bytes != m_shiftBytes) {
            m_shiftBytes = bytes;
            m_shiftFactor = ShiftFactor(bytes);
        }
        m_nonZeroState = m_crcState ^ MulModP(m_shiftFactor, m_nonZeroState ^ before);
    } else {
        AddNonZero(data, bytes);
    }
    AddAccurateRip(data, frames);
}

void CTrackChecksums::AddNonZero(const uint8_t* data, size_t bytes) {
    // The CRC without zero samples folds the runs between zero samples in one go; eight bytes at
    // a time are tested for a zero 16-bit lane first, as audio rarely holds one.
    uint32_t nonZero = m_nonZeroState;
    const uint8_t* run = data;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, data + i, 8);
        if (((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) == 0) {
            continue;
        }
        for (size_t k = i; k < i + 8; k += 2) {
            if (data[k] == 0 && data[k + 1] == 0) {
                nonZero = Fold(nonZero, run, static_cast<size_t>(data + k - run));
                run = data + k + 2;
            }
        }
    }
    for (size_t k = i; k < bytes; k += 2) {
        if (data[k] == 0 && data[k + 1] == 0) {
            nonZero = Fold(nonZero, run, static_cast<size_t>(data + k - run));
            run = data + k + 2;
        }
    }
    m_nonZeroState = Fold(nonZero, run, static_cast<size_t>(data + bytes - run));
}

void CTrackChecksums::AddAccurateRip(const uint8_t* data, size_t frames) {
    // AccurateRip: only the positions the track's place on the disc lets count.
    const uint64_t base = m_sums.frames;  // positions of this piece: base + 1 .. base + frames
    const uint64_t from = std::max(base + 1, m_checkFrom);
    const uint64_t to = std::min(base + frames, m_checkTo);
    uint32_t v1 = m_sums.arV1;
    uint64_t high = m_v2High;
    for (uint64_t pos = from; pos <= to; ++pos) {
        const uint64_t product = uint64_t{Frame(data + (pos - base - 1) * 4)} * pos;
        v1 += static_cast<uint32_t>(product);
        high += product >> 32;
    }
    m_sums.arV1 = v1;
    m_v2High = high;

    const uint64_t keyFirst = uint64_t{kOffsetFindBlock} * kFramesPerBlock;  // positions after it
    const uint64_t keyFrom = std::max(base + 1, keyFirst + 1);
    const uint64_t keyTo = std::min(base + frames, keyFirst + kFramesPerBlock);
    for (uint64_t pos = keyFrom; pos <= keyTo; ++pos) {
        m_sums.arOffsetFind +=
            Frame(data + (pos - base - 1) * 4) * static_cast<uint32_t>(pos - keyFirst);
    }
    m_sums.frames = base + frames;
}

ZylTrackSums CTrackChecksums::Sums() const {
    ZylTrackSums sums = m_sums;
    sums.crc = ~m_crcState;
    sums.crcNonZero = ~m_nonZeroState;
    sums.arV2 = m_sums.arV1 + static_cast<uint32_t>(m_v2High);
    return sums;
}
