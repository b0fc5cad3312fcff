// RIFF WAVE files with uncompressed PCM samples: the default format and the clipboard's. The file
// written is a 44-byte header ("RIFF", "fmt ", "data") followed by the samples; the reader walks
// the chunks up to "data" and reads the samples from where that chunk's body starts.
#pragma once

#include "engine/files/ZylSndFile.h"

class CZylWavFile : public CZylSndFile {
  public:
    static constexpr uint32_t kHeaderBytes = 44;

    CZylWavFile(const char* name, uint8_t mustExist);
    ZylFileType GetFileType() override;
    // Reads the header: format, sample byte count, position at the first sample byte. An empty
    // file opens without error (a new destination). Code 10: not a RIFF file; code 11: a RIFF
    // form other than WAVE, or PCM samples this system cannot play; code 5: no "data" chunk.
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    // Origin 0 counts from the first sample byte.
    CZylFileErr Seek(int32_t offset, uint16_t origin) override;
    CZylFileErr ClearData() override;
    uint16_t GetFormatFlags() override;
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;

    // Set by Open when the file has a "data" chunk.
    uint8_t DataFound() const { return m_dataFound; }

  private:
    CZylFileErr ScanHeader();

    uint8_t m_dataFound = 0;
    uint32_t m_dataOffset = kHeaderBytes;  // file offset of the first sample byte
};
