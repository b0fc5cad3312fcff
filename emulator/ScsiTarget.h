// Emulated SCSI CD-ROM drives: command-level targets that answer CDBs as real drives do, so the
// driver modules, the drive models and the re-synchronisation run their real code against them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

enum class DataDirection { None, In, Out };

enum ScsiStatus : uint8_t {
    SCSI_GOOD = 0x00,
    SCSI_CHECK_CONDITION = 0x02,
    SCSI_BUSY = 0x08,
};

constexpr size_t kSenseLength = 32;

struct ScsiReply {
    uint8_t status = SCSI_GOOD;
    uint32_t transferred = 0;     // bytes moved in the data phase
    uint8_t sense[kSenseLength];  // fixed-format sense data, valid on CHECK CONDITION
};

// One emulated drive.
class ScsiTarget {
  public:
    virtual ~ScsiTarget() = default;
    // Executes one command. `data` holds `length` bytes: filled by the target for In, read by it
    // for Out. A CDB of the wrong length for its opcode, or a bad field, is CHECK CONDITION.
    virtual ScsiReply Execute(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t length,
                              DataDirection direction) = 0;
    // Largest data transfer the target accepts in one command, in bytes.
    virtual uint32_t MaxTransferBytes() const = 0;
};

// Builds the drives of an emulation setting: `;`-separated `MODEL[:DISC][,key=value]...`.
// On a malformed specification returns false and sets `error` to a message naming the bad part.
bool CreateEmulatedDrives(const std::string& spec, std::vector<std::unique_ptr<ScsiTarget>>& drives,
                          std::string& error);

// The time base of the drives' play clock, their read speed and their timed disc changes. The
// system one is monotonic; tests pass a manual one so that nothing has to sleep.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual int64_t NowMicros() = 0;
    virtual void SleepUntilMicros(int64_t when) = 0;
};

std::shared_ptr<Clock> SystemClock();

// A clock that moves only when told to; sleeping on it moves it to the wake-up time.
class ManualClock : public Clock {
  public:
    int64_t NowMicros() override { return now_; }
    void SleepUntilMicros(int64_t when) override {
        if (when > now_)
            now_ = when;
    }
    void Advance(int64_t micros) { now_ += micros; }

  private:
    int64_t now_ = 0;
};

// As above, with the given clock for every drive made.
bool CreateEmulatedDrives(const std::string& spec, std::vector<std::unique_ptr<ScsiTarget>>& drives,
                          std::string& error, std::shared_ptr<Clock> clock);

// The names the MODEL part of a specification accepts, in the order they are listed to users.
std::vector<std::string> EmulatedModelNames();

}  // namespace emu
