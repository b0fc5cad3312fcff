// Emulated drives as devices of a driver module: the targets of an emulation setting,
// listed after the real drives as the targets of one further adapter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/common/DriverModule.h"
#include "emulator/ScsiTarget.h"

namespace zyldrv {

class CEmulatedDevice : public CScsiDevice {
  public:
    CEmulatedDevice(std::unique_ptr<emu::ScsiTarget> target, unsigned number)
        : m_target(std::move(target)), m_number(number) {}

    uint32_t Open(std::string&) override {
        m_open = true;
        return 0;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    ScsiOutcome Execute(const GenericScsi& command, Direction direction) override;
    uint32_t MaxTransferBytes() const override { return m_target->MaxTransferBytes(); }
    std::string Describe() const override { return "emulated drive " + std::to_string(m_number); }

  private:
    std::unique_ptr<emu::ScsiTarget> m_target;
    unsigned m_number;
    bool m_open = false;
};

// Appends the drives of an emulation setting, named by their INQUIRY identity, on `adapter` with
// targets 0, 1, ...; false with `failure` filled when the setting is malformed.
bool AddEmulatedDrives(const std::string& spec, uint8_t adapter, std::vector<DriveEntry>& drives,
                       InitFailure& failure);

}  // namespace zyldrv
