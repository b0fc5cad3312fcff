/*
 * Simulates a sound device in memory: written frames are recorded, Advance moves the heard count
 * on, and Drop books the pending frames as dropped. All backend instances work on the one static
 * device returned by Device, so a test can set its capacity, results and errors and inspect the
 * recording without holding the backend.
 */
#include "engine/soundout/TestSoundBackend.h"

#include <cerrno>

uint64_t ZylTestSoundDevice::WrittenFrames() const {
    uint32_t frame = format.FrameBytes();
    // A format not yet filled in has a frame size of 0 and must not be divided by.
    return frame == 0 ? 0 : written.size() / frame;
}

void ZylTestSoundDevice::Advance(uint64_t frames) {
    uint64_t pending = PendingFrames();
    // Playback cannot pass what was written: with 70 frames pending, advancing by 100 adds 70.
    heardFrames += frames < pending ? frames : pending;
}

ZylTestSoundDevice& CTestSoundBackend::Device() {
    static ZylTestSoundDevice device;
    return device;
}

std::unique_ptr<CSoundBackend> CTestSoundBackend::Factory() {
    return std::make_unique<CTestSoundBackend>();
}

ZylPcmOpenResult CTestSoundBackend::Open(const ZylPcmFormat& format, uint32_t& osError) {
    ZylTestSoundDevice& d = Device();
    ++d.opens;
    osError = d.openResult == ZYL_PCM_OPEN_OK ? 0 : d.openError;
    // A refused open is counted but leaves the last recording as it was.
    if (d.openResult != ZYL_PCM_OPEN_OK) {
        return d.openResult;
    }
    d.open = true;
    d.format = format;
    d.written.clear();
    d.heardFrames = d.droppedFrames = 0;
    return ZYL_PCM_OPEN_OK;
}

int64_t CTestSoundBackend::Writable() {
    ZylTestSoundDevice& d = Device();
    if (d.failWithErrno != 0) {
        return -d.failWithErrno;
    }
    uint64_t pending = d.PendingFrames();
    // The comparison comes first because the unsigned difference would wrap if the capacity were
    // set below what is pending.
    return pending >= d.capacityFrames ? 0 : static_cast<int64_t>(d.capacityFrames - pending);
}

int64_t CTestSoundBackend::WriteFrames(const uint8_t* data, uint32_t frames) {
    ZylTestSoundDevice& d = Device();
    int64_t room = Writable();
    if (room <= 0) {
        return room;
    }
    // With a capacity of 100 and 70 pending, a write of 50 takes 30.
    uint32_t n = frames < room ? frames : static_cast<uint32_t>(room);
    d.written.insert(d.written.end(), data, data + uint64_t{n} * d.format.FrameBytes());
    return n;
}

int64_t CTestSoundBackend::Pending() {
    ZylTestSoundDevice& d = Device();
    if (d.failWithErrno != 0) {
        return -d.failWithErrno;
    }
    return static_cast<int64_t>(d.PendingFrames());
}

void CTestSoundBackend::Drop() {
    ZylTestSoundDevice& d = Device();
    d.droppedFrames += d.PendingFrames();
}

void CTestSoundBackend::Close() {
    Device().open = false;
}
