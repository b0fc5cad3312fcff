#include "emulator/sound/SoundSink.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>

namespace emu {

SoundSink::SoundSink(std::string device)
    : device_(device.empty() ? "default" : std::move(device)) {}

SoundSink::~SoundSink() {
    Stop();
}

void SoundSink::Start(std::shared_ptr<Disc> disc, int64_t start, int64_t end,
                      const uint8_t* audioPage) {
    Stop();
    stop_ = false;
    thread_ = std::thread(&SoundSink::Run, this, std::move(disc), start, end, audioPage[9],
                          audioPage[11]);
}

void SoundSink::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void SoundSink::Run(std::shared_ptr<Disc> disc, int64_t start, int64_t end, uint8_t left,
                    uint8_t right) {
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc >= 0)
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100,
                                1, 250000);
    if (rc < 0) {
        if (!warned_)
            std::fprintf(stderr, "emulated drive: no sound output on %s: %s\n", device_.c_str(),
                         snd_strerror(rc));
        warned_ = true;
        if (pcm)
            snd_pcm_close(pcm);
        return;
    }
    int16_t buf[kFramesPerBlock * 2 * 8];
    for (int64_t b = start; b < end && !stop_;) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(8, end - b));
        std::string error;
        if (!disc->ReadFrames(b * kFramesPerBlock, n * kFramesPerBlock,
                              reinterpret_cast<uint8_t*>(buf), error))
            break;
        for (uint32_t i = 0; i < n * kFramesPerBlock; ++i) {
            buf[2 * i] = static_cast<int16_t>(buf[2 * i] * left / 255);
            buf[2 * i + 1] = static_cast<int16_t>(buf[2 * i + 1] * right / 255);
        }
        const int16_t* p = buf;
        snd_pcm_uframes_t left_frames = n * kFramesPerBlock;
        while (left_frames > 0 && !stop_) {
            snd_pcm_sframes_t w = snd_pcm_writei(pcm, p, left_frames);
            if (w < 0 && snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) {
                left_frames = 0;
                b = end;
                break;
            }
            if (w > 0) {
                p += 2 * w;
                left_frames -= static_cast<snd_pcm_uframes_t>(w);
            }
        }
        b += n;
    }
    if (stop_)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

}  // namespace emu
