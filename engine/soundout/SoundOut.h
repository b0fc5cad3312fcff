// Playback of PCM samples through the waveform output: a ring of three half-second buffers that
// the caller fills one at a time. The samples are converted on the way to what the output takes
// (8-bit unsigned, 16-bit least significant byte first). Completion is found by polling: a write
// when all three buffers still play reports "busy", and the caller yields and tries again.
#pragma once

#include <cstdint>

#include "engine/errors/ZylErr.h"
#include "engine/soundout/WaveOutput.h"

// Sound output error codes (CZylSoundOutErr general errors).
enum ZylSoundOutErrCode : uint32_t {
    ZYL_SOUND_BUSY = 1,
    ZYL_SOUND_PAUSED = 2,
    ZYL_SOUND_STOPPED = 3,
    ZYL_SOUND_NODEVICE = 4,
    ZYL_SOUND_NOMEM = 5,
    ZYL_SOUND_BADFORMAT = 6,
};

// Milliseconds that bytes of audio last at bytesPerSecond: whole seconds times 1000 plus the
// remainder divided by the truncated bytes per millisecond. Byte rates below 1000 (which that
// rule cannot divide by) count exactly; a rate of 0 lasts 0 ms. Saturates at 0xFFFFFFFF.
uint32_t ZylBytesToMilliseconds(uint64_t bytes, uint32_t bytesPerSecond);

class CSoundOut {
  public:
    CSoundOut();
    ~CSoundOut();
    CSoundOut(const CSoundOut&) = delete;
    CSoundOut& operator=(const CSoundOut&) = delete;

    // formatFlags are the sound file's (FormatUnsigned8, FormatBigEndian16); bufferBytes receives
    // the size of one buffer, the most a write may hand over.
    CZylSoundOutErr OpenSoundDevice(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits,
                                    uint16_t formatFlags, uint32_t& bufferBytes);
    CZylSoundOutErr WriteToSoundDevice(const void* data, uint32_t count);
    bool SoundDeviceBusy();
    CZylSoundOutErr CloseSoundDevice();
    CZylSoundOutErr Pause();
    CZylSoundOutErr Resume();
    CZylSoundOutErr Stop();
    CZylSoundOutErr GetBytePosition(uint32_t& milliseconds);
    CZylSoundOutErr GetVolume(uint32_t& volume);
    CZylSoundOutErr SetVolume(uint32_t volume);

  private:
    static constexpr uint32_t kStatePaused = 1;
    static constexpr uint32_t kStateStopped = 2;

    void CopyAndFormatData(const uint8_t* src, uint8_t* dst, uint32_t count);
    void StartCurBuffer();
    void IncCurSoundBuf();
    uint32_t BusyBuffers();
    void FreeBuffers();

    uint32_t m_volume = 0xFFFFFFFF;
    uint8_t m_stereo = 0;
    uint8_t m_applyVolume = 0;
    uint32_t m_sampleRate = 0;
    uint16_t m_sampleBits = 0;
    uint32_t m_bytesPerSecond = 0;
    uint16_t m_currentBuffer = 0;
    uint32_t m_bufferBytes = 0;
    uint32_t m_bufferCount = 0;
    uint16_t m_formatFlags = 0;
    ZylWaveHeader** m_headers = nullptr;
    uint8_t** m_bufferMemory = nullptr;  // the data block of each buffer
    uint16_t* m_queued = nullptr;
    CWaveOutput m_device;
    bool m_deviceOpen = false;
    uint32_t m_state = 0;
};
