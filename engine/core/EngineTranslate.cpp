// Translation of CD audio into the output format of a copy: channel layout, sample rate, sample
// size, level, byte order and 8-bit signedness, and the trimming of digital silence at both ends
// of the copied range.
#include <algorithm>
#include <cstring>

#include "drivers/common/ZylDrv.h"
#include "engine/core/Engine.h"
#include "engine/files/ZylSndFile.h"

namespace {

constexpr uint32_t kFrameBytes = 4;

int32_t FloorDiv(int32_t value, int32_t divisor) {
    const int32_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

int32_t Amplify(int32_t value, uint16_t percent) {
    const int64_t scaled = int64_t{value} * percent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(scaled, -32768, 32767));
}

int16_t Sample(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

bool IsMonoMix(MixType mix) {
    return mix == MixMono || mix == MixMonoLeft || mix == MixMonoRight;
}

// The fast path's copy, in pieces of 2 KiB. One large memcpy runs as `rep movsb`, which AMD Zen
// processors slow down twentyfold when the output lies a few bytes past the input modulo 4096, as
// it does for many pairs of read and output buffers; copies this small take glibc's vector loop.
void CopyUnchanged(uint8_t* output, const uint8_t* input, uint32_t length) {
    constexpr uint32_t kPiece = 2048;
    uint32_t done = 0;
    for (; length - done >= kPiece; done += kPiece) {
        std::memcpy(output + done, input + done, kPiece);
        // Keeps the compiler from joining the pieces into one large copy again.
        asm volatile("" ::: "memory");
    }
    std::memcpy(output + done, input + done, length - done);
}

}  // namespace

void CEngine::ResetTrimState() {
    m_leadingSilence = 1;
    m_withheldSilence = 0;
}

bool CEngine::_TranslationIsIdentity(uint16_t formatFlags) const {
    return m_sampleSize == 16 && m_sampleRate == 44100 && m_mixType == MixStereo &&
           (formatFlags & FormatBigEndian16) == 0 && m_amplification == 100 && !m_trimSilence;
}

void CEngine::ProcessData(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                          uint32_t& outputLength, uint32_t& silenceBytes, uint16_t formatFlags) {
    silenceBytes = 0;
    const bool bigEndian = (formatFlags & FormatBigEndian16) != 0;
    if (_TranslationIsIdentity(formatFlags)) {
        CopyUnchanged(output, input, inputLength);
        outputLength = inputLength;
        return;
    }

    // The rate must divide 44100 with a factor that divides a block's 588 frames; anything else
    // is read as full rate rather than dividing by zero.
    uint32_t d = m_sampleRate != 0 ? 44100 / m_sampleRate : 1;
    if (d == 0 || 588 % d != 0) {
        d = 1;
    }
    const bool mono = IsMonoMix(m_mixType);
    const bool eightBit = m_sampleSize == 8;
    const bool testLeft = m_mixType != MixMonoRight && m_mixType != MixBothRight;
    const bool testRight = m_mixType != MixMonoLeft && m_mixType != MixBothLeft;
    const uint32_t outFrameBytes = (mono ? 2u : 4u) / (eightBit ? 2u : 1u);
    const uint8_t fill = (eightBit && (formatFlags & FormatUnsigned8)) ? 0x80 : 0x00;
    const uint32_t groupBytes = d * kFrameBytes;

    uint32_t pending = 0;
    uint8_t* out = output;
    auto put = [&](int32_t value) {
        if (eightBit) {
            *out++ = static_cast<uint8_t>((value >> 8) + fill);
        } else if (bigEndian) {
            *out++ = static_cast<uint8_t>(value >> 8);
            *out++ = static_cast<uint8_t>(value);
        } else {
            *out++ = static_cast<uint8_t>(value);
            *out++ = static_cast<uint8_t>(value >> 8);
        }
    };

    for (uint32_t pos = 0; inputLength - pos >= groupBytes; pos += groupBytes) {
        if ((inputLength - pos) % CD_BLOCK_BYTES == 0) {
            CallYield();
        }
        int32_t left = 0;
        int32_t right = 0;
        for (uint32_t i = 0; i < d; ++i) {
            left += Sample(input + pos + i * kFrameBytes);
            right += Sample(input + pos + i * kFrameBytes + 2);
        }

        if (m_trimSilence) {
            const bool silent = (!testLeft || left == 0) && (!testRight || right == 0);
            if (silent) {
                if (!m_leadingSilence) {
                    pending += outFrameBytes;
                }
                continue;
            }
            m_leadingSilence = 0;
            if (m_withheldSilence != 0) {
                silenceBytes = m_withheldSilence;
                m_withheldSilence = 0;
            }
            if (pending != 0) {
                std::memset(out, fill, pending);
                out += pending;
                pending = 0;
            }
        }

        left = FloorDiv(left, static_cast<int32_t>(d));
        right = FloorDiv(right, static_cast<int32_t>(d));
        if (m_amplification != 100) {
            left = Amplify(left, m_amplification);
            right = Amplify(right, m_amplification);
        }
        const int32_t mix = (left + right) / 2;
        switch (m_mixType) {
            case MixBoth:
                left = right = mix;
                break;
            case MixMono:
                left = mix;
                break;
            case MixLeftOnly:
                left = mix;
                right = 0;
                break;
            case MixRightOnly:
                left = 0;
                right = mix;
                break;
            case MixMonoRight:
            case MixBothRight:
                left = right;
                break;
            case MixBothLeft:
                right = left;
                break;
            default:
                break;
        }
        put(left);
        if (!mono) {
            put(right);
        }
    }

    outputLength = static_cast<uint32_t>(out - output);
    if (m_trimSilence) {
        m_withheldSilence += pending;
    }
}
