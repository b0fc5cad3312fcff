#include "engine/files/ZylRawFile.h"

CZylRAWFile::CZylRAWFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {
    m_sampleRate = 44100;
    m_stereo = 1;
    m_sampleBits = 16;
}

ZylFileType CZylRAWFile::GetFileType() {
    return FileTypeRaw;
}

uint16_t CZylRAWFile::GetFormatFlags() {
    return FormatUnsigned8;
}

CZylFileErr CZylRAWFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    if ((err = GetFileSize(m_dataBytes))) {
        return err;
    }
    return Seek(0, ZYL_SEEK_SET);
}

CZylFileErr CZylRAWFile::Seek(int32_t offset, uint16_t origin) {
    return CZylFile::Seek(offset, origin);
}

CZylFileErr CZylRAWFile::ClearData() {
    m_dataBytes = 0;
    return CZylFile::ClearData();
}

CZylFileErr CZylRAWFile::SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits) {
    // Nothing in a raw file says its format: whatever it holds is read back as disc audio, so
    // only disc audio may be written into it.
    if (stereo != 1 || sampleRate != 44100 || sampleBits != 16) {
        return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
    }
    return CZylFileErr();
}

CZylFileErr CZylRAWFile::WriteSoundHeader() {
    return CZylFileErr();
}

CZylFileErr CZylRAWFile::WriteSampleData(const void* src, uint32_t count) {
    return WriteCountedSamples(src, count);
}
