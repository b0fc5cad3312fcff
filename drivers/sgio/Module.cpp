// zyldrv32: the SG_IO pass-through module. Its drives are the machine's CD-ROM drives and nothing
// else; emulated drives are the business of their own module.
#include "drivers/common/ModuleExports.h"
#include "drivers/sgio/MachineDrives.h"

namespace zyldrv {

CDriverModule& ModuleInstance() {
    static CDriverModule module([](std::vector<DriveEntry>& drives, InitFailure&) {
        AddMachineDrives(drives);
        return true;
    });
    return module;
}

}  // namespace zyldrv
