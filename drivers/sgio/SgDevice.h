// The SG_IO transport: a real drive reached through its Linux SCSI generic node. Only this file
// pair talks to the kernel; filling the request and reading its outcome are plain functions so
// that they can be checked without a drive.
#pragma once

#include <scsi/sg.h>

#include <string>

#include "drivers/common/ScsiDevice.h"

namespace zyldrv {

constexpr unsigned kSgTimeoutMs = 10000;

// Fills an SG_IO request for one command; the sense data is to land in `sense` (32 bytes).
void FillSgRequest(const GenericScsi& command, Direction direction, uint8_t* sense,
                   sg_io_hdr_t& request);

// How an SG_IO request that the kernel accepted ended: SCSI status, sense, or a transport failure.
ScsiOutcome SgOutcome(const sg_io_hdr_t& request, const uint8_t* sense);

// The text for a device that could not be opened, naming the device and, for missing rights,
// the group that owns it ("cdrom" when the group cannot be found).
std::string OpenFailureText(const std::string& node, int error, const std::string& group);

class CSgDevice : public CScsiDevice {
  public:
    // `readOnly` for a CD-ROM block node (/dev/sr*), which the kernel opens only for reading.
    CSgDevice(std::string node, uint32_t maxTransfer, bool readOnly);
    ~CSgDevice() override;
    CSgDevice(const CSgDevice&) = delete;
    CSgDevice& operator=(const CSgDevice&) = delete;

    uint32_t Open(std::string& message) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    ScsiOutcome Execute(const GenericScsi& command, Direction direction) override;
    uint32_t MaxTransferBytes() const override { return m_maxTransfer; }
    std::string Describe() const override { return m_node; }

  private:
    std::string m_node;
    uint32_t m_maxTransfer;
    bool m_readOnly;
    int m_fd = -1;
};

}  // namespace zyldrv
