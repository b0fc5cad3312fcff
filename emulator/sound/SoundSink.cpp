/*
 * Plays a disc range on a thread of its own: Run reads a few blocks at a time, mixes them in place
 * and writes them to ALSA until the range ends, a read or write fails, or a stop is asked for. The
 * caller steers the running thread through the atomics stop_ and ports_.
 */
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

void SoundSink::SetPorts(const uint8_t* page) {
    // Packed into one word so that Run sees both ports change together. Bytes 8 to 11 of 1, 255,
    // 2, 128 give 0x8002FF01.
    ports_ = static_cast<uint32_t>(page[8] & 0x0F) | static_cast<uint32_t>(page[9]) << 8 |
             static_cast<uint32_t>(page[10] & 0x0F) << 16 | static_cast<uint32_t>(page[11]) << 24;
}

void SoundSink::Start(std::shared_ptr<Disc> disc, int64_t start, int64_t end,
                      const uint8_t* audioPage) {
    // The old thread must be joined before stop_ is cleared, or it could miss the request and play
    // on; assigning to a joinable std::thread would also terminate the program.
    Stop();
    SetPorts(audioPage);
    stop_ = false;
    thread_ = std::thread(&SoundSink::Run, this, std::move(disc), start, end);
}

void SoundSink::Stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

namespace {

// One output port: the disc channels its selection names, mixed, at its volume (0 to 255).
inline int16_t Port(uint32_t selection, uint32_t volume, int32_t left, int32_t right) {
    int32_t v = 0;
    int n = 0;
    if (selection & 1)
        v += left, ++n;
    if (selection & 2)
        v += right, ++n;
    if (n == 0)
        return 0;
    // Averaging first keeps the result within 16 bits: 1000 and 500 mixed at volume 128 give 750 *
    // 128 / 255 = 376.
    return static_cast<int16_t>(v / n * static_cast<int32_t>(volume) / 255);
}

}  // namespace

void SoundSink::Run(std::shared_ptr<Disc> disc, int64_t start, int64_t end) {
    snd_pcm_t* pcm = nullptr;
    int rc = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (rc >= 0)
        rc = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 44100,
                                1, 250000);
    if (rc < 0) {
        if (!warned_.exchange(true))
            std::fprintf(stderr, "emulated drive: no sound output on %s: %s\n", device_.c_str(),
                         snd_strerror(rc));
        if (pcm)
            snd_pcm_close(pcm);
        return;
    }
    constexpr uint32_t kBlocks = 8;
    int16_t buf[kFramesPerBlock * 2 * kBlocks];
    for (int64_t b = start; b < end && !stop_;) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(kBlocks, end - b));
        std::string error;
        if (!ReadStreamFrames(*disc, b * kFramesPerBlock, n * kFramesPerBlock,
                              reinterpret_cast<uint8_t*>(buf), error))
            break;
        uint32_t ports = ports_;
        for (uint32_t i = 0; i < n * kFramesPerBlock; ++i) {
            int32_t l = buf[2 * i], r = buf[2 * i + 1];
            buf[2 * i] = Port(ports & 0x0F, (ports >> 8) & 0xFF, l, r);
            buf[2 * i + 1] = Port((ports >> 16) & 0x0F, ports >> 24, l, r);
        }
        const int16_t* p = buf;
        snd_pcm_uframes_t left = n * kFramesPerBlock;
        while (left > 0 && !stop_) {
            snd_pcm_sframes_t w = snd_pcm_writei(pcm, p, left);
            // After a successful recovery the same frames are written again, as p and left have
            // not moved. A failed one puts b at the end, which finishes the whole play and not
            // just this piece.
            if (w < 0 && snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) {
                b = end;
                break;
            }
            if (w > 0) {
                p += 2 * w;
                left -= static_cast<snd_pcm_uframes_t>(w);
            }
        }
        b += n;
    }
    // Drop discards what is still buffered, so a stop takes effect at once; drain waits until it
    // has been played.
    if (stop_)
        snd_pcm_drop(pcm);
    else
        snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
}

}  // namespace emu
