// A current MMC drive: audio is read with READ CD (0xBE), expected sector type CD-DA, 2352 bytes
// of user data a block. No mode switch is needed. Such drives may still position inexactly on
// audio, so presync works as for any other model.
#pragma once

#include "engine/drives/CDRom.h"

class CInterface;

class CMMCCDRom : public CCDRom {
  public:
    CMMCCDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield);

    // 1 when the drive's capabilities page (MODE SENSE(10), page 0x2A) reports CD-DA commands.
    // The drive need not be open.
    static uint8_t ProbeCDDA(CInterface* interface, uint32_t driveId);

  protected:
    CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) override;
    CZylErr RawReadStatus(uint8_t& busy) override;
};
