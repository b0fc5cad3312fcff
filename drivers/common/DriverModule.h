// The logic every driver module shares: the drive table, the read buffer, the error record and
// the 25 functions, over drives that execute SCSI commands (CScsiDevice). A module's exported C
// functions (ModuleExports.cpp) forward to one instance of this class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/ScsiDevice.h"
#include "drivers/common/ZylDrv.h"

namespace zyldrv {

// The largest transfer the module makes in one command.
constexpr uint32_t kMaxTransferCap = 131072;

struct DriveEntry {
    std::string name;  // what GetFirstDrive and GetNextDrive report (at most 31 characters)
    uint8_t adapter = 0;
    uint8_t target = 0;
    std::unique_ptr<CScsiDevice> device;
    bool tenByteModePages = false;  // the drive refused MODE SENSE(6)/MODE SELECT(6)
    // OpenDrive calls not yet matched by CloseDrive: callers sharing the module each open and
    // close the drive, and it stays open until the last of them closes it.
    unsigned opens = 0;
};

// A failure of the drive source during ScsiInit.
struct InitFailure {
    uint16_t code = ZYLDRV_OS_ERROR;
    uint32_t osError = 0;
    std::string message;
};

// Fills the drive table at ScsiInit; false with `failure` filled when it cannot.
using DriveSource = std::function<bool(std::vector<DriveEntry>& drives, InitFailure& failure)>;

class CDriverModule {
  public:
    explicit CDriverModule(DriveSource source) : m_source(std::move(source)) {}

    // The module's state is the process's, and more than one caller may use it (two device
    // interfaces): the first ScsiInit finds the drives, a further one shares them, and only the
    // ScsiDeinit of the last caller closes and forgets them.
    const OSAPIErr* ScsiInit();
    const OSAPIErr* ScsiDeinit();
    const OSAPIErr* OpenDrive(uint32_t driveId);
    const OSAPIErr* CloseDrive(uint32_t driveId);
    const OSAPIErr* GetFirstDrive(CDriveInf* info);
    const OSAPIErr* GetNextDrive(CDriveInf* info);
    const OSAPIErr* GetTOC(uint32_t driveId, CDToc* toc);
    const OSAPIErr* ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data, uint32_t length);
    const OSAPIErr* ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data,
                              uint32_t length);
    const OSAPIErr* GetDriveModel(uint32_t driveId, char* model);
    const OSAPIErr* GetDriveStatus(uint32_t driveId, uint32_t* status);
    const OSAPIErr* Ioctl(uint32_t driveId, uint32_t code, void* data);
    const OSAPIErr* GetReadBufferLength(uint32_t driveId, uint16_t* blocks);
    const OSAPIErr* ReadAudioData(uint32_t driveId, GenericScsi* command, CDBuffer** buffer,
                                  uint32_t start, uint16_t count);
    const OSAPIErr* ReleaseBuffer();
    const OSAPIErr* CheckReadStatus(uint32_t driveId, uint32_t* status);
    const OSAPIErr* PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock);
    const OSAPIErr* Pause(uint32_t driveId);
    const OSAPIErr* Resume(uint32_t driveId);
    const OSAPIErr* Stop(uint32_t driveId);
    const OSAPIErr* Eject(uint32_t driveId);
    const OSAPIErr* GetCDVolume(uint32_t driveId, uint16_t* volume);
    const OSAPIErr* SetCDVolume(uint32_t driveId, uint16_t volume);
    const OSAPIErr* GetPlaybackPosition(uint32_t driveId, uint32_t* block);
    const OSAPIErr* GetUPCId(uint32_t driveId, char* upc);

    // The text that explains the last failure, or "".
    const char* LastMessage() const { return m_message.c_str(); }

  private:
    const OSAPIErr* Succeed();
    const OSAPIErr* Fail(uint16_t code, uint32_t osError = 0, std::string message = {});
    // The entry of a drive ID that names an open drive, or null with the error record set.
    DriveEntry* OpenEntry(uint32_t driveId, const OSAPIErr*& error);
    // Sends one command record to a drive and maps its outcome.
    const OSAPIErr* Send(DriveEntry& entry, GenericScsi& command);
    const OSAPIErr* Command(DriveEntry& entry, std::initializer_list<uint8_t> cdb, void* data,
                            uint32_t length);
    const OSAPIErr* SenseMode(DriveEntry& entry, uint8_t cdbByte1, uint8_t pageByte, void* data,
                              uint32_t length);
    const OSAPIErr* SelectMode(DriveEntry& entry, uint8_t cdbByte1, void* data, uint32_t length);
    bool RefusedOpcode() const;
    // Closes every drive and frees the table and the buffer.
    void Release();
    uint32_t DriveMaxTransfer(const DriveEntry& entry) const;

    DriveSource m_source;
    std::vector<DriveEntry> m_drives;
    uint16_t m_position = 0;  // enumeration position
    bool m_initialised = false;
    unsigned m_users = 0;  // callers whose ScsiInit succeeded and who have not deinitialised

    std::unique_ptr<uint8_t, void (*)(void*)> m_readBuffer{nullptr, nullptr};
    uint32_t m_readBufferBytes = 0;
    CDBuffer m_buffer{};

    uint32_t m_transferred = 0;  // bytes the last command's data phase moved
    OSAPIErr m_error{};
    uint8_t m_sense[ZYLDRV_SENSE_LENGTH] = {};
    std::string m_message;
};

}  // namespace zyldrv
