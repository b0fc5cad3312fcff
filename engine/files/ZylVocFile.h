// Creative Voice files: a 26-byte file header, then typed blocks with 24-bit lengths and a
// terminator byte 0. 8-bit sound is written as an extended-parameters block (type 8) and a sound
// block (type 1), 16-bit sound as a new-format sound block (type 9). A block holds at most
// 0xFFFFFF bytes, so longer sound goes on in continuation blocks (type 2); the reader skips the
// block headers that then lie between the stretches of samples.
#pragma once

#include "engine/files/ZylSndFile.h"

class CZylVocFile : public CZylSndFile {
  public:
    // The layouts: vocKind values.
    static constexpr uint32_t kKind8Bit = 1;
    static constexpr uint32_t kKind16Bit = 2;
    static constexpr uint32_t kKindUnreadable = 3;
    static constexpr uint32_t kMaxBlockLength = 0xFFFFFF;

    CZylVocFile(const char* name, uint8_t mustExist);
    ZylFileType GetFileType() override;
    // Reads the blocks: format, sample byte count, position at the first sample byte. A file that
    // is not a Creative Voice file (or of a newer version, or without its format block) opens
    // with nothing to play. Code 11: packed samples, an unknown time constant or a format this
    // system cannot play; code 10: an unknown block type; code 5: the file ends inside a block
    // header.
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    // Origin 0 counts from the first sample byte (a file offset: block headers count).
    CZylFileErr Seek(int32_t offset, uint16_t origin) override;
    CZylFileErr ClearData() override;
    // Chooses the layout: block 9 for 16-bit samples, blocks 8 and 1 for 8-bit samples.
    CZylFileErr SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits) override;
    uint16_t GetFormatFlags() override;
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;
    // Reads samples, stepping over the headers of the blocks that follow the first one.
    CZylFileErr ReadSampleData(void* dst, uint32_t count) override;

    uint32_t VocKind() const { return m_vocKind; }

  protected:
    // Closes the block being written and moves to where the next one begins.
    CZylFileErr UpdatePreviousHeader();
    static uint32_t Conv24to32(const uint8_t* p);
    static void Conv32to24(uint32_t v, uint8_t* p);

  private:
    static constexpr uint32_t kNoBlock = 0xFFFFFFFF;

    CZylFileErr Scan();
    // Steps over the block header at m_nextBlockOffset (the file is positioned there).
    CZylFileErr StepOverBlockHeader();
    uint16_t TimeConstant() const;

    uint32_t m_vocKind = kKind8Bit;
    uint32_t m_dataOffset = 40;
    uint32_t m_blockOffset = 34;
    uint32_t m_blockExtra = 2;
    uint32_t m_blockStartBytes = 0;
    uint32_t m_nextBlockOffset = kNoBlock;
    uint32_t m_firstNextBlock = kNoBlock;  // m_nextBlockOffset as Open found it
};
