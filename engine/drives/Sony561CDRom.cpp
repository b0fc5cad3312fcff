/*
 * Sends audio reads as a 12-byte vendor command carrying a start and an end address, and leaves
 * transfer and status polling to the CCDRom helpers.
 */
#include "engine/drives/Sony561CDRom.h"

#include "engine/disc/CDTime.h"

CSony561CDRom::CSony561CDRom(uint32_t driveId, CInterface* interface, CZylErr& result,
                             ZylYieldCallback yield)
    : CCDRom(driveId, interface, result, yield) {}

CZylErr CSony561CDRom::RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    // The end address is the first block not transferred.
    CCDTime first;
    CCDTime after;
    first.SetTime(static_cast<int32_t>(start));
    // Start 100 with count 10 gives 110, so blocks 100 to 109 are transferred.
    after.SetTime(static_cast<int32_t>(start + count));
    uint8_t cdb[12] = {0xD9};
    first.GetTime(cdb[3], cdb[4], cdb[5]);
    after.GetTime(cdb[7], cdb[8], cdb[9]);
    return _SendRead(buffer, start, count, cdb, sizeof(cdb));
}

CZylErr CSony561CDRom::RawReadStatus(uint8_t& busy) {
    return _CheckReadStatus(busy);
}
