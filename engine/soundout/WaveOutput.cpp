/*
 * Streams queued buffers to a backend and works out from its pending count when each has been
 * heard. Positions are byte offsets in one stream that starts at Open, and m_heard never passes
 * m_fed, nor m_fed the end of the queue. Write appends a header and moves that end; Poll, which
 * Write, Pause, Restart, Reset and GetPosition all call, marks what was heard, feeds what fits and
 * marks again. Headers and their data belong to the caller and must stay alive and unchanged until
 * the done flag is set.
 */
#include "engine/soundout/WaveOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Feeding step: at most this many frames go to the backend per call.
constexpr uint32_t kFeedFrames = 4096;

// The product fits in 32 bits even at the extreme: -32768 * 65535 is -2147450880. Level 0xFFFF
// returns the sample unchanged.
int16_t Scale16(int16_t sample, uint32_t level) {
    return static_cast<int16_t>(int32_t{sample} * static_cast<int32_t>(level) / 0xFFFF);
}

// Silence is 128 here, so the distance from it is scaled: 200 at level 0x8000 gives 72 * 32768 /
// 65535 = 36, and the result is 164.
uint8_t ScaleU8(uint8_t sample, uint32_t level) {
    return static_cast<uint8_t>((int32_t{sample} - 128) * static_cast<int32_t>(level) / 0xFFFF +
                                128);
}

}  // namespace

CWaveOutput::CWaveOutput() = default;

CWaveOutput::~CWaveOutput() {
    Close();
}

ZylWaveResult CWaveOutput::Open(std::unique_ptr<CSoundBackend> backend, const ZylPcmFormat& format,
                                uint32_t& osError) {
    Close();
    osError = 0;
    if (backend == nullptr) {
        osError = ENOMEM;
        return ZYL_WAVE_ERROR;
    }
    if ((format.sampleBits != 8 && format.sampleBits != 16) ||
        (format.channels != 1 && format.channels != 2) || format.sampleRate == 0) {
        osError = EINVAL;
        return ZYL_WAVE_BADFORMAT;
    }
    // Feed gathers at most kFeedFrames frames at a time, so its copies stay within this size.
    m_scratch.assign(size_t{kFeedFrames} * format.FrameBytes(), 0);
    ZylPcmOpenResult r = backend->Open(format, osError);
    if (r != ZYL_PCM_OPEN_OK) {
        return r == ZYL_PCM_BAD_FORMAT ? ZYL_WAVE_BADFORMAT : ZYL_WAVE_ERROR;
    }
    // The backend becomes a member only once it has opened, so a failed open leaves the output
    // closed.
    m_backend = std::move(backend);
    m_format = format;
    m_frameBytes = format.FrameBytes();
    m_queuedEnd = m_fed = m_heard = m_skipped = 0;
    m_paused = m_failed = false;
    return ZYL_WAVE_OK;
}

ZylWaveResult CWaveOutput::Prepare(ZylWaveHeader* header) {
    if (header == nullptr || m_backend == nullptr) {
        return ZYL_WAVE_ERROR;
    }
    header->flags |= ZYL_WHDR_PREPARED;
    return ZYL_WAVE_OK;
}

ZylWaveResult CWaveOutput::Unprepare(ZylWaveHeader* header) {
    if (header == nullptr) {
        return ZYL_WAVE_ERROR;
    }
    if (header->flags & ZYL_WHDR_INQUEUE) {
        return ZYL_WAVE_STILLPLAYING;
    }
    header->flags &= ~ZYL_WHDR_PREPARED;
    return ZYL_WAVE_OK;
}

ZylWaveResult CWaveOutput::Write(ZylWaveHeader* header) {
    if (header == nullptr || m_backend == nullptr || !(header->flags & ZYL_WHDR_PREPARED)) {
        return ZYL_WAVE_ERROR;
    }
    if (header->flags & ZYL_WHDR_INQUEUE) {
        return ZYL_WAVE_STILLPLAYING;
    }
    header->flags = (header->flags & ~ZYL_WHDR_DONE) | ZYL_WHDR_INQUEUE;
    m_queue.push_back(Queued{header, m_queuedEnd});
    m_queuedEnd += header->length;
    // Polling at once starts playback without a further call. The header may already be done on
    // return, for example when the device has failed.
    Poll();
    return ZYL_WAVE_OK;
}

// Buffers finish strictly in queue order: with two of 100 bytes, a heard offset of 150 finishes
// the first and leaves the second.
void CWaveOutput::MarkHeard(uint64_t heard) {
    m_heard = std::max(m_heard, heard);
    while (!m_queue.empty()) {
        const Queued& q = m_queue.front();
        if (q.start + q.header->length > m_heard) {
            break;
        }
        q.header->flags = (q.header->flags & ~ZYL_WHDR_INQUEUE) | ZYL_WHDR_DONE;
        m_queue.pop_front();
    }
}

void CWaveOutput::Fail() {
    // A device that failed plays nothing more: everything queued counts as done, so that no one
    // waits for it for ever.
    m_failed = true;
    m_fed = m_queuedEnd;
    MarkHeard(m_queuedEnd);
}

uint64_t CWaveOutput::Heard() {
    int64_t pending = m_backend->Pending();
    if (pending < 0) {
        Fail();
        return m_heard;
    }
    uint64_t pendingBytes = static_cast<uint64_t>(pending) * m_frameBytes;
    // With 16384 bytes fed and 1000 frames of 4 bytes pending, 12384 have been heard. A backend
    // that reports more than was fed gives 0, which does no harm because MarkHeard keeps the
    // larger offset.
    return pendingBytes >= m_fed ? 0 : m_fed - pendingBytes;
}

void CWaveOutput::Feed() {
    while (!m_paused && !m_failed && m_fed < m_queuedEnd) {
        uint64_t unfed = m_queuedEnd - m_fed;
        if (unfed < m_frameBytes) {
            // The odd bytes of a damaged length do not make a frame: there is nothing to play.
            m_fed = m_queuedEnd;
            break;
        }
        int64_t room = m_backend->Writable();
        if (room < 0) {
            Fail();
            return;
        }
        if (room == 0) {
            return;
        }
        uint64_t frames =
            std::min<uint64_t>({static_cast<uint64_t>(room), unfed / m_frameBytes, kFeedFrames});
        // Gather the frames from the queued buffers, which need not end on frame boundaries.
        uint64_t bytes = frames * m_frameBytes;
        uint64_t done = 0;
        for (const Queued& q : m_queue) {
            uint64_t end = q.start + q.header->length;
            uint64_t at = m_fed + done;
            if (at >= end) {
                continue;
            }
            // With 4-byte frames and two buffers of 6 bytes, three frames take 6 bytes from each,
            // so the frame across the border stays whole.
            uint64_t n = std::min(end - at, bytes - done);
            std::memcpy(m_scratch.data() + done, q.header->data + (at - q.start), n);
            done += n;
            if (done == bytes) {
                break;
            }
        }
        // Only the scratch copy is scaled. The queued data stays as it was, so frames fed again
        // after a pause or a partial write are not scaled twice.
        if (m_volume != 0xFFFFFFFF) {
            uint32_t left = m_volume & 0xFFFF;
            uint32_t right = m_volume >> 16;
            uint32_t samples = static_cast<uint32_t>(bytes / (m_format.sampleBits / 8));
            for (uint32_t i = 0; i < samples; ++i) {
                // The scratch begins on a frame border, so in stereo the odd samples are the right
                // channel. Mono follows the low half of the volume.
                uint32_t level = (m_format.channels == 2 && (i & 1)) ? right : left;
                if (m_format.sampleBits == 16) {
                    uint8_t* p = m_scratch.data() + 2 * size_t{i};
                    int16_t s = static_cast<int16_t>(p[0] | (p[1] << 8));
                    auto v = static_cast<uint16_t>(Scale16(s, level));
                    p[0] = static_cast<uint8_t>(v);
                    p[1] = static_cast<uint8_t>(v >> 8);
                } else {
                    m_scratch[i] = ScaleU8(m_scratch[i], level);
                }
            }
        }
        int64_t put = m_backend->WriteFrames(m_scratch.data(), static_cast<uint32_t>(frames));
        if (put < 0) {
            Fail();
            return;
        }
        // Trying again at once would spin for as long as the backend takes nothing.
        if (put == 0) {
            return;
        }
        // Frames the backend did not take stay unfed and are gathered again on the next turn.
        m_fed += static_cast<uint64_t>(put) * m_frameBytes;
    }
}

void CWaveOutput::Poll() {
    if (m_backend == nullptr) {
        return;
    }
    if (m_failed) {
        Fail();  // what was queued since plays no more than what came before
        return;
    }
    MarkHeard(Heard());
    Feed();
    // Feed may have skipped a tail shorter than a frame and moved m_fed on, so counting again can
    // finish that buffer now.
    if (!m_failed) {
        MarkHeard(Heard());
    }
}

void CWaveOutput::Pause() {
    if (m_backend == nullptr || m_paused) {
        return;
    }
    Poll();
    m_paused = true;
    if (m_failed) {
        return;
    }
    // What the device holds but has not played is thrown away and fed again on restart.
    m_backend->Drop();
    // Buffers not fully heard are still in the queue, so Restart can feed them again from here.
    m_fed = m_heard;
}

void CWaveOutput::Restart() {
    if (m_backend == nullptr || !m_paused) {
        return;
    }
    m_paused = false;
    Poll();
}

void CWaveOutput::Reset() {
    if (m_backend == nullptr) {
        return;
    }
    Poll();
    if (!m_failed) {
        m_backend->Drop();
    }
    // This must come before MarkHeard raises m_heard. With 3000 bytes queued and 1000 heard, 2000
    // are skipped and GetPosition still gives 3000 - 2000 = 1000.
    m_skipped += m_queuedEnd - m_heard;
    m_fed = m_queuedEnd;
    MarkHeard(m_queuedEnd);
    m_paused = false;
}

void CWaveOutput::Close() {
    if (m_backend == nullptr) {
        return;
    }
    // Every queued header becomes done before the backend goes, so no caller waits on a closed
    // output. The counters stay readable until the next successful Open.
    Reset();
    m_backend->Close();
    m_backend.reset();
    m_queue.clear();
}

uint64_t CWaveOutput::GetPosition() {
    Poll();
    return m_heard - m_skipped;
}
