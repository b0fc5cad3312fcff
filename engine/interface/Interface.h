// The device interface through which drives and the engine reach a driver module.
#pragma once

#include <cstdint>

#include "drivers/common/ZylDrv.h"
#include "engine/errors/ZylErr.h"

// The interface only takes references to these two classes, so their names suffice here; code that
// uses their members must include the headers that define them.
class CCDToc;
class CCDBuffer;

// A command to be sent to a drive.
class CCommand {
  public:
    virtual ~CCommand() = default;
    virtual uint16_t GetCommandLength() const = 0;
    // The pointer is untyped, so an implementation that casts it relies on being given the right
    // kind of command; CSCSIInterface::ReadAudioData takes it for a GenericScsi.
    virtual void* GetCommandBuffer() = 0;
};

// A SCSI command: one GenericScsi record.
class CSCSICommand : public CCommand {
  public:
    // The empty braces value-initialise the record, so fields the caller does not fill in start
    // out zeroed instead of holding leftover bytes.
    CSCSICommand() : m_record{} {}
    uint16_t GetCommandLength() const override { return sizeof(GenericScsi); }
    // The pointer leads to the record inside this object, so it is valid only while the command
    // lives, and anything written through it shows up in Record() afterwards.
    void* GetCommandBuffer() override { return &m_record; }
    GenericScsi& Record() { return m_record; }
    const GenericScsi& Record() const { return m_record; }

  private:
    GenericScsi m_record;
};

// The abstract device interface; it stores the outcome of its initialisation.
class CInterface {
  public:
    enum InterfaceType { SCSI = 0 };

    virtual ~CInterface() = default;
    virtual CZylOSAPIErr OpenDrive(uint32_t driveId) = 0;
    virtual CZylOSAPIErr CloseDrive(uint32_t driveId) = 0;
    virtual CZylOSAPIErr GetFirstDrive(CDriveInf& info) = 0;
    virtual CZylOSAPIErr GetNextDrive(CDriveInf& info) = 0;
    // A success result alone does not prove that a table was read: once initialised,
    // CSCSIInterface returns success here even if the module's read failed, so the contents of toc
    // have to be checked.
    virtual CZylOSAPIErr GetTOC(uint32_t driveId, CCDToc& toc) = 0;
    virtual CZylOSAPIErr GetDriveModel(uint32_t driveId, char* model) = 0;
    virtual InterfaceType GetType() = 0;
    virtual CZylOSAPIErr GetDriveStatus(uint32_t driveId, uint32_t& status) = 0;
    virtual CZylOSAPIErr ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data,
                                    uint32_t length) = 0;
    virtual CZylOSAPIErr ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data,
                                   uint32_t length) = 0;
    virtual CZylOSAPIErr GetDeviceBlockSize(uint32_t driveId, uint32_t& size) = 0;
    virtual CZylOSAPIErr SetDeviceBlockSize(uint32_t driveId, uint32_t size) = 0;
    virtual CZylOSAPIErr Ioctl(uint32_t driveId, uint32_t code, void* data) = 0;
    virtual CZylOSAPIErr GetReadBufferLength(uint32_t driveId, uint16_t& blocks) = 0;
    virtual CZylOSAPIErr ReadAudioData(uint32_t driveId, CCommand& command, CCDBuffer& buffer,
                                       uint32_t startBlock, uint16_t count) = 0;
    virtual CZylOSAPIErr ReleaseBuffer(CCDBuffer& buffer) = 0;
    virtual CZylOSAPIErr CheckReadStatus(uint32_t driveId, uint32_t& status) = 0;
    virtual CZylOSAPIErr PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) = 0;
    virtual CZylOSAPIErr Pause(uint32_t driveId) = 0;
    virtual CZylOSAPIErr Resume(uint32_t driveId) = 0;
    virtual CZylOSAPIErr Stop(uint32_t driveId) = 0;
    virtual CZylOSAPIErr Eject(uint32_t driveId) = 0;
    virtual CZylOSAPIErr GetPlaybackPosition(uint32_t driveId, uint32_t& block) = 0;
    virtual CZylOSAPIErr GetCDVolume(uint32_t driveId, uint16_t& volume) = 0;
    virtual CZylOSAPIErr SetCDVolume(uint32_t driveId, uint16_t volume) = 0;
    virtual CZylOSAPIErr GetUPCId(uint32_t driveId, char* upc) = 0;

    // The outcome of initialisation, a success value unless it failed.
    const CZylOSAPIErr& StoredError() const { return m_error; }

  protected:
    // CSCSIInterface sets this during construction and leaves it unchanged afterwards, so a drive
    // command that fails later does not show up in StoredError().
    CZylOSAPIErr m_error;
};
