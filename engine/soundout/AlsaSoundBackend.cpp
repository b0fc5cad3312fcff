#include "engine/soundout/AlsaSoundBackend.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace {

// Ring of about 0.4 s, in 50 ms periods: short enough that a volume change is heard soon, long
// enough to ride over a slow pass of the caller's polling loop.
constexpr unsigned kBufferMicroseconds = 400000;
constexpr unsigned kPeriodMicroseconds = 50000;

}  // namespace

CAlsaSoundBackend::CAlsaSoundBackend(std::string device) : m_device(std::move(device)) {}

CAlsaSoundBackend::~CAlsaSoundBackend() {
    Close();
}

ZylPcmOpenResult CAlsaSoundBackend::Open(const ZylPcmFormat& format, uint32_t& osError) {
    Close();
    osError = 0;
    int err = snd_pcm_open(&m_pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
        m_pcm = nullptr;
        osError = static_cast<uint32_t>(-err);
        return ZYL_PCM_OPEN_FAILED;
    }
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_format_t pcmFormat = format.sampleBits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    if ((err = snd_pcm_hw_params_any(m_pcm, hw)) < 0) {
        osError = static_cast<uint32_t>(-err);
        Close();
        return ZYL_PCM_OPEN_FAILED;
    }
    // The format steps: a refusal here means the device cannot play these samples.
    if ((err = snd_pcm_hw_params_set_access(m_pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(m_pcm, hw, pcmFormat)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(m_pcm, hw, format.channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(m_pcm, hw, format.sampleRate, 0)) < 0) {
        osError = static_cast<uint32_t>(-err);
        Close();
        return ZYL_PCM_BAD_FORMAT;
    }
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    snd_pcm_hw_params_set_buffer_time_near(m_pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(m_pcm, hw, &periodTime, nullptr);
    if ((err = snd_pcm_hw_params(m_pcm, hw)) < 0) {
        osError = static_cast<uint32_t>(-err);
        Close();
        return err == -EINVAL ? ZYL_PCM_BAD_FORMAT : ZYL_PCM_OPEN_FAILED;
    }
    // Start as soon as there is anything to play, so that a last short piece is heard too.
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    if ((err = snd_pcm_sw_params_current(m_pcm, sw)) < 0 ||
        (err = snd_pcm_sw_params_set_start_threshold(m_pcm, sw, 1)) < 0 ||
        (err = snd_pcm_sw_params(m_pcm, sw)) < 0 || (err = snd_pcm_prepare(m_pcm)) < 0) {
        osError = static_cast<uint32_t>(-err);
        Close();
        return ZYL_PCM_OPEN_FAILED;
    }
    return ZYL_PCM_OPEN_OK;
}

bool CAlsaSoundBackend::Recover(int err) {
    // An underrun is the normal end of the queued sound; a suspend is resumed by preparing.
    return snd_pcm_recover(m_pcm, err, 1) == 0;
}

int64_t CAlsaSoundBackend::Writable() {
    if (m_pcm == nullptr) {
        return -EBADF;
    }
    snd_pcm_sframes_t avail = snd_pcm_avail_update(m_pcm);
    if (avail < 0) {
        if (!Recover(static_cast<int>(avail))) {
            return avail;
        }
        avail = snd_pcm_avail_update(m_pcm);
    }
    return static_cast<int64_t>(avail);
}

int64_t CAlsaSoundBackend::WriteFrames(const uint8_t* data, uint32_t frames) {
    if (m_pcm == nullptr) {
        return -EBADF;
    }
    snd_pcm_sframes_t put = snd_pcm_writei(m_pcm, data, frames);
    if (put == -EAGAIN) {
        return 0;
    }
    if (put < 0) {
        if (!Recover(static_cast<int>(put))) {
            return put;
        }
        put = snd_pcm_writei(m_pcm, data, frames);
        if (put == -EAGAIN) {
            return 0;
        }
    }
    return put;
}

int64_t CAlsaSoundBackend::Pending() {
    if (m_pcm == nullptr) {
        return -EBADF;
    }
    snd_pcm_state_t state = snd_pcm_state(m_pcm);
    if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_PREPARED ||
        state == SND_PCM_STATE_SETUP) {
        // Ran dry (everything was heard) or holds nothing yet.
        if (state == SND_PCM_STATE_XRUN) {
            snd_pcm_prepare(m_pcm);
        }
        return 0;
    }
    snd_pcm_sframes_t delay = 0;
    int err = snd_pcm_delay(m_pcm, &delay);
    if (err < 0) {
        if (!Recover(err)) {
            return err;
        }
        return 0;
    }
    return delay < 0 ? 0 : static_cast<int64_t>(delay);
}

void CAlsaSoundBackend::Drop() {
    if (m_pcm != nullptr) {
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
    }
}

void CAlsaSoundBackend::Close() {
    if (m_pcm != nullptr) {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
}
