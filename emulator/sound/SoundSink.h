// The drive's own audio output: plays a range of the disc on an ALSA device in real time, with
// the channel selection and volumes of the audio control page, while the play clock runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "emulator/disc/Disc.h"

namespace emu {

class SoundSink {
  public:
    explicit SoundSink(std::string device);
    ~SoundSink();
    // Plays blocks [start, end) of `disc` with the settings of `audioPage`.
    void Start(std::shared_ptr<Disc> disc, int64_t start, int64_t end, const uint8_t* audioPage);
    void Stop();
    // Takes the output ports of the 16-byte audio control page: byte 8 and 10 say which disc
    // channels (bit 0 left, bit 1 right) go to port 0 (left) and 1 (right), bytes 9 and 11 their
    // volumes. Applies to a play in progress too.
    void SetPorts(const uint8_t* audioPage);

  private:
    void Run(std::shared_ptr<Disc> disc, int64_t start, int64_t end);

    std::string device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> ports_{0};  // selection 0, volume 0, selection 1, volume 1
    std::atomic<bool> warned_{false};
};

}  // namespace emu
