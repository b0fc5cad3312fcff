// A sound backend for tests that needs no sound card and keeps its own clock: frames are heard only
// when the owner advances the clock, so playback can be followed step by step, and the bytes heard
// are kept so that what reached the listener can be checked. A test installs it with
// ZylSetSoundBackendFactory(CTestSoundBackend::Factory).
#pragma once

#include <deque>
#include <vector>

#include "engine/soundout/SoundBackend.h"

struct ZylTestSoundDevice {
    // Set by the test before the output opens.
    ZylPcmOpenResult openResult = ZYL_PCM_OPEN_OK;
    uint32_t openError = 0;
    uint32_t capacityFrames = 4410;  // frames the device holds at once
    int failWithErrno = 0;           // non-zero: every later call fails with this error
    // Seen by the test.
    bool open = false;
    uint32_t opens = 0;
    ZylPcmFormat format;
    std::deque<uint8_t> queued;  // written, not yet heard
    std::vector<uint8_t> heard;  // heard, in order
    uint64_t writtenBytes = 0;
    uint64_t droppedBytes = 0;

    uint64_t PendingFrames() const;
    // Plays up to frames of the frames pending.
    void Advance(uint64_t frames);
    // Back to the state of a new process.
    void Reset() { *this = ZylTestSoundDevice(); }
};

class CTestSoundBackend : public CSoundBackend {
  public:
    // The one device all test backends of the process play on.
    static ZylTestSoundDevice& Device();
    static std::unique_ptr<CSoundBackend> Factory();

    ZylPcmOpenResult Open(const ZylPcmFormat& format, uint32_t& osError) override;
    int64_t Writable() override;
    int64_t WriteFrames(const uint8_t* data, uint32_t frames) override;
    int64_t Pending() override;
    void Drop() override;
    void Close() override;
};
