#include "engine/files/ZylWavFile.h"

#include <cerrno>
#include <climits>

#include "engine/files/ByteOrder.h"

CZylWavFile::CZylWavFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

ZylFileType CZylWavFile::GetFileType() {
    return FileTypeWave;
}

uint16_t CZylWavFile::GetFormatFlags() {
    return FormatUnsigned8;
}

CZylFileErr CZylWavFile::Open() {
    return Open(nullptr, 0);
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

CZylFileErr CZylWavFile::ScanHeader() {
    m_dataFound = 0;
    uint32_t fileSize = 0;
    CZylFileErr err = GetFileSize(fileSize);
    if (err) {
        return err;
    }
    m_dataBytes = fileSize;
    if (fileSize < 8) {
        return CZylFileErr();
    }
    // Every step moves forward by at least a chunk header, so the walk ends.
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        uint8_t chunk[8];
        if ((err = CZylFile::Seek(static_cast<int32_t>(offset), ZYL_SEEK_SET)) ||
            (err = CZylFile::Read(chunk, sizeof chunk))) {
            return err;
        }
        uint32_t length = ZylGetLE32(chunk + 4);
        uint64_t body = offset + 8;
        uint64_t next = body + length + (length & 1);  // chunks are padded to even lengths
        if (ZylIsTag(chunk, "fmt ")) {
            uint8_t fmt[16];
            if (length < sizeof fmt) {
                return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
            }
            if ((err = CZylFile::Read(fmt, sizeof fmt))) {
                return err;
            }
            if (ZylGetLE16(fmt) != 1) {
                return CZylFileErr();  // not PCM: nothing to play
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
        } else if (ZylIsTag(chunk, "RIFF")) {
            uint8_t form[4];
            if ((err = CZylFile::Read(form, sizeof form))) {
                return err;
            }
            if (!ZylIsTag(form, "WAVE")) {
                return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
            }
            next = body + 4;
        } else if (ZylIsTag(chunk, "data")) {
            // A length beyond the end of the file (an unfinished or streamed file) counts what
            // the file holds.
            uint64_t held = fileSize - body;
            m_dataBytes = length < held ? length : static_cast<uint32_t>(held);
            m_dataOffset = static_cast<uint32_t>(body);
            m_dataFound = 1;
            return CZylFileErr();
        } else if (first) {
            return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
        }
        if (next + 8 > fileSize || next > INT32_MAX) {
            return CZylFileErr(0, ZYL_FILE_EOF);  // the file ends before a "data" chunk
        }
        offset = next;
    }
}

CZylFileErr CZylWavFile::Seek(int32_t offset, uint16_t origin) {
    if (origin != ZYL_SEEK_SET) {
        return CZylFile::Seek(offset, origin);
    }
    int64_t target = int64_t{offset} + m_dataOffset;
    if (target > INT32_MAX) {
        return CZylFileErr(EOVERFLOW, ZYL_FILE_SEEK);
    }
    return CZylFile::Seek(static_cast<int32_t>(target), ZYL_SEEK_SET);
}

CZylFileErr CZylWavFile::ClearData() {
    m_dataBytes = 0;
    m_dataOffset = kHeaderBytes;
    CZylFileErr err = CZylFile::ClearData();
    if (err) {
        return err;
    }
    return WriteSoundHeader();
}

CZylFileErr CZylWavFile::WriteSoundHeader() {
    uint32_t channels = m_stereo ? 2 : 1;
    uint32_t frame = channels * (m_sampleBits / 8u);
    uint8_t h[kHeaderBytes] = {};
    std::memcpy(h, "RIFF", 4);
    ZylPutLE32(h + 4, m_dataBytes + 36);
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
    CZylFileErr err = CZylFile::Write(src, count);
    if (!err) {
        m_dataBytes += count;
    }
    return err;
}
