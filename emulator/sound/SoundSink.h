// The drive's own audio output: plays a range of the disc on an ALSA device in real time, at the
// volumes of the audio control page, while the play clock runs.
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
    // Plays blocks [start, end) of `disc`; `audioPage` is the 16-byte audio control page whose
    // port 0 and 1 volumes (bytes 9 and 11) scale the left and right channels.
    void Start(std::shared_ptr<Disc> disc, int64_t start, int64_t end, const uint8_t* audioPage);
    void Stop();

  private:
    void Run(std::shared_ptr<Disc> disc, int64_t start, int64_t end, uint8_t left, uint8_t right);

    std::string device_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool warned_ = false;
};

}  // namespace emu
