// Sound backend on an ALSA PCM, opened non-blocking so that no call ever waits for the device.
#pragma once

#include <string>

#include "engine/soundout/SoundBackend.h"

typedef struct _snd_pcm snd_pcm_t;

class CAlsaSoundBackend : public CSoundBackend {
  public:
    explicit CAlsaSoundBackend(std::string device);
    ~CAlsaSoundBackend() override;
    ZylPcmOpenResult Open(const ZylPcmFormat& format, uint32_t& osError) override;
    int64_t Writable() override;
    int64_t WriteFrames(const uint8_t* data, uint32_t frames) override;
    int64_t Pending() override;
    void Drop() override;
    void Close() override;

  private:
    // Brings the stream back after an underrun or a suspend; false when the device is gone.
    bool Recover(int err);

    std::string m_device;
    snd_pcm_t* m_pcm = nullptr;
};
