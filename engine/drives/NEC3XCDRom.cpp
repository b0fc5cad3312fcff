#include "engine/drives/NEC3XCDRom.h"

#include <cstring>

#include "engine/interface/Interface.h"

namespace {

constexpr uint8_t kVendorPageLength = 12;
// Offset of the mode byte in the vendor page as sensed and as selected.
constexpr size_t kModeByte = 6;
constexpr uint8_t kAudioMode = 0x20;

}  // namespace

CNEC3XCDRom::CNEC3XCDRom(uint32_t driveId, CInterface* interface, CZylErr& result,
                         ZylYieldCallback yield)
    : CCDRom(driveId, interface, result, yield) {
    m_presync = 1;
}

CZylErr CNEC3XCDRom::PresyncOn() {
    m_presync = 1;
    return CZylCDRomErr();
}

CZylErr CNEC3XCDRom::PresyncOff() {
    m_presync = 1;
    return CZylCDRomErr();
}

uint8_t CNEC3XCDRom::AlwaysPresync() {
    return 1;
}

CZylErr CNEC3XCDRom::SetAudioReadMode() {
    CCDRom::SetAudioReadMode();
    uint8_t page[kVendorPageLength] = {};
    GenericScsi sense = {};
    const uint8_t cdb[10] = {0xCA, 0x08, 0x0F, 0, 0, 0, 0, 0, kVendorPageLength, 0};
    std::memcpy(sense.cdb, cdb, sizeof(cdb));
    sense.cdbLength = sizeof(cdb);
    sense.data = page;
    sense.dataLength = sizeof(page);
    CZylErr result = m_interface->Ioctl(m_driveId, ZYL_IOCTL_PASSTHROUGH, &sense);
    if (result) {
        return result;
    }
    m_savedVendorMode = page[kModeByte];
    return _SelectVendorMode(kAudioMode);
}

CZylErr CNEC3XCDRom::SetNormalReadMode() {
    CCDRom::SetNormalReadMode();
    return _SelectVendorMode(m_savedVendorMode);
}

CZylErr CNEC3XCDRom::_SelectVendorMode(uint8_t mode) {
    uint8_t page[kVendorPageLength] = {0, 0, 0, 0, 0x0F, 6, mode, 0, 0, 0, 0, 0};
    GenericScsi select = {};
    const uint8_t cdb[10] = {0xC5, 0x10, 0, 0, 0, 0, 0, 0, kVendorPageLength, 0};
    std::memcpy(select.cdb, cdb, sizeof(cdb));
    select.cdbLength = sizeof(cdb);
    select.data = page;
    select.dataLength = sizeof(page);
    return m_interface->Ioctl(m_driveId, ZYL_IOCTL_PASSTHROUGH, &select);
}

CZylErr CNEC3XCDRom::RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    const uint8_t cdb[10] = {0xD4,
                             0,
                             static_cast<uint8_t>(start >> 24),
                             static_cast<uint8_t>(start >> 16),
                             static_cast<uint8_t>(start >> 8),
                             static_cast<uint8_t>(start),
                             0,
                             0,
                             static_cast<uint8_t>(count),
                             0};
    return _SendRead(buffer, start, count, cdb, sizeof(cdb));
}

CZylErr CNEC3XCDRom::RawReadStatus(uint8_t& busy) {
    return _CheckReadStatus(busy);
}
