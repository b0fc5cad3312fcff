// The machine's CD-ROM drives as entries of a module's drive table: found through sysfs and
// reached through SG_IO. zyldrv32 lists these alone; the emulated-drive module lists its own after
// them.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/common/DriverModule.h"

namespace zyldrv {

// Appends the machine's drives in discovery order; returns the first adapter number above theirs
// (0 when there are none), where further drives can be listed.
uint8_t AddMachineDrives(std::vector<DriveEntry>& drives);

}  // namespace zyldrv
