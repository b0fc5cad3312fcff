/*
 * Probes a drive for CD-DA support and builds the READ CD commands for audio. The probe is static
 * and opens and closes the drive itself, so it can run before an object exists. Reads go through
 * the base class in two steps: RawAudioRead sends the command, and RawReadStatus then reports
 * whether it is still busy.
 */
#include "engine/drives/MMCCDRom.h"

#include "engine/interface/Interface.h"

namespace {

// READ CD byte 1: expected sector type in bits 4..2, 1 = CD-DA.
constexpr uint8_t kSectorTypeCDDA = 1 << 2;
// READ CD byte 9: user data only (2352 bytes for CD-DA).
constexpr uint8_t kUserData = 0x10;
constexpr uint8_t kCapabilitiesPage = 0x2A;
// In the capabilities page: byte 5 bit 0, CD-DA commands supported.
constexpr size_t kCDDAByte = 5;
constexpr uint8_t kCDDABit = 0x01;

}  // namespace

CMMCCDRom::CMMCCDRom(uint32_t driveId, CInterface* interface, CZylErr& result,
                     ZylYieldCallback yield)
    : CCDRom(driveId, interface, result, yield) {}

uint8_t CMMCCDRom::ProbeCDDA(CInterface* interface, uint32_t driveId) {
    if (interface->OpenDrive(driveId)) {
        return 0;
    }
    // Zeroed so that bytes a short reply leaves out read as page code 0 and fail the page check
    // below.
    uint8_t reply[64] = {};
    const uint8_t cdb[10] = {0x5A, 0x08, kCapabilitiesPage, 0, 0, 0, 0, 0, sizeof(reply), 0};
    CZylErr result = _PassThrough(interface, driveId, cdb, sizeof(cdb), reply, sizeof(reply));
    // Closed before the result is looked at, so a failed command doesn't leave the drive open.
    interface->CloseDrive(driveId);
    if (result) {
        return 0;
    }
    // Mode parameter header (8 bytes, block descriptor length in bytes 6..7), descriptors, page.
    const size_t page = 8 + (static_cast<size_t>(reply[6]) << 8 | reply[7]);
    // With no descriptors the page starts at 8 and the tested byte is 13; one 8-byte descriptor
    // moves them to 16 and 21. The mask drops the flag bits above the page code.
    if (page + kCDDAByte >= sizeof(reply) || (reply[page] & 0x3F) != kCapabilitiesPage) {
        return 0;
    }
    return (reply[page + kCDDAByte] & kCDDABit) ? 1 : 0;
}

// Address and count go high byte first: block 74565 (0x12345) is sent as 00 01 23 45. Byte 6, the
// top of the 24-bit count, stays 0 because count has 16 bits.
CZylErr CMMCCDRom::RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    const uint8_t cdb[12] = {0xBE,
                             kSectorTypeCDDA,
                             static_cast<uint8_t>(start >> 24),
                             static_cast<uint8_t>(start >> 16),
                             static_cast<uint8_t>(start >> 8),
                             static_cast<uint8_t>(start),
                             0,
                             static_cast<uint8_t>(count >> 8),
                             static_cast<uint8_t>(count),
                             kUserData,
                             0,
                             0};
    return _SendRead(buffer, start, count, cdb, sizeof(cdb));
}

CZylErr CMMCCDRom::RawReadStatus(uint8_t& busy) {
    return _CheckReadStatus(busy);
}
