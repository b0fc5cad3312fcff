// Raw PCM files: CD-format sample frames (44 100 Hz, 16-bit little-endian, stereo) with no header.
// Any file opens as raw audio; its size is its count of sample bytes.
#pragma once

#include "engine/files/ZylSndFile.h"

class CZylRAWFile : public CZylSndFile {
  public:
    CZylRAWFile(const char* name, uint8_t mustExist);
    ZylFileType GetFileType() override;
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    CZylFileErr Seek(int32_t offset, uint16_t origin) override;
    CZylFileErr ClearData() override;
    // The format is that of the disc whatever is asked: nothing changes.
    CZylFileErr SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits) override;
    uint16_t GetFormatFlags() override;
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;
};
