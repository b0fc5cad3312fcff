// The emulator's random numbers: splitmix64, small, fast and the same everywhere, so that every
// imperfection repeats exactly for the same seed.
#pragma once

#include <cstdint>

namespace emu {

class Rng {
  public:
    explicit Rng(uint64_t state) : state_(state) {}

    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
    // Uniform in [low, high]; one draw even when the range holds one value.
    int32_t In(int32_t low, int32_t high) {
        const uint64_t r = Next();
        if (high <= low)
            return low;
        return low + static_cast<int32_t>(r % static_cast<uint64_t>(high - low + 1));
    }

  private:
    uint64_t state_;
};

// A value in [0, 1) that depends only on `seed` and `key`: for properties of a place (a damaged
// block), which must not depend on the order in which reads ask.
inline double HashUnit(uint64_t seed, uint64_t key) {
    Rng r(seed * 0xD1B54A32D192ED03ull ^ key * 0x8CB92BA72F3D8DD7ull);
    r.Next();
    return r.Unit();
}

}  // namespace emu
