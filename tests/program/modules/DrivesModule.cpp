// A stand-in driver module for the desktop program's drive tests: three drives of a known model
// (a Sony, by their identity) without discs, whose opening fails for the drive IDs listed in
// TRELL_TEST_FAILING_DRIVES (for example "1,2"). The program loads it through
// TRELL_DRIVER_MODULE.
#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers/common/ZylDrv.h"

namespace {

constexpr uint32_t kDrives = 3;

OSAPIErr g_error{};

const OSAPIErr* Fail(uint16_t code) {
    g_error = OSAPIErr{nullptr, 0, code};
    return &g_error;
}

bool OpeningFails(uint32_t driveId) {
    const char* list = std::getenv("TRELL_TEST_FAILING_DRIVES");
    const std::string ids = std::string(",") + (list ? list : "") + ",";
    return ids.find("," + std::to_string(driveId) + ",") != std::string::npos;
}

void Describe(uint32_t driveId, CDriveInf* info) {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->name, "SONY    CD-ROM CDU-561  1.8k", 28);
    info->driveId = driveId;
    info->target = static_cast<uint8_t>(driveId + 4);
}

uint32_t g_next = 0;

}  // namespace

extern "C" {

#define EXPORT __attribute__((visibility("default"))) const OSAPIErr*

EXPORT ScsiInit(void) {
    return nullptr;
}
EXPORT ScsiDeinit(void) {
    return nullptr;
}
EXPORT OpenDrive(uint32_t driveId) {
    return driveId >= kDrives ? Fail(ZYLDRV_BAD_ID)
                              : (OpeningFails(driveId) ? Fail(ZYLDRV_CANNOT_ACCESS) : nullptr);
}
EXPORT CloseDrive(uint32_t) {
    return nullptr;
}
EXPORT GetFirstDrive(CDriveInf* info) {
    g_next = 1;
    Describe(0, info);
    return nullptr;
}
EXPORT GetNextDrive(CDriveInf* info) {
    if (g_next >= kDrives) {
        return Fail(ZYLDRV_NO_DRIVES);
    }
    Describe(g_next++, info);
    return nullptr;
}
EXPORT GetTOC(uint32_t, CDToc*) {
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT ModeSelect(uint32_t, uint8_t, void*, uint32_t) {
    return nullptr;
}
EXPORT ModeSense(uint32_t, uint8_t, uint8_t, void* data, uint32_t length) {
    std::memset(data, 0, length);
    return nullptr;
}
EXPORT GetDriveModel(uint32_t, char*) {
    return Fail(ZYLDRV_BAD_REQUEST);
}
EXPORT GetDriveStatus(uint32_t, uint32_t* status) {
    *status = ZYL_STATUS_CHECK_CONDITION;  // no disc
    return nullptr;
}
EXPORT Ioctl(uint32_t, uint32_t, void*) {
    return nullptr;
}
EXPORT GetReadBufferLength(uint32_t, uint16_t* blocks) {
    *blocks = 27;
    return nullptr;
}
EXPORT ReadAudioData(uint32_t, GenericScsi*, CDBuffer**, uint32_t, uint16_t) {
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT ReleaseBuffer(void) {
    return nullptr;
}
EXPORT CheckReadStatus(uint32_t, uint32_t* status) {
    *status = 0;
    return nullptr;
}
EXPORT PlayAudio(uint32_t, uint32_t, uint32_t) {
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT Pause(uint32_t) {
    return nullptr;
}
EXPORT Resume(uint32_t) {
    return nullptr;
}
EXPORT Stop(uint32_t) {
    return nullptr;
}
EXPORT Eject(uint32_t) {
    return nullptr;
}
EXPORT GetCDVolume(uint32_t, uint16_t* volume) {
    *volume = 0xFFFF;
    return nullptr;
}
EXPORT SetCDVolume(uint32_t, uint16_t) {
    return nullptr;
}
EXPORT GetPlaybackPosition(uint32_t, uint32_t* block) {
    *block = 0;
    return nullptr;
}
EXPORT GetUPCId(uint32_t, char* upc) {
    upc[0] = '\0';
    return nullptr;
}

}  // extern "C"
