/*
 * Passes control operations to the device interface under one drive ID and hands audio reads to
 * the PieceReader it owns. A model class supplies RawAudioRead and RawReadStatus and can build
 * them on _SendRead, _SendRead10 and _CheckReadStatus. GetCDToc also records where the audio ends,
 * and PlayAudio limits its range by that, so the table has to be read before the limit applies.
 */
#include "engine/drives/CDRom.h"

#include <algorithm>
#include <cstring>

#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/PieceReader.h"
#include "engine/interface/Interface.h"

CCDRom::CCDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield)
    : m_driveId(driveId),
      m_interface(interface),
      m_yield(yield),
      m_pieces(std::make_unique<PieceReader>(*this)) {
    result = m_interface->OpenDrive(m_driveId);
    // A false CZylErr means success. If the drive did not open, the buffer length stays 0.
    if (!result) {
        m_interface->GetReadBufferLength(m_driveId, m_readBufferLength);
    }
}

// Defined here because destroying the unique_ptr needs the complete PieceReader type, which the
// header only declares.
CCDRom::~CCDRom() {
    m_interface->CloseDrive(m_driveId);
}

CZylErr CCDRom::GetCDStatus(uint32_t& status) {
    return m_interface->GetDriveStatus(m_driveId, status);
}

CZylErr CCDRom::GetCDToc(CCDToc& toc) {
    CZylErr result = m_interface->GetTOC(m_driveId, toc);
    if (!result && toc.TocValid()) {
        // Only a disc with both kinds of track can have an earlier audio end. The session
        // information must be in the table before AudioEndBlock is called, or the lead-out would
        // be taken instead. With an invalid table m_endOfAudio keeps its previous value.
        if (toc.NumDataTracks() > 0 && toc.NumAudioTracks() > 0) {
            _ReadSessionInfo(toc);
        }
        m_endOfAudio = toc.AudioEndBlock();
    }
    return result;
}

void CCDRom::_ReadSessionInfo(CCDToc& toc) {
    // READ TOC format 1 (session information): the last session's number and first track. A
    // drive that does not know the format has one session as far as reading goes.
    const uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40};
    uint8_t reply[12] = {};
    // The reply is as long as the allocation length in the command, 12 bytes. Byte 3 is the last
    // session's number and byte 6 its first track. A failed command is not passed on: the table
    // stays without a session end.
    if (!_PassThrough(m_interface, m_driveId, cdb, sizeof(cdb), reply, sizeof(reply))) {
        toc.SetSessionInfo(reply[3], reply[6]);
    }
}

CZylErr CCDRom::ModeSelect(uint8_t cdbByte1, void* data, uint32_t length) {
    return m_interface->ModeSelect(m_driveId, cdbByte1, data, length);
}

CZylErr CCDRom::GetDeviceBlockSize(uint32_t& size) {
    return m_interface->GetDeviceBlockSize(m_driveId, size);
}

CZylErr CCDRom::SetDeviceBlockSize(uint32_t size) {
    return m_interface->SetDeviceBlockSize(m_driveId, size);
}

// Only sets a flag; no command goes to the drive.
CZylErr CCDRom::PresyncOn() {
    m_presync = 1;
    return CZylCDRomErr();
}

CZylErr CCDRom::PresyncOff() {
    m_presync = 0;
    return CZylCDRomErr();
}

uint8_t CCDRom::AlwaysPresync() {
    return 0;
}

CZylErr CCDRom::SetAudioReadMode() {
    m_pieces->StartRange();
    return CZylCDRomErr();
}

CZylErr CCDRom::SetNormalReadMode() {
    return CZylCDRomErr();
}

CZylErr CCDRom::ReleaseBuffer(CCDBuffer&) {
    return CZylCDRomErr();
}

CZylErr CCDRom::PlayAudio(const CCDTime& start, const CCDTime& end) {
    int32_t first = 0;
    int32_t last = 0;
    start.GetTime(first);
    end.GetTime(last);
    // m_endOfAudio is 0 until a valid table has been read, and then nothing is limited. With the
    // audio ending at 200000, an end of 200000 or later becomes 199999.
    if (m_endOfAudio > 0 && last >= static_cast<int32_t>(m_endOfAudio)) {
        last = static_cast<int32_t>(m_endOfAudio) - 1;
    }
    // Times below 00:02:00 have negative block numbers, which would turn into huge unsigned ones;
    // they are raised to block 0.
    return m_interface->PlayAudio(m_driveId, static_cast<uint32_t>(std::max(first, 0)),
                                  static_cast<uint32_t>(std::max(last, 0)));
}

CZylErr CCDRom::Stop() {
    return m_interface->Stop(m_driveId);
}

CZylErr CCDRom::Pause() {
    return m_interface->Pause(m_driveId);
}

CZylErr CCDRom::Resume() {
    return m_interface->Resume(m_driveId);
}

CZylErr CCDRom::Eject() {
    return m_interface->Eject(m_driveId);
}

CZylErr CCDRom::GetPlaybackTime(CCDTime& time) {
    uint32_t block = 0;
    CZylErr result = m_interface->GetPlaybackPosition(m_driveId, block);
    // After an error block may still be 0, which would show as 00:02:00, so time is set only on
    // success.
    if (!result) {
        time.SetTime(static_cast<int32_t>(block));
    }
    return result;
}

CZylErr CCDRom::GetCDVolume(uint16_t& volume) {
    return m_interface->GetCDVolume(m_driveId, volume);
}

CZylErr CCDRom::SetCDVolume(uint16_t volume) {
    return m_interface->SetCDVolume(m_driveId, volume);
}

CZylErr CCDRom::ReadAudioData(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    return m_pieces->ReadPiece(buffer, start, count);
}

uint8_t CCDRom::SyncCDData(CCDBuffer& buffer, uint32_t start, uint32_t) {
    return m_pieces->Match(buffer, start);
}

const CCDRom::ReadStats& CCDRom::GetReadStats() const {
    return m_pieces->Stats();
}

void CCDRom::ResetReadStats() {
    m_pieces->ResetStats();
}

int32_t CCDRom::GetDrift() const {
    return m_pieces->Drift();
}

void CCDRom::SetFirstReadCheck(uint8_t on) {
    m_pieces->SetFirstReadCheck(on);
}

uint8_t CCDRom::IsFirstReadCheckOn() const {
    return m_pieces->IsFirstReadCheckOn();
}

const CFirstReadCheck& CCDRom::FirstReadCheck() const {
    return m_pieces->FirstReadCheck();
}

void CCDRom::SetEventSink(ZylEventSink sink, void* context) {
    m_pieces->SetEventSink(sink, context);
}

// Here the data goes to the module's buffer, passed beside the command, so the record gets a
// length but no data pointer. cdbLength must fit the record's cdb array.
CZylErr CCDRom::_SendRead(CCDBuffer& buffer, uint32_t start, uint16_t count, const uint8_t* cdb,
                          uint8_t cdbLength) {
    CSCSICommand command;
    GenericScsi& record = command.Record();
    std::memcpy(record.cdb, cdb, cdbLength);
    record.cdbLength = cdbLength;
    // Widened before multiplying, so the product is computed in 32 bits: 27 blocks of 2352 bytes
    // are 63504.
    record.dataLength = static_cast<uint32_t>(count) * CD_BLOCK_BYTES;
    record.senseLength = 0;
    return m_interface->ReadAudioData(m_driveId, command, buffer, start, count);
}

// The block number goes out high byte first: 200000 (0x00030D40) becomes 00 03 0D 40. The command
// has one byte for the count, so count must not exceed 255.
CZylErr CCDRom::_SendRead10(CCDBuffer& buffer, uint32_t start, uint16_t count, uint8_t opcode) {
    const uint8_t cdb[10] = {opcode,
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

CZylErr CCDRom::_PassThrough(CInterface* interface, uint32_t driveId, const uint8_t* cdb,
                             uint8_t cdbLength, void* data, uint32_t length) {
    // Zeroed so that fields not set below reach the driver as 0. Unlike _SendRead, the record
    // points straight at the caller's data, which must hold length bytes.
    GenericScsi record = {};
    std::memcpy(record.cdb, cdb, cdbLength);
    record.cdbLength = cdbLength;
    record.data = data;
    record.dataLength = length;
    return interface->Ioctl(driveId, ZYL_IOCTL_PASSTHROUGH, &record);
}

CZylErr CCDRom::AwaitRead() {
    uint8_t busy = 0;
    CZylErr status;
    // Ends on an error or once the read is no longer busy. busy is cleared before each new poll,
    // so a status call that leaves it untouched ends the wait instead of repeating the old answer.
    while (!(status = RawReadStatus(busy)) && busy) {
        CallYield();
        busy = 0;
    }
    // A module that reads synchronously has nothing to report here. One that reads in the
    // background (the forwarding module) reports the read's own failure when it ends: that is
    // the read's result, or its buffer would be taken for audio.
    return status;
}

CZylErr CCDRom::_CheckReadStatus(uint8_t& busy) {
    uint32_t status = 0;
    CZylErr result = m_interface->CheckReadStatus(m_driveId, status);
    // Only a status of exactly 1 counts as running. status starts at 0, so a call that fails
    // without writing it reports not busy.
    busy = status == 1 ? 1 : 0;
    return result;
}
