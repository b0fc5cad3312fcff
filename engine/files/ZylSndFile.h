// The common interface of the sound files: the sample format, the count of sample bytes, the
// protocol by which a sound file is written (ClearData, WriteSampleData..., WriteSoundHeader) and
// playback of its samples through the sound output. The formats derive from it and handle their
// headers; playback is the same for all of them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/ZylFile.h"

class CCDTime;
class CSoundOut;

// Format flags: how a format stores its samples.
enum ZylFormatFlags : uint16_t {
    FormatUnsigned8 = 1,    // 8-bit samples unsigned (silence 0x80); else signed (silence 0x00)
    FormatBigEndian16 = 2,  // 16-bit samples most significant byte first; else least first
};

class CZylSndFile : public CZylFile {
  public:
    CZylSndFile(const char* name, uint8_t mustExist);
    // Closes playback if it is still open.
    ~CZylSndFile() override;

    // Sets the format of the samples to write: one or two channels, 8 or 16 bits, a rate
    // between 1000 and 384000 samples per second (anything else: code 9).
    virtual CZylFileErr SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits);
    virtual uint16_t GetFormatFlags();
    virtual CZylFileErr WriteSoundHeader();
    virtual CZylFileErr WriteSampleData(const void* src, uint32_t count);
    virtual CZylFileErr ReadSampleData(void* dst, uint32_t count);
    // Duration of the sample data, as a time whose block number is the count of CD frames.
    virtual CZylFileErr GetTotalTime(CCDTime& time);
    // Time played so far, in the same form; unchanged while playback is not open.
    virtual CZylFileErr GetPlaybackTime(CCDTime& time);
    virtual CZylErr OpenSound(void (*yieldCallback)(), uint32_t reserved1, uint32_t reserved2);
    virtual CZylErr CloseSound();
    // Plays the sample data from the current position; returns when all has been played, or with
    // sound-output code 3 when StopSound ended it.
    virtual CZylErr PlaySoundA();
    virtual CZylErr PauseSound();
    virtual CZylErr StopSound();
    virtual CZylErr ResumeSound();
    virtual CZylErr GetSoundVolume(uint32_t& volume);
    virtual CZylErr SetSoundVolume(uint32_t volume);

    // Writer settings, given before ClearData. A tag of the file (NAME=value, named as Vorbis
    // comments name them: TITLE, ARTIST, ALBUM, TRACKNUMBER...) for formats that carry tags;
    // false, and nothing kept, for those that do not.
    virtual bool SetMetadata(const std::string& name, const std::string& value);
    // The encoder's effort for formats that compress: 0 (fastest) to 8 (smallest); the others
    // ignore it.
    virtual void SetCompressionLevel(unsigned level);
    // The encoder and its settings in words, for a log ("libFLAC 1.4.2, compression level 5,
    // every frame verified"); empty for formats that store the samples as they are.
    virtual std::string EncoderSettings() const;

    uint8_t IsStereo() const { return m_stereo; }
    uint32_t GetSampleRate() const { return m_sampleRate; }
    uint16_t GetSampleBits() const { return m_sampleBits; }
    uint32_t GetDataBytes() const { return m_dataBytes; }

  protected:
    // The sample formats the readers accept and the writers write.
    static bool IsPlayableFormat(uint32_t channels, uint32_t sampleRate, uint32_t sampleBits);
    // For formats whose samples follow a header: a seek with origin 0 counts from dataOffset, the
    // file offset of the first sample byte; the other origins are the plain file's.
    CZylFileErr SeekInSamples(int32_t offset, uint16_t origin, uint32_t dataOffset);
    // Empties the file and writes the header of no samples.
    CZylFileErr ClearWithHeader();
    // Writes samples at the current position and counts them in the sample byte count.
    CZylFileErr WriteCountedSamples(const void* src, uint32_t count);
    // For chunked formats (RIFF, IFF), whose chunks are padded to an even length: after an odd
    // number of sample bytes from dataOffset on, writes the zero pad byte that follows them.
    // Returns the pad's length (0 or 1) in pad.
    CZylFileErr WriteChunkPad(uint32_t dataOffset, uint32_t& pad);

    uint8_t m_stereo = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_sampleBits = 0;
    uint32_t m_dataBytes = 0;
    uint32_t m_reserved1 = 0;
    uint32_t m_reserved2 = 0;
    void (*m_yieldCallback)() = nullptr;
    CSoundOut* m_soundOut = nullptr;
    uint32_t m_bufferBytes = 0;
};

// CD frames (75 a second) in a duration, counted in whole 40 ms steps of 3 frames.
uint32_t ZylSoundFrames(uint32_t milliseconds);
