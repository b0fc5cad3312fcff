// FLAC files, written through libFLAC: the samples the copy delivers (8 or 16 bits, one or two
// channels, any rate the writers take) are encoded losslessly with the encoder verifying every
// frame against its own decoding. The file carries a seek table (a point every ten seconds, or
// spread over the whole length for long files) and Vorbis comments set before the writing
// starts. The compression level is 0 (fastest) to 8 (smallest), 5 unless set.
//
// An existing file opens when it is a FLAC stream and reports its format and length; its samples
// are not read back here (playback of FLAC is not offered).
#pragma once

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/files/ZylSndFile.h"

class CZylFlacFile : public CZylSndFile {
  public:
    static constexpr unsigned kDefaultLevel = 5;
    // Seek points the file has room for.
    static constexpr unsigned kSeekPoints = 100;

    CZylFlacFile(const char* name, uint8_t mustExist);
    ~CZylFlacFile() override;
    ZylFileType GetFileType() override;
    CZylFileErr Open(void* block, uint32_t size) override;
    using CZylSndFile::Open;  // Open(): the disk file, as Open(nullptr, 0)
    uint16_t GetFormatFlags() override;
    CZylFileErr ClearData() override;
    CZylFileErr WriteSampleData(const void* src, uint32_t count) override;
    // Ends the stream: the encoder's last frame, the stream information and the seek table.
    CZylFileErr WriteSoundHeader() override;
    CZylFileErr ReadSampleData(void* dst, uint32_t count) override;
    CZylFileErr Close() override;

    // Before ClearData: a Vorbis comment (NAME=value) and the compression level (0 to 8).
    void AddTag(const std::string& name, const std::string& value);
    bool SetMetadata(const std::string& name, const std::string& value) override;
    void SetCompressionLevel(unsigned level) override { m_level = level > 8 ? 8 : level; }
    std::string EncoderSettings() const override;

  private:
    friend struct FlacCallbacks;

    // Rewrites the placeholder seek table from the frames the encoder wrote.
    CZylFileErr WriteSeekTable();
    void EndEncoder();

    FLAC__StreamEncoder* m_encoder = nullptr;
    FLAC__StreamMetadata* m_seekBlock = nullptr;
    FLAC__StreamMetadata* m_tagBlock = nullptr;
    unsigned m_level = kDefaultLevel;
    std::vector<std::pair<std::string, std::string>> m_tags;
    std::vector<int32_t> m_samples;  // conversion buffer
    uint8_t m_partial[4] = {};       // bytes of a sample frame split between two writes
    uint32_t m_partialBytes = 0;
    // Each audio frame the encoder wrote: its first sample and its byte offset from the first.
    std::vector<std::pair<uint64_t, uint64_t>> m_frames;
    uint64_t m_samplesWritten = 0;
    int64_t m_firstFrameAt = -1;
    bool m_failed = false;  // a write of the encoder failed
};
