// The small interface between the sound output and the audio system that plays the samples: a
// PCM stream that takes interleaved frames without blocking and tells how many it still holds.
// The ALSA backend plays through a real device; the test backend keeps a clock of its own so that
// playback can be driven step by step.
#pragma once

#include <cstdint>
#include <memory>

// Samples as the output takes them: 8-bit unsigned or 16-bit signed least significant byte first,
// channels interleaved, left first.
struct ZylPcmFormat {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t sampleBits = 0;
    uint32_t FrameBytes() const { return uint32_t{channels} * (sampleBits / 8u); }
};

// Result of CSoundBackend::Open besides success (0).
enum ZylPcmOpenResult : int {
    ZYL_PCM_OPEN_OK = 0,
    ZYL_PCM_OPEN_FAILED = 1,  // no such device, busy, no rights...
    ZYL_PCM_BAD_FORMAT = 2,   // the device cannot play this format
};

class CSoundBackend {
  public:
    virtual ~CSoundBackend() = default;
    // Opens the output for the format; osError receives the system's error number on failure.
    virtual ZylPcmOpenResult Open(const ZylPcmFormat& format, uint32_t& osError) = 0;
    // Frames that can be written now without waiting; negative errno when the device failed.
    virtual int64_t Writable() = 0;
    // Writes up to frames frames; returns the number taken, or a negative errno.
    virtual int64_t WriteFrames(const uint8_t* data, uint32_t frames) = 0;
    // Frames written that have not been heard yet; negative errno when the device failed.
    virtual int64_t Pending() = 0;
    // Throws away every frame not yet heard; the stream stays ready for new frames.
    virtual void Drop() = 0;
    virtual void Close() = 0;
};

// The backend every new sound output uses: by default ALSA on the device of
// ZylSoundDeviceName(). Tests install a factory of their own; null restores the default.
using ZylSoundBackendFactory = std::unique_ptr<CSoundBackend> (*)();
void ZylSetSoundBackendFactory(ZylSoundBackendFactory factory);
std::unique_ptr<CSoundBackend> ZylCreateSoundBackend();

// The ALSA device to play on: the one set by ZylSetSoundDeviceName, else the environment variable
// TRELL_SOUND_DEVICE, else "default".
void ZylSetSoundDeviceName(const char* name);
const char* ZylSoundDeviceName();
