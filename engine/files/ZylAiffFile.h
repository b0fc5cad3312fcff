// Audio Interchange File Format files: a "FORM"/"AIFF" container with a "COMM" and an "SSND"
// chunk, big-endian numbers, 16-bit samples most significant byte first, 8-bit samples signed and
// the sample rate as an 80-bit extended number. The file written is a 54-byte header followed by
// the samples.
#pragma once

#include "engine/files/ZylSndFile.h"

class CZylAiffFile : public CZylSndFile {
  public:
    static constexpr uint32_t kHeaderBytes = 54;

    CZylAiffFile(const char* name, uint8_t mustExist);
    ZylFileType GetFileType() override;
    // Reads the header up to the "SSND" chunk. An empty file opens without error. Code 10: not an
    // IFF file; code 11: a form other than AIFF, a rate other than 11 025, 22 050 or 44 100, or
    // samples this system cannot play; code 5: no "SSND" chunk.
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    // Origin 0 counts from the first sample byte.
    CZylFileErr Seek(int32_t offset, uint16_t origin) override;
    CZylFileErr ClearData() override;
    uint16_t GetFormatFlags() override;
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;

    uint8_t SsndFound() const { return m_ssndFound; }

  private:
    CZylFileErr ScanHeader();

    uint32_t m_dataOffset = kHeaderBytes;
    uint8_t m_ssndFound = 0;
    // An AIFF-C file read with compression "sowt": 16-bit samples least significant byte first.
    uint8_t m_littleEndian = 0;
};

// The 80-bit extended-precision form of an integer sample rate.
void ZylPutExtendedRate(uint8_t* dst, uint32_t rate);
