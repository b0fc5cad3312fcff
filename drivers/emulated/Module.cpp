// zyldrvemu: the module for emulated drives. It lists the machine's real drives first, exactly as
// zyldrv32 does, then the emulated drives of TRELL_EMULATE as the targets of one further adapter,
// so that a program asking for emulated drives still sees every real one. It is the one place
// that reads and checks the emulation setting.
#include <cstdlib>

#include "drivers/common/ModuleChoice.h"
#include "drivers/common/ModuleExports.h"
#include "drivers/emulated/EmulatedDevice.h"
#include "drivers/sgio/MachineDrives.h"

namespace zyldrv {

CDriverModule& ModuleInstance() {
    static CDriverModule module([](std::vector<DriveEntry>& drives, InitFailure& failure) {
        const uint8_t adapter = AddMachineDrives(drives);
        const char* setting = std::getenv(kEmulateVariable);
        return !setting || !*setting || AddEmulatedDrives(setting, adapter, drives, failure);
    });
    return module;
}

}  // namespace zyldrv
