#include "drivers/sgio/MachineDrives.h"

#include <algorithm>
#include <memory>

#include "drivers/sgio/SgDevice.h"
#include "drivers/sgio/SysfsDiscovery.h"

namespace zyldrv {

uint8_t AddMachineDrives(std::vector<DriveEntry>& drives) {
    int nextAdapter = 0;
    for (FoundDrive& found : DiscoverDrives("/sys", "/dev")) {
        DriveEntry entry;
        entry.name = std::move(found.name);
        entry.adapter = found.host;
        entry.target = found.target;
        entry.device =
            std::make_unique<CSgDevice>(found.node, found.maxTransfer, found.readOnlyNode);
        nextAdapter = std::max(nextAdapter, found.host + 1);
        drives.push_back(std::move(entry));
    }
    return static_cast<uint8_t>(std::min(nextAdapter, 255));
}

}  // namespace zyldrv
