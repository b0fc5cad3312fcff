// A listener over the disc's own audio while a copy reads it: 44100 Hz 16-bit stereo sample frames
// exactly as the disc holds them (after the read offset correction), before any translation into
// the output format. Checksums sit here so that they cost no second pass over the audio.
#pragma once

#include <cstddef>
#include <cstdint>

class CAudioTap {
  public:
    virtual ~CAudioTap() = default;
    // The next bytes of the range, in order; always whole sample frames.
    virtual void OnAudio(const uint8_t* data, size_t bytes) = 0;
};
