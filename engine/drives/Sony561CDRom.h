// Sony CDU-561 and the drives that share its vendor read command: READ CD-DA (0xD9) addressed by
// start and end MSF. No mode switch is needed for audio.
#pragma once

#include "engine/drives/CDRom.h"

class CSony561CDRom : public CCDRom {
  public:
    CSony561CDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield);

  protected:
    CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) override;
    CZylErr RawReadStatus(uint8_t& busy) override;
};
