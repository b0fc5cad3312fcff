/*
 * Switches the drive into its vendor audio mode, reads with a vendor command and restores the mode
 * byte afterwards. SetAudioReadMode must come before SetNormalReadMode, which writes back the byte
 * saved there. Presync is held at 1 throughout.
 */
#include "engine/drives/NEC3XCDRom.h"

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

// Reports success but leaves presync on, so callers can't turn it off for this model.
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
    const uint8_t cdb[10] = {0xCA, 0x08, 0x0F, 0, 0, 0, 0, 0, kVendorPageLength, 0};
    CZylErr result = _PassThrough(m_interface, m_driveId, cdb, sizeof(cdb), page, sizeof(page));
    if (result) {
        return result;
    }
    // Saved before the switch; calling this twice in a row would save the audio mode as the one to
    // restore.
    m_savedVendorMode = page[kModeByte];
    return _SelectVendorMode(kAudioMode);
}

CZylErr CNEC3XCDRom::SetNormalReadMode() {
    CCDRom::SetNormalReadMode();
    return _SelectVendorMode(m_savedVendorMode);
}

CZylErr CNEC3XCDRom::_SelectVendorMode(uint8_t mode) {
    // Four header bytes, then page code 0x0F, length 6 and six data bytes: 12 in all, with the
    // mode at index 6.
    uint8_t page[kVendorPageLength] = {0, 0, 0, 0, 0x0F, 6, mode, 0, 0, 0, 0, 0};
    const uint8_t cdb[10] = {0xC5, 0x10, 0, 0, 0, 0, 0, 0, kVendorPageLength, 0};
    return _PassThrough(m_interface, m_driveId, cdb, sizeof(cdb), page, sizeof(page));
}

CZylErr CNEC3XCDRom::RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    return _SendRead10(buffer, start, count, 0xD4);
}

CZylErr CNEC3XCDRom::RawReadStatus(uint8_t& busy) {
    return _CheckReadStatus(busy);
}
