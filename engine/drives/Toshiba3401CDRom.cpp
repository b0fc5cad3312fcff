/*
 * Brackets audio reading with a change of the drive's block length. SetAudioReadMode saves the
 * current length before selecting the audio one, RawAudioRead then issues a plain READ(10), and
 * SetNormalReadMode puts the saved length back. m_audioMode records that a restore is due.
 */
#include "engine/drives/Toshiba3401CDRom.h"

namespace {

// Block length assumed in force when the drive cannot report it: that of CD-ROM data.
constexpr uint32_t kDataBlockLength = 2048;

}  // namespace

CToshiba3401CDRom::CToshiba3401CDRom(uint32_t driveId, CInterface* interface, CZylErr& result,
                                     ZylYieldCallback yield)
    : CCDRom(driveId, interface, result, yield) {
    m_audioBlockLength = CD_BLOCK_BYTES;
    m_audioMode = 0;
}

CZylErr CToshiba3401CDRom::SetAudioReadMode() {
    CZylErr result = CCDRom::SetAudioReadMode();
    // A second save would overwrite the data length with the audio length now in force.
    if (m_audioMode) {
        return result;
    }
    if (GetDeviceBlockSize(m_savedBlockLength) || m_savedBlockLength == 0) {
        m_savedBlockLength = kDataBlockLength;
    }
    // Set before MODE SELECT is sent, so SetNormalReadMode restores the length even if that
    // command fails. The length 2352 is sent high byte first, as 0x00, 0x09, 0x30.
    m_audioMode = 1;
    // Header, then one block descriptor: density 0x82 (CD-DA), all blocks, length 2352.
    uint8_t parameters[12] = {0,
                              0,
                              0,
                              8,
                              0x82,
                              0,
                              0,
                              0,
                              0,
                              static_cast<uint8_t>(m_audioBlockLength >> 16),
                              static_cast<uint8_t>(m_audioBlockLength >> 8),
                              static_cast<uint8_t>(m_audioBlockLength)};
    return ModeSelect(0, parameters, sizeof(parameters));
}

CZylErr CToshiba3401CDRom::SetNormalReadMode() {
    CZylErr result = CCDRom::SetNormalReadMode();
    if (m_audioMode) {
        m_audioMode = 0;
        // A failure here takes precedence over the base class's result.
        CZylErr restored = SetDeviceBlockSize(m_savedBlockLength);
        if (restored) {
            return restored;
        }
    }
    return result;
}

CZylErr CToshiba3401CDRom::RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    return _SendRead10(buffer, start, count, 0x28);  // READ(10)
}

CZylErr CToshiba3401CDRom::RawReadStatus(uint8_t& busy) {
    return _CheckReadStatus(busy);
}
