// Finding the CD-ROM drives of the machine from sysfs, in the order the module lists them: first
// the CD-ROM and write-once devices that no sr driver claims (by host, channel, target, LUN), then
// the sr drives (sr0, sr1, ...). Nothing is opened; the identity comes from the INQUIRY data the
// kernel keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zyldrv {

// Maximum transfer assumed when the kernel shows no queue limits for a device.
constexpr uint32_t kDefaultMaxTransfer = 65536;

struct FoundDrive {
    std::string name;  // INQUIRY bytes 8 to 35, or the drive's node when it shows no identity
    std::string node;  // where commands go: its sg node, or its sr node when it has none
    bool readOnlyNode = false;                   // the node is an sr block device
    uint8_t host = 0;                            // SCSI host number: the adapter
    uint8_t target = 0;                          // SCSI target ID
    uint32_t maxTransfer = kDefaultMaxTransfer;  // bytes, from the queue limits
};

// `sysRoot` is normally "/sys" and `devRoot` "/dev".
std::vector<FoundDrive> DiscoverDrives(const std::filesystem::path& sysRoot,
                                       const std::string& devRoot);

}  // namespace zyldrv
