/*
 * Simulates playback on one static device record that all backend objects and the test share. Open
 * empties its queues, WriteFrames appends to queued as far as capacity allows, and Advance moves
 * bytes from the front of queued to heard. Drop discards what is still queued, while Close leaves
 * both queues for the test to inspect.
 */
#include "tests/support/TestSoundBackend.h"

#include <cerrno>

uint64_t ZylTestSoundDevice::PendingFrames() const {
    // A format without a frame size counts as nothing pending, which avoids dividing by zero.
    uint32_t frame = format.FrameBytes();
    return frame == 0 ? 0 : queued.size() / frame;
}

void ZylTestSoundDevice::Advance(uint64_t frames) {
    uint64_t pending = PendingFrames();
    // Clamped to what is queued: Advance(150) with 100 frames of 4 bytes pending moves 400 bytes.
    uint64_t n = (frames < pending ? frames : pending) * format.FrameBytes();
    heard.insert(heard.end(), queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(n));
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(n));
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
    // A refused open is counted but leaves the earlier queues and format as they were.
    if (d.openResult != ZYL_PCM_OPEN_OK) {
        return d.openResult;
    }
    d.open = true;
    d.format = format;
    d.queued.clear();
    d.heard.clear();
    d.writtenBytes = d.droppedBytes = 0;
    return ZYL_PCM_OPEN_OK;
}

int64_t CTestSoundBackend::Writable() {
    ZylTestSoundDevice& d = Device();
    if (d.failWithErrno != 0) {
        return -d.failWithErrno;
    }
    uint64_t pending = d.PendingFrames();
    return pending >= d.capacityFrames ? 0 : static_cast<int64_t>(d.capacityFrames - pending);
}

int64_t CTestSoundBackend::WriteFrames(const uint8_t* data, uint32_t frames) {
    ZylTestSoundDevice& d = Device();
    int64_t room = Writable();
    // A full device returns 0 and a failing one its negative errno, with nothing queued.
    if (room <= 0) {
        return room;
    }
    // With room for 410 frames, a write of 1000 takes 410 and returns that number.
    uint32_t n = frames < room ? frames : static_cast<uint32_t>(room);
    uint64_t bytes = uint64_t{n} * d.format.FrameBytes();
    d.queued.insert(d.queued.end(), data, data + bytes);
    d.writtenBytes += bytes;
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
    d.droppedBytes += d.queued.size();
    d.queued.clear();
}

void CTestSoundBackend::Close() {
    Device().open = false;
}
