// NEC CD-ROM DRIVE:400/500 (3x): audio is read with the vendor command 0xD4 once a vendor mode
// page (0x0F) has been switched to audio (0x20) through the vendor MODE SENSE 0xCA and MODE SELECT
// 0xC5; the page's previous value is put back afterwards. These drives never position exactly, so
// every read after the first is re-synchronised whatever the presync setting.
#pragma once

#include "engine/drives/CDRom.h"

class CNEC3XCDRom : public CCDRom {
  public:
    CNEC3XCDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield);

    CZylErr PresyncOn() override;
    CZylErr PresyncOff() override;
    uint8_t AlwaysPresync() override;
    CZylErr SetAudioReadMode() override;
    CZylErr SetNormalReadMode() override;

  protected:
    CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) override;
    CZylErr RawReadStatus(uint8_t& busy) override;

  private:
    // Writes the vendor page with this mode byte.
    CZylErr _SelectVendorMode(uint8_t mode);

    uint8_t m_savedVendorMode = 0;
};
