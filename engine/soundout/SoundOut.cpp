/*
 * Plays PCM samples by copying each write into the next of three ring buffers and queueing it on
 * the waveform output. OpenSoundDevice must succeed before samples are accepted; it works out the
 * buffer size, opens the device and allocates the ring. A write converts the data, starts the
 * current buffer and steps to the next, while BusyBuffers polls the device and takes finished
 * buffers back. The bits in m_state refuse writes while paused, and after a stop until the next
 * open. Closing stops the device before the buffers are freed, since the device's queue points at
 * their headers.
 */
#include "engine/soundout/SoundOut.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kBuffers = 3;
constexpr uint16_t kFormatUnsigned8 = 1;
constexpr uint16_t kFormatBigEndian16 = 2;

}  // namespace

uint32_t ZylBytesToMilliseconds(uint64_t bytes, uint32_t bytesPerSecond) {
    if (bytesPerSecond == 0) {
        return 0;
    }
    uint64_t ms;
    if (bytesPerSecond < 1000) {
        ms = bytes * 1000 / bytesPerSecond;
    } else {
        // At 176400 bytes per second, 264600 bytes give 1000 for the whole second plus 88200 / 176
        // = 501, so 1501 ms. Dividing first keeps large byte counts from overflowing.
        ms = bytes / bytesPerSecond * 1000 + bytes % bytesPerSecond / (bytesPerSecond / 1000);
    }
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

CSoundOut::CSoundOut() = default;

CSoundOut::~CSoundOut() {
    CloseSoundDevice();
}

CZylSoundOutErr CSoundOut::OpenSoundDevice(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits,
                                           uint16_t formatFlags, uint32_t& bufferBytes) {
    CloseSoundDevice();
    m_stereo = stereo;
    m_sampleRate = sampleRate;
    m_sampleBits = sampleBits;
    m_formatFlags = formatFlags;
    uint32_t channels = stereo ? 2 : 1;
    uint32_t frame = channels * (sampleBits / 8u);
    uint64_t perSecond = uint64_t{frame} * sampleRate;
    // A byte rate past 32 bits becomes 0, which the format check below then refuses.
    m_bytesPerSecond = perSecond > UINT32_MAX ? 0 : static_cast<uint32_t>(perSecond);
    m_state = 0;

    // Formats no device plays are refused before anything divides by them.
    if ((sampleBits != 8 && sampleBits != 16) || sampleRate == 0 || m_bytesPerSecond < 2) {
        return CZylSoundOutErr(EINVAL, ZYL_SOUND_BADFORMAT);
    }
    ZylPcmFormat format;
    format.channels = static_cast<uint16_t>(channels);
    format.sampleRate = sampleRate;
    format.sampleBits = sampleBits;
    uint32_t osError = 0;
    ZylWaveResult r = m_device.Open(ZylCreateSoundBackend(), format, osError);
    if (r != ZYL_WAVE_OK) {
        return CZylSoundOutErr(osError,
                               r == ZYL_WAVE_BADFORMAT ? ZYL_SOUND_BADFORMAT : ZYL_SOUND_NODEVICE);
    }
    // Set before the allocations, so that CloseSoundDevice also closes the device when one of them
    // fails.
    m_deviceOpen = true;

    m_currentBuffer = 0;
    uint32_t half = m_bytesPerSecond / 2;
    // The half is either a whole number of frames or half a frame over, so adding the remainder
    // rounds it up to a whole frame. 16-bit stereo at 11025 Hz has 44100 bytes per second: half is
    // 22050, the remainder by 4 is 2, and the buffer gets 22052 bytes.
    m_bufferBytes = half + half % frame;
    bufferBytes = m_bufferBytes;
    m_bufferCount = kBuffers;
    // The arrays start zeroed because FreeBuffers may run after a partly finished loop below and
    // relies on unfilled slots being null.
    m_headers = new (std::nothrow) ZylWaveHeader*[kBuffers]();
    m_bufferMemory = new (std::nothrow) uint8_t*[kBuffers]();
    m_queued = new (std::nothrow) uint16_t[kBuffers]();
    if (m_headers == nullptr || m_bufferMemory == nullptr || m_queued == nullptr) {
        CloseSoundDevice();
        return CZylSoundOutErr(ENOMEM, ZYL_SOUND_NOMEM);
    }
    for (uint32_t i = 0; i < kBuffers; ++i) {
        m_headers[i] = new (std::nothrow) ZylWaveHeader();
        m_bufferMemory[i] = new (std::nothrow) uint8_t[m_bufferBytes]();
        if (m_headers[i] == nullptr || m_bufferMemory[i] == nullptr) {
            CloseSoundDevice();
            return CZylSoundOutErr(ENOMEM, ZYL_SOUND_NOMEM);
        }
        m_headers[i]->data = m_bufferMemory[i];
        m_headers[i]->length = m_bufferBytes;
    }
    m_applyVolume = 1;
    return CZylSoundOutErr();
}

// Takes all count bytes or none. The data is copied, so the caller may reuse its memory on return.
CZylSoundOutErr CSoundOut::WriteToSoundDevice(const void* data, uint32_t count) {
    if (m_state & kStateStopped) {
        return CZylSoundOutErr(0, ZYL_SOUND_STOPPED);
    }
    if (m_state & kStatePaused) {
        return CZylSoundOutErr(0, ZYL_SOUND_PAUSED);
    }
    if (!m_deviceOpen || m_headers == nullptr) {
        return CZylSoundOutErr(0, ZYL_SOUND_NODEVICE);
    }
    if (count > m_bufferBytes) {
        // More than a buffer holds cannot be queued at once.
        return CZylSoundOutErr(EINVAL, ZYL_SOUND_NOMEM);
    }
    // Buffers finish in the order they were queued, so unless all are busy the current one, the
    // oldest, is free. The call also polls the device, so a caller that merely retries still keeps
    // playback moving.
    if (BusyBuffers() == m_bufferCount) {
        return CZylSoundOutErr(0, ZYL_SOUND_BUSY);
    }
    CopyAndFormatData(static_cast<const uint8_t*>(data), m_bufferMemory[m_currentBuffer], count);
    // A short write shortens the buffer for this round only; its memory keeps the full
    // m_bufferBytes.
    m_headers[m_currentBuffer]->length = count;
    StartCurBuffer();
    IncCurSoundBuf();
    return CZylSoundOutErr();
}

void CSoundOut::CopyAndFormatData(const uint8_t* src, uint8_t* dst, uint32_t count) {
    if ((m_formatFlags & kFormatBigEndian16) && m_sampleBits == 16) {
        uint32_t i = 0;
        for (; i + 1 < count; i += 2) {
            dst[i] = src[i + 1];
            dst[i + 1] = src[i];
        }
        if (i < count) {
            dst[i] = src[i];  // an odd last byte is not half of a sample
        }
    } else if (!(m_formatFlags & kFormatUnsigned8) && m_sampleBits == 8) {
        for (uint32_t i = 0; i < count; ++i) {
            // Signed samples become unsigned by adding 0x80 modulo 256: silence 0x00 turns into
            // 0x80, and -1 (0xFF) into 0x7F.
            dst[i] = static_cast<uint8_t>(src[i] + 0x80);
        }
    } else if (count != 0) {
        std::memcpy(dst, src, count);
    }
}

void CSoundOut::StartCurBuffer() {
    ZylWaveHeader* header = m_headers[m_currentBuffer];
    m_device.Prepare(header);
    ZylWaveResult r = m_device.Write(header);
    while (r == ZYL_WAVE_STILLPLAYING && !(m_state & kStateStopped)) {
        r = m_device.Write(header);
    }
    // Without the done flag, a buffer the device refused would count as busy for ever and the ring
    // would lose a slot.
    if (r != ZYL_WAVE_OK) {
        // Reclaimed as if it had played.
        header->flags |= ZYL_WHDR_DONE;
    }
    if (m_applyVolume) {
        SetVolume(m_volume);
        m_applyVolume = 0;
    }
    m_queued[m_currentBuffer] |= 1;
}

void CSoundOut::IncCurSoundBuf() {
    if (++m_currentBuffer >= m_bufferCount) {
        m_currentBuffer = 0;
    }
}

// Counts the buffers still queued and releases the finished ones on the way. With no ring it has
// to return before the loop, because m_bufferCount keeps its value after a close.
uint32_t CSoundOut::BusyBuffers() {
    if (m_headers == nullptr || m_queued == nullptr) {
        return 0;
    }
    m_device.Poll();
    uint32_t busy = 0;
    for (uint32_t i = 0; i < m_bufferCount; ++i) {
        if (!(m_queued[i] & 1)) {
            continue;
        }
        ZylWaveHeader* header = m_headers[i];
        if (header->flags & ZYL_WHDR_DONE) {
            m_device.Unprepare(header);
            m_queued[i] &= static_cast<uint16_t>(~1u);
            header->flags = 0;
            header->next = nullptr;
            header->reserved = 0;
        } else {
            ++busy;
        }
    }
    return busy;
}

bool CSoundOut::SoundDeviceBusy() {
    return BusyBuffers() != 0;
}

CZylSoundOutErr CSoundOut::Pause() {
    m_device.Pause();
    m_state |= kStatePaused;
    return CZylSoundOutErr();
}

CZylSoundOutErr CSoundOut::Resume() {
    if (m_state & kStatePaused) {
        m_device.Restart();
        m_state &= ~kStatePaused;
    }
    return CZylSoundOutErr();
}

// The reset makes every queued buffer done, so the next BusyBuffers finds the ring empty. Resume
// does not undo a stop.
CZylSoundOutErr CSoundOut::Stop() {
    m_device.Reset();
    m_state |= kStateStopped;
    return CZylSoundOutErr();
}

CZylSoundOutErr CSoundOut::GetBytePosition(uint32_t& milliseconds) {
    // The result is in milliseconds. After a close it still gives the last position, as neither
    // the device's counters nor the byte rate are cleared there.
    milliseconds = ZylBytesToMilliseconds(m_device.GetPosition(), m_bytesPerSecond);
    return CZylSoundOutErr();
}

CZylSoundOutErr CSoundOut::GetVolume(uint32_t& volume) {
    volume = m_device.GetVolume();
    return CZylSoundOutErr();
}

CZylSoundOutErr CSoundOut::SetVolume(uint32_t volume) {
    m_device.SetVolume(volume);
    m_volume = volume;
    return CZylSoundOutErr();
}

// Copes with a complete, partial or absent ring, and leaves null pointers so that a second call
// does nothing.
void CSoundOut::FreeBuffers() {
    for (uint32_t i = 0; i < kBuffers; ++i) {
        if (m_headers != nullptr) {
            delete m_headers[i];
        }
        if (m_bufferMemory != nullptr) {
            delete[] m_bufferMemory[i];
        }
    }
    delete[] m_headers;
    delete[] m_bufferMemory;
    delete[] m_queued;
    m_headers = nullptr;
    m_bufferMemory = nullptr;
    m_queued = nullptr;
}

CZylSoundOutErr CSoundOut::CloseSoundDevice() {
    if (m_deviceOpen) {
        Stop();
        m_device.Close();
        m_deviceOpen = false;
    }
    FreeBuffers();
    return CZylSoundOutErr();
}
