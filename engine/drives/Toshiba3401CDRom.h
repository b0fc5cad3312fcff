// Toshiba XM-3401 and its kin: audio is read with the ordinary READ(10) once the drive has been
// switched to 2352-byte blocks of the CD-DA density (0x82) by MODE SELECT; the block length in
// force before is restored afterwards.
#pragma once

#include "engine/drives/CDRom.h"

class CToshiba3401CDRom : public CCDRom {
  public:
    CToshiba3401CDRom(uint32_t driveId, CInterface* interface, CZylErr& result,
                      ZylYieldCallback yield);

    CZylErr SetAudioReadMode() override;
    CZylErr SetNormalReadMode() override;

  protected:
    CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) override;
    CZylErr RawReadStatus(uint8_t& busy) override;
};
