// What the pass-through module needs of a drive: open it, close it, and execute one SCSI command.
// Real drives (the SG_IO transport) and emulated drives implement it; the module's logic never
// sees which one it talks to.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/common/ZylDrv.h"

namespace zyldrv {

enum class Direction { None, In, Out };

// The data direction of a command, from its opcode: out for the mode selects (MODE SELECT(6),
// MODE SELECT(10) and the NEC vendor mode select), none without data, in for everything else.
inline Direction DirectionOf(const GenericScsi& command) {
    if (command.dataLength == 0) {
        return Direction::None;
    }
    switch (command.cdb[0]) {
        case 0x15:
        case 0x55:
        case 0xC5:
            return Direction::Out;
        default:
            return Direction::In;
    }
}

// How one command ended.
struct ScsiOutcome {
    bool osFailed = false;  // the transport could not deliver the command; osError says why
    bool timedOut = false;  // the command did not complete in time
    uint32_t osError = 0;
    uint8_t status = 0;                       // SCSI status byte
    uint8_t sense[ZYLDRV_SENSE_LENGTH] = {};  // fixed-format sense data on CHECK CONDITION
    // Bytes the data phase moved: everything asked for, unless the device reports less.
    uint32_t transferred = UINT32_MAX;
};

class CScsiDevice {
  public:
    virtual ~CScsiDevice() = default;
    // Opens the device for commands: 0, or an errno value with a text for the user in `message`.
    virtual uint32_t Open(std::string& message) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Executes one command of an open device.
    virtual ScsiOutcome Execute(const GenericScsi& command, Direction direction) = 0;
    // Largest transfer of one command, in bytes.
    virtual uint32_t MaxTransferBytes() const = 0;
    // The device as the user knows it (a device node, or the emulated drive's number).
    virtual std::string Describe() const = 0;
};

}  // namespace zyldrv
