#include "engine/files/ZylAiffFile.h"

#include "engine/files/ByteOrder.h"
#include "engine/files/ChunkWalk.h"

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
    return FormatBigEndian16;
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
    const ZylChunkForm iff{true, "FORM", "AIFF"};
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
            uint32_t rate;
            switch (ZylGetBE32(comm + 8)) {
                case 0x400CAC44:
                    rate = 11025;
                    break;
                case 0x400DAC44:
                    rate = 22050;
                    break;
                case 0x400EAC44:
                    rate = 44100;
                    break;
                default:
                    return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
            }
            if (!IsPlayableFormat(channels, rate, bits)) {
                return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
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
