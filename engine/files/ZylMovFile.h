// QuickTime movies with one sound track of uncompressed PCM samples, written only: an "mdat" atom
// with the samples at the start of the file and a 619-byte "moov" atom after them that describes
// the samples as one chunk of one-frame samples. Numbers are big-endian, 16-bit samples most
// significant byte first, 8-bit samples unsigned.
#pragma once

#include <vector>

#include "engine/files/ZylSndFile.h"

class CZylQTMovFile : public CZylSndFile {
  public:
    static constexpr uint32_t kMoovBytes = 619;
    // Seconds from 1 January 1904 (the movie epoch) to 1 January 1970.
    static constexpr uint32_t kEpochOffset = 2082844800;

    CZylQTMovFile(const char* name, uint8_t mustExist);
    ZylFileType GetFileType() override;
    // Opens any file without reading it: a movie is only ever overwritten.
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    // Origin 0 counts from the first sample byte.
    CZylFileErr Seek(int32_t offset, uint16_t origin) override;
    CZylFileErr ClearData() override;
    uint16_t GetFormatFlags() override;
    // Pads the samples to a multiple of 4 bytes, sets the "mdat" length and writes the "moov"
    // atom after the samples. Called once, after the last samples.
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;

    // The movie's duration in 1/600 s.
    uint32_t GetDuration() const;

  private:
    using Atoms = std::vector<uint8_t>;
    // Each step appends its atom and returns the bytes it appended.
    uint32_t WriteQTmoov(Atoms& out);
    uint32_t WriteQTtrak(Atoms& out);
    uint32_t WriteQTmdia(Atoms& out);
    uint32_t WriteQTminf(Atoms& out);
    uint32_t WriteQThdlr(Atoms& out, const char* componentType, const char* subtype,
                         const char* name);
    uint32_t WriteQTstbl(Atoms& out);
    // Starts a container atom with a provisional length; returns its start.
    static size_t WriteContainerAtom(Atoms& out, const char* type);
    // Sets the length of the atom that starts at start to everything appended since.
    static uint32_t WriteAtomSize(Atoms& out, size_t start);

    uint32_t m_dataOffset = 8;
    uint32_t m_creationTime = 0;
    uint32_t m_sampleCount = 0;
};
