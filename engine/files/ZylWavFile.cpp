#include "engine/files/ZylWavFile.h"

#include <cstring>

#include "engine/files/ByteOrder.h"
#include "engine/files/ChunkWalk.h"

CZylWavFile::CZylWavFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

ZylFileType CZylWavFile::GetFileType() {
    return FileTypeWave;
}

uint16_t CZylWavFile::GetFormatFlags() {
    return FormatUnsigned8;
}

CZylFileErr CZylWavFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    err = ScanHeader();
    if (!err) {
        if (m_dataFound) {
            Seek(0, ZYL_SEEK_SET);
        } else {
            // Nothing this system can play: a new file, or samples that are not PCM.
            m_dataBytes = 0;
        }
    }
    return err;
}

namespace {

constexpr uint32_t kExtensible = 0xFFFE;
// The sub-format GUID after its first two bytes: xxxx0000-0000-0010-8000-00AA00389B71.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace

CZylFileErr CZylWavFile::ScanHeader() {
    m_dataFound = 0;
    uint32_t fileSize = 0;
    CZylFileErr err = GetFileSize(fileSize);
    if (err) {
        return err;
    }
    m_dataBytes = fileSize;
    const ZylChunkForm riff{false, "RIFF", "WAVE"};
    return ZylWalkChunks(*this, fileSize, riff, [&](const ZylChunk& chunk, ZylChunkStep& step) {
        if (ZylIsTag(chunk.tag, "fmt ")) {
            uint8_t fmt[16];
            if (chunk.length < sizeof fmt) {
                return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
            }
            if ((err = CZylFile::Read(fmt, sizeof fmt))) {
                return err;
            }
            uint32_t tag = ZylGetLE16(fmt);
            if (tag == kExtensible && chunk.length >= sizeof fmt + 24) {
                // WAVE_FORMAT_EXTENSIBLE: the format is the sub-format GUID's first two bytes,
                // with the rest of the GUID that of the classic format codes.
                uint8_t extension[24];
                if ((err = CZylFile::Read(extension, sizeof extension))) {
                    return err;
                }
                if (std::memcmp(extension + 10, kGuidTail, sizeof kGuidTail) == 0) {
                    tag = ZylGetLE16(extension + 8);
                }
            }
            if (tag != 1) {
                step = ZylChunkStep::Done;  // not PCM: nothing to play
                return CZylFileErr();
            }
            uint32_t channels = ZylGetLE16(fmt + 2);
            uint32_t rate = ZylGetLE32(fmt + 4);
            uint32_t bits = ZylGetLE16(fmt + 14);
            if (!IsPlayableFormat(channels, rate, bits)) {
                return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
            }
            m_stereo = channels == 2 ? 1 : 0;
            m_sampleRate = rate;
            m_sampleBits = static_cast<uint16_t>(bits);
            step = ZylChunkStep::Next;
        } else if (ZylIsTag(chunk.tag, "data")) {
            // A length beyond the end of the file (an unfinished or streamed file) counts what
            // the file holds.
            uint64_t held = fileSize - chunk.body;
            m_dataBytes = chunk.length < held ? chunk.length : static_cast<uint32_t>(held);
            m_dataOffset = static_cast<uint32_t>(chunk.body);
            m_dataFound = 1;
            step = ZylChunkStep::Done;
        }
        return CZylFileErr();
    });
}

CZylFileErr CZylWavFile::Seek(int32_t offset, uint16_t origin) {
    return SeekInSamples(offset, origin, m_dataOffset);
}

CZylFileErr CZylWavFile::ClearData() {
    m_dataOffset = kHeaderBytes;
    return ClearWithHeader();
}

CZylFileErr CZylWavFile::WriteSoundHeader() {
    // An odd number of sample bytes is followed by the pad byte the RIFF chunk rules require,
    // counted in the RIFF size but not in the data chunk's.
    uint32_t pad = 0;
    CZylFileErr padded = WriteChunkPad(kHeaderBytes, pad);
    if (padded) {
        return padded;
    }
    uint32_t channels = m_stereo ? 2 : 1;
    uint32_t frame = channels * (m_sampleBits / 8u);
    uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    ZylPutLE32(h + 4, m_dataBytes + pad + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    ZylPutLE32(h + 16, 16);
    ZylPutLE16(h + 20, 1);
    ZylPutLE16(h + 22, channels);
    ZylPutLE32(h + 24, m_sampleRate);
    ZylPutLE32(h + 28, frame * m_sampleRate);
    ZylPutLE16(h + 32, frame);
    ZylPutLE16(h + 34, m_sampleBits);
    std::memcpy(h + 36, "data", 4);
    ZylPutLE32(h + 40, m_dataBytes);
    CZylFileErr err = CZylFile::Seek(0, ZYL_SEEK_SET);
    if (err) {
        return err;
    }
    return CZylFile::Write(h, sizeof h);
}

CZylFileErr CZylWavFile::WriteSampleData(const void* src, uint32_t count) {
    return WriteCountedSamples(src, count);
}
