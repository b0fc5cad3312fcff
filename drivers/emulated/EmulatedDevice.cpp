/*
 * Carries SCSI commands from the driver module to emulated targets, and turns an emulation setting
 * into drive entries that each own one target.
 */
#include "drivers/emulated/EmulatedDevice.h"

#include <cerrno>
#include <cstring>

#include "drivers/common/ModuleChoice.h"

namespace zyldrv {

// The outcome's osFailed and timedOut keep their false defaults, so a failed command shows only in
// status and sense.
ScsiOutcome CEmulatedDevice::Execute(const GenericScsi& command, Direction direction) {
    emu::DataDirection dir = emu::DataDirection::None;
    if (direction == Direction::In) {
        dir = emu::DataDirection::In;
    } else if (direction == Direction::Out) {
        dir = emu::DataDirection::Out;
    }
    // Direction::None forces the length to 0 even if the record carries a dataLength.
    const uint32_t length = direction == Direction::None ? 0 : command.dataLength;
    const emu::ScsiReply reply = m_target->Execute(
        command.cdb, command.cdbLength, static_cast<uint8_t*>(command.data), length, dir);
    ScsiOutcome outcome;
    outcome.status = reply.status;
    outcome.transferred = reply.transferred;
    // For any other status the sense bytes stay zero.
    if (reply.status == emu::SCSI_CHECK_CONDITION) {
        std::memcpy(outcome.sense, reply.sense, ZYLDRV_SENSE_LENGTH);
    }
    return outcome;
}

bool AddEmulatedDrives(const std::string& spec, uint8_t adapter, std::vector<DriveEntry>& drives,
                       InitFailure& failure) {
    std::vector<std::unique_ptr<emu::ScsiTarget>> targets;
    std::string error;
    // The whole setting is parsed before anything is appended, so on failure the drives already
    // listed are untouched.
    if (!emu::CreateEmulatedDrives(spec, targets, error)) {
        failure.code = ZYLDRV_OS_ERROR;
        failure.osError = EINVAL;
        failure.message = kEmulateFailurePrefix + error;
        return false;
    }
    unsigned number = 0;
    for (auto& target : targets) {
        // The identity, as for a real drive, from the INQUIRY data.
        uint8_t inquiry[36] = {};
        const uint8_t cdb[6] = {0x12, 0, 0, 0, sizeof inquiry, 0};
        const emu::ScsiReply reply =
            target->Execute(cdb, sizeof cdb, inquiry, sizeof inquiry, emu::DataDirection::In);
        DriveEntry entry;
        if (reply.status == emu::SCSI_GOOD) {
            // Offset 8 plus 28 characters ends exactly at the 36 bytes requested; padding spaces
            // are kept.
            entry.name.assign(reinterpret_cast<const char*>(inquiry + 8), 28);
        } else {
            entry.name = "emulated drive " + std::to_string(number);
        }
        entry.adapter = adapter;
        entry.target = static_cast<uint8_t>(number);
        // Ownership moves here, leaving `target` null, so the INQUIRY has to run first.
        entry.device = std::make_unique<CEmulatedDevice>(std::move(target), number);
        drives.push_back(std::move(entry));
        ++number;
    }
    return true;
}

}  // namespace zyldrv
