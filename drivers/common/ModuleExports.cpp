// The exported functions of a driver module built on CDriverModule: the 25 functions of the
// driver-module interface and the text of the last failure, all forwarded to the module's one
// instance. Every module folder (sgio, emulated, ...) compiles this file into its module and
// defines ModuleInstance() with the drive source it serves.
#include "drivers/common/ModuleExports.h"

#include "drivers/common/ZylDrv.h"

ZYLDRV_DECLARE_EXPORTS()

extern "C" __attribute__((visibility("default"))) const char* ZylDrvLastMessage(void);

namespace {

// Every exported function reaches the module through here, so all callers in the process share one
// drive table, one enumeration position and one error record.
zyldrv::CDriverModule& Module() {
    return zyldrv::ModuleInstance();
}

}  // namespace

extern "C" {

// C linkage keeps the exported names unmangled, so a loader can look them up as written. The
// record a failing call returns belongs to the module: callers must not free it, and must read it
// before a later call fails.
const OSAPIErr* ScsiInit(void) {
    return Module().ScsiInit();
}
const OSAPIErr* ScsiDeinit(void) {
    return Module().ScsiDeinit();
}
const OSAPIErr* OpenDrive(uint32_t driveId) {
    return Module().OpenDrive(driveId);
}
const OSAPIErr* CloseDrive(uint32_t driveId) {
    return Module().CloseDrive(driveId);
}
// Starts the enumeration that GetNextDrive continues. Two callers that enumerate at the same time
// move the same position.
const OSAPIErr* GetFirstDrive(CDriveInf* info) {
    return Module().GetFirstDrive(info);
}
const OSAPIErr* GetNextDrive(CDriveInf* info) {
    return Module().GetNextDrive(info);
}
const OSAPIErr* GetTOC(uint32_t driveId, CDToc* toc) {
    return Module().GetTOC(driveId, toc);
}
// The qualified call on Module() picks the member function; the C function of the same name is a
// separate one outside the class.
const OSAPIErr* ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data, uint32_t length) {
    return Module().ModeSelect(driveId, cdbByte1, data, length);
}
const OSAPIErr* ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data,
                          uint32_t length) {
    return Module().ModeSense(driveId, cdbByte1, pageByte, data, length);
}
const OSAPIErr* GetDriveModel(uint32_t driveId, char* model) {
    return Module().GetDriveModel(driveId, model);
}
const OSAPIErr* GetDriveStatus(uint32_t driveId, uint32_t* status) {
    return Module().GetDriveStatus(driveId, status);
}
const OSAPIErr* Ioctl(uint32_t driveId, uint32_t code, void* data) {
    return Module().Ioctl(driveId, code, data);
}
const OSAPIErr* GetReadBufferLength(uint32_t driveId, uint16_t* blocks) {
    return Module().GetReadBufferLength(driveId, blocks);
}
// On success *buffer points to a record inside the module, which the next read reuses.
const OSAPIErr* ReadAudioData(uint32_t driveId, GenericScsi* command, CDBuffer** buffer,
                              uint32_t start, uint16_t count) {
    return Module().ReadAudioData(driveId, command, buffer, start, count);
}
// Callers may leave this out without holding memory, since the module keeps its buffer either way.
const OSAPIErr* ReleaseBuffer(void) {
    return Module().ReleaseBuffer();
}
const OSAPIErr* CheckReadStatus(uint32_t driveId, uint32_t* status) {
    return Module().CheckReadStatus(driveId, status);
}
const OSAPIErr* PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) {
    return Module().PlayAudio(driveId, startBlock, endBlock);
}
const OSAPIErr* Pause(uint32_t driveId) {
    return Module().Pause(driveId);
}
const OSAPIErr* Resume(uint32_t driveId) {
    return Module().Resume(driveId);
}
const OSAPIErr* Stop(uint32_t driveId) {
    return Module().Stop(driveId);
}
const OSAPIErr* Eject(uint32_t driveId) {
    return Module().Eject(driveId);
}
const OSAPIErr* GetCDVolume(uint32_t driveId, uint16_t* volume) {
    return Module().GetCDVolume(driveId, volume);
}
const OSAPIErr* SetCDVolume(uint32_t driveId, uint16_t volume) {
    return Module().SetCDVolume(driveId, volume);
}
const OSAPIErr* GetPlaybackPosition(uint32_t driveId, uint32_t* block) {
    return Module().GetPlaybackPosition(driveId, block);
}
const OSAPIErr* GetUPCId(uint32_t driveId, char* upc) {
    return Module().GetUPCId(driveId, upc);
}

// The text is the module's own string, which both successes and failures rewrite, so it must be
// read or copied straight after the failing call. Many failures carry only a code and give an
// empty text.
const char* ZylDrvLastMessage(void) {
    return Module().LastMessage();
}

}  // extern "C"
