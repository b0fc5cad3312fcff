// The waveform output the sound output drives: buffers are handed over with a header each, and a
// buffer's done flag is set once all its samples have been heard. No callback and no thread: the
// output makes progress whenever it is called (Poll, or any other operation), feeding the backend
// the queued samples that fit and deriving the done flags from the frames the backend has played.
// The volume is applied to the samples as they are fed.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/soundout/SoundBackend.h"

// Header flags.
constexpr uint32_t ZYL_WHDR_DONE = 0x01;
constexpr uint32_t ZYL_WHDR_PREPARED = 0x02;
constexpr uint32_t ZYL_WHDR_INQUEUE = 0x10;

// One buffer handed to the output: its data, length and flags, and the output's own link.
struct ZylWaveHeader {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t flags = 0;
    ZylWaveHeader* next = nullptr;
    uint32_t reserved = 0;
};

// Results of the output's operations.
enum ZylWaveResult : int {
    ZYL_WAVE_OK = 0,
    ZYL_WAVE_ERROR = 1,          // any failure but the two below
    ZYL_WAVE_BADFORMAT = 32,     // the device cannot play the format
    ZYL_WAVE_STILLPLAYING = 33,  // the header is still queued
};

class CWaveOutput {
  public:
    CWaveOutput();
    ~CWaveOutput();
    // Opens the backend for the format; osError receives the system's error number on failure.
    ZylWaveResult Open(std::unique_ptr<CSoundBackend> backend, const ZylPcmFormat& format,
                       uint32_t& osError);
    ZylWaveResult Prepare(ZylWaveHeader* header);
    ZylWaveResult Unprepare(ZylWaveHeader* header);
    ZylWaveResult Write(ZylWaveHeader* header);
    void Pause();
    void Restart();
    // Throws away every queued buffer; each becomes done.
    void Reset();
    void Close();
    // Bytes heard since the output was opened.
    uint64_t GetPosition();
    uint32_t GetVolume() const { return m_volume; }
    void SetVolume(uint32_t volume) { m_volume = volume; }
    // Feeds the backend and sets the done flags of the buffers heard.
    void Poll();

  private:
    struct Queued {
        ZylWaveHeader* header;
        uint64_t start;  // stream offset of the buffer's first byte
    };
    void MarkHeard(uint64_t heard);
    void Feed();
    void Fail();
    uint64_t Heard();

    std::unique_ptr<CSoundBackend> m_backend;
    ZylPcmFormat m_format;
    uint32_t m_frameBytes = 0;
    std::deque<Queued> m_queue;  // buffers not yet done, in stream order
    std::vector<uint8_t> m_scratch;
    uint64_t m_queuedEnd = 0;  // stream offset after the last queued byte
    uint64_t m_fed = 0;        // stream offset of the first byte not yet given to the backend
    uint64_t m_heard = 0;      // stream offset of the first byte not yet heard
    uint64_t m_skipped = 0;    // stream bytes thrown away by Reset, not counted as heard
    uint32_t m_volume = 0xFFFFFFFF;
    bool m_paused = false;
    bool m_failed = false;
};
