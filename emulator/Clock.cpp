// The monotonic system clock behind the emulated drives.
#include <chrono>
#include <thread>

#include "emulator/ScsiTarget.h"

namespace emu {

namespace {

class MonotonicClock : public Clock {
  public:
    int64_t NowMicros() override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntilMicros(int64_t when) override {
        std::this_thread::sleep_until(
            std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
    }
};

}  // namespace

std::shared_ptr<Clock> SystemClock() {
    static std::shared_ptr<Clock> clock = std::make_shared<MonotonicClock>();
    return clock;
}

}  // namespace emu
