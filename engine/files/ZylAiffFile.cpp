#include "engine/files/ZylAiffFile.h"

#include <algorithm>
#include <cstdint>

#include "engine/files/ByteOrder.h"
#include "engine/files/ChunkWalk.h"

namespace {

// An 80-bit IEEE extended number (sign, 15-bit exponent, 64-bit mantissa with its integer bit)
// as a whole, positive rate; 0 for anything else.
uint32_t ExtendedRate(const uint8_t* p) {
    const uint32_t exponent = ZylGetBE16(p);
    const uint64_t mantissa = static_cast<uint64_t>(ZylGetBE32(p + 2)) << 32 | ZylGetBE32(p + 6);
    if ((exponent & 0x8000) != 0 || exponent < 16383 || exponent > 16383 + 31) {
        return 0;  // negative, below 1 or beyond 32 bits
    }
    const uint32_t shift = 16383 + 63 - exponent;
    const uint64_t whole = mantissa >> shift;
    const bool half = shift > 0 && ((mantissa >> (shift - 1)) & 1) != 0;
    return static_cast<uint32_t>(std::min<uint64_t>(whole + (half ? 1 : 0), UINT32_MAX));
}

}  // namespace

void ZylPutExtendedRate(uint8_t* dst, uint32_t rate) {
    std::memset(dst, 0, 10);
    if (rate == 0) {
        return;
    }
    int top = 31;
    while (!(rate & (1u << top))) {
        --top;
    }
    ZylPutBE16(dst, static_cast<uint32_t>(16383 + top));
    uint64_t mantissa = uint64_t{rate} << (63 - top);
    for (int i = 0; i < 8; ++i) {
        dst[2 + i] = static_cast<uint8_t>(mantissa >> (56 - 8 * i));
    }
}

CZylAiffFile::CZylAiffFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

ZylFileType CZylAiffFile::GetFileType() {
    return FileTypeAiff;
}

uint16_t CZylAiffFile::GetFormatFlags() {
    return m_littleEndian ? 0 : FormatBigEndian16;
}

CZylFileErr CZylAiffFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    err = ScanHeader();
    if (!err) {
        if (m_ssndFound) {
            Seek(0, ZYL_SEEK_SET);
        } else {
            m_dataBytes = 0;  // a new, empty destination
        }
    }
    return err;
}

CZylFileErr CZylAiffFile::ScanHeader() {
    m_ssndFound = 0;
    uint32_t fileSize = 0;
    CZylFileErr err = GetFileSize(fileSize);
    if (err) {
        return err;
    }
    m_dataBytes = fileSize;
    // AIFF-C files are read too when their samples are plain PCM: compression "NONE" (as in
    // AIFF) or "sowt" (16-bit samples least significant byte first).
    m_littleEndian = 0;
    uint8_t head[12] = {};
    bool aifc = false;
    if (fileSize >= sizeof head && !CZylFile::Seek(0, ZYL_SEEK_SET) &&
        !CZylFile::Read(head, sizeof head)) {
        aifc = ZylIsTag(head, "FORM") && ZylIsTag(head + 8, "AIFC");
    }
    const ZylChunkForm iff{true, "FORM", "AIFF", "AIFC"};
    return ZylWalkChunks(*this, fileSize, iff, [&](const ZylChunk& chunk, ZylChunkStep& step) {
        if (ZylIsTag(chunk.tag, "SSND")) {
            uint8_t fields[8];
            if ((err = CZylFile::Read(fields, sizeof fields))) {
                return err;
            }
            // The samples start after the offset field's bytes; a length too small for the two
            // fields holds no samples, and a length beyond the file counts what the file holds.
            uint64_t start = chunk.body + 8 + ZylGetBE32(fields);
            uint64_t end = chunk.body + chunk.length;
            if (end > fileSize) {
                end = fileSize;
            }
            m_dataOffset = static_cast<uint32_t>(start < end ? start : end);
            m_dataBytes = start < end ? static_cast<uint32_t>(end - start) : 0;
            m_ssndFound = 1;
            step = ZylChunkStep::Done;
        } else if (ZylIsTag(chunk.tag, "COMM")) {
            uint8_t comm[18];
            if (chunk.length < sizeof comm) {
                return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
            }
            if ((err = CZylFile::Read(comm, sizeof comm))) {
                return err;
            }
            uint32_t channels = ZylGetBE16(comm);
            uint32_t bits = ZylGetBE16(comm + 6);
            // The rate the header states, an 80-bit extended number, rounded to whole samples
            // a second.
            const uint32_t rate = ExtendedRate(comm + 8);
            if (!IsPlayableFormat(channels, rate, bits)) {
                return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
            }
            if (aifc) {
                uint8_t compression[4];
                if (chunk.length < sizeof comm + sizeof compression) {
                    return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
                }
                if ((err = CZylFile::Read(compression, sizeof compression))) {
                    return err;
                }
                if (ZylIsTag(compression, "sowt")) {
                    m_littleEndian = 1;
                } else if (!ZylIsTag(compression, "NONE")) {
                    return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
                }
            }
            m_stereo = channels == 2 ? 1 : 0;
            m_sampleBits = static_cast<uint16_t>(bits);
            m_sampleRate = rate;
            step = ZylChunkStep::Next;
        }
        return CZylFileErr();
    });
}

CZylFileErr CZylAiffFile::Seek(int32_t offset, uint16_t origin) {
    return SeekInSamples(offset, origin, m_dataOffset);
}

CZylFileErr CZylAiffFile::ClearData() {
    m_dataOffset = kHeaderBytes;
    return ClearWithHeader();
}

CZylFileErr CZylAiffFile::WriteSoundHeader() {
    // An odd number of sample bytes is followed by the pad byte the IFF chunk rules require,
    // counted in the FORM size but not in the SSND chunk's.
    uint32_t pad = 0;
    CZylFileErr padded = WriteChunkPad(kHeaderBytes, pad);
    if (padded) {
        return padded;
    }
    uint32_t channels = m_stereo ? 2 : 1;
    uint32_t frame = channels * (m_sampleBits / 8u);
    uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "FORM", 4);
    ZylPutBE32(h + 4, m_dataBytes + pad + 46);
    std::memcpy(h + 8, "AIFFCOMM", 8);
    ZylPutBE32(h + 16, 18);
    ZylPutBE16(h + 20, channels);
    ZylPutBE32(h + 22, frame == 0 ? 0 : m_dataBytes / frame);
    ZylPutBE16(h + 26, m_sampleBits);
    ZylPutExtendedRate(h + 28, m_sampleRate);
    std::memcpy(h + 38, "SSND", 4);
    ZylPutBE32(h + 42, m_dataBytes + 8);
    CZylFileErr err = CZylFile::Seek(0, ZYL_SEEK_SET);
    if (err) {
        return err;
    }
    return CZylFile::Write(h, sizeof h);
}

CZylFileErr CZylAiffFile::WriteSampleData(const void* src, uint32_t count) {
    return WriteCountedSamples(src, count);
}
