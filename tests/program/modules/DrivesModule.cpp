// A stand-in driver module for the desktop program's drive tests: three drives of a known model
// (a Sony, by their identity) without discs, whose opening fails for the drive IDs listed in
// TRELL_TEST_FAILING_DRIVES (for example "1,2"). The program loads it through
// TRELL_DRIVER_MODULE. When TRELL_TEST_DRIVES_OVER names another module (the emulated drives'),
// the drives are that module's, discs and all, and only their opening fails as listed.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "drivers/common/ZylDrv.h"

namespace {

// Valid drive IDs are 0 to 2.
constexpr uint32_t kDrives = 3;

// Shared by all failures: a returned pointer stays valid, but the next failure overwrites what it
// shows.
OSAPIErr g_error{};

// Callers receive a pointer to the error, while a null pointer means success throughout this
// interface.
const OSAPIErr* Fail(uint16_t code) {
    g_error = OSAPIErr{nullptr, 0, code};
    return &g_error;
}

// Commas around both the list and the ID make whole numbers match: for "1,12" the search for ",2,"
// in ",1,12," finds nothing. The list may hold no spaces. It is read on each call, so a test can
// change it between openings.
bool OpeningFails(uint32_t driveId) {
    const char* list = std::getenv("TRELL_TEST_FAILING_DRIVES");
    const std::string ids = std::string(",") + (list ? list : "") + ",";
    return ids.find("," + std::to_string(driveId) + ",") != std::string::npos;
}

void Describe(uint32_t driveId, CDriveInf* info) {
    std::memset(info, 0, sizeof *info);
    // Laid out as in a SCSI inquiry: 8 characters of vendor, 16 of product and 4 of revision. The
    // 28 bytes leave out the literal's terminating zero.
    std::memcpy(info->name, "SONY    CD-ROM CDU-561  1.8k", 28);
    info->driveId = driveId;
    // Drives 0, 1 and 2 get targets 4, 5 and 6.
    info->target = static_cast<uint8_t>(driveId + 4);
}

// The ID that GetNextDrive reports next; GetFirstDrive sets it to 1.
uint32_t g_next = 0;

// The module the drives come from, if one is named.
void* Over() {
    // Loaded once and kept for the life of the process. If loading fails, the null result is kept
    // too and the built-in drives answer. RTLD_LOCAL keeps the other module's equally named
    // functions out of the global scope.
    static void* module = [] {
        const char* path = std::getenv("TRELL_TEST_DRIVES_OVER");
        return path && *path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    }();
    return module;
}

// Call it only when Over() is not null: glibc takes a null handle as RTLD_DEFAULT and would search
// the global scope instead.
template <typename Function>
Function Forwarded(const char* name) {
    return reinterpret_cast<Function>(dlsym(Over(), name));
}

}  // namespace

// Hands the call to the other module, when there is one.
#define FORWARD(name, ...)                                     \
    if (Over()) {                                              \
        return Forwarded<decltype(&name)>(#name)(__VA_ARGS__); \
    }

extern "C" {

// Default visibility lets dlsym find the functions even in a build that hides symbols.
#define EXPORT __attribute__((visibility("default"))) const OSAPIErr*

EXPORT ScsiInit(void) {
    FORWARD(ScsiInit);
    return nullptr;
}
EXPORT ScsiDeinit(void) {
    FORWARD(ScsiDeinit);
    return nullptr;
}
EXPORT OpenDrive(uint32_t driveId) {
    // FORWARD is not used here because the failure list comes first; a listed drive never reaches
    // the other module.
    if (Over()) {
        return OpeningFails(driveId) ? Fail(ZYLDRV_CANNOT_ACCESS)
                                     : Forwarded<decltype(&OpenDrive)>("OpenDrive")(driveId);
    }
    // The range is checked before the list, so ID 3 is a bad ID even when listed.
    return driveId >= kDrives ? Fail(ZYLDRV_BAD_ID)
                              : (OpeningFails(driveId) ? Fail(ZYLDRV_CANNOT_ACCESS) : nullptr);
}
EXPORT CloseDrive(uint32_t drive) {
    FORWARD(CloseDrive, drive);
    return nullptr;
}
EXPORT GetFirstDrive(CDriveInf* info) {
    FORWARD(GetFirstDrive, info);
    g_next = 1;
    Describe(0, info);
    return nullptr;
}
EXPORT GetNextDrive(CDriveInf* info) {
    FORWARD(GetNextDrive, info);
    // After GetFirstDrive the calls report drives 1 and 2, then fail with g_next at 3 until the
    // enumeration starts again.
    if (g_next >= kDrives) {
        return Fail(ZYLDRV_NO_DRIVES);
    }
    Describe(g_next++, info);
    return nullptr;
}
EXPORT GetTOC(uint32_t drive, CDToc* toc) {
    FORWARD(GetTOC, drive, toc);
    // Fits the missing disc that GetDriveStatus reports; toc is left untouched.
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT ModeSelect(uint32_t drive, uint8_t cdbByte1, void* data, uint32_t length) {
    FORWARD(ModeSelect, drive, cdbByte1, data, length);
    return nullptr;
}
EXPORT ModeSense(uint32_t drive, uint8_t page, uint8_t control, void* data, uint32_t length) {
    FORWARD(ModeSense, drive, page, control, data, length);
    // The caller's buffer has to hold length bytes, and the page comes back all zero.
    std::memset(data, 0, length);
    return nullptr;
}
EXPORT GetDriveModel(uint32_t drive, char* model) {
    FORWARD(GetDriveModel, drive, model);
    // Leaves model unwritten, so the caller has only the error to go by.
    return Fail(ZYLDRV_BAD_REQUEST);
}
EXPORT GetDriveStatus(uint32_t drive, uint32_t* status) {
    FORWARD(GetDriveStatus, drive, status);
    *status = ZYL_STATUS_CHECK_CONDITION;  // no disc
    return nullptr;
}
EXPORT Ioctl(uint32_t drive, uint32_t code, void* data) {
    FORWARD(Ioctl, drive, code, data);
    return nullptr;
}
EXPORT GetReadBufferLength(uint32_t drive, uint16_t* blocks) {
    FORWARD(GetReadBufferLength, drive, blocks);
    *blocks = 27;
    return nullptr;
}
EXPORT ReadAudioData(uint32_t drive, GenericScsi* command, CDBuffer** buffer, uint32_t start,
                     uint16_t count) {
    FORWARD(ReadAudioData, drive, command, buffer, start, count);
    // No buffer is handed out, which is why ReleaseBuffer has nothing to do.
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT ReleaseBuffer(void) {
    FORWARD(ReleaseBuffer);
    return nullptr;
}
EXPORT CheckReadStatus(uint32_t drive, uint32_t* status) {
    FORWARD(CheckReadStatus, drive, status);
    *status = 0;
    return nullptr;
}
EXPORT PlayAudio(uint32_t drive, uint32_t start, uint32_t end) {
    FORWARD(PlayAudio, drive, start, end);
    return Fail(ZYLDRV_NOT_READY);
}
EXPORT Pause(uint32_t drive) {
    FORWARD(Pause, drive);
    // Succeeds although PlayAudio never starts anything, as do Resume and Stop.
    return nullptr;
}
EXPORT Resume(uint32_t drive) {
    FORWARD(Resume, drive);
    return nullptr;
}
EXPORT Stop(uint32_t drive) {
    FORWARD(Stop, drive);
    return nullptr;
}
EXPORT Eject(uint32_t drive) {
    FORWARD(Eject, drive);
    return nullptr;
}
EXPORT GetCDVolume(uint32_t drive, uint16_t* volume) {
    FORWARD(GetCDVolume, drive, volume);
    *volume = 0xFFFF;
    return nullptr;
}
EXPORT SetCDVolume(uint32_t drive, uint16_t volume) {
    FORWARD(SetCDVolume, drive, volume);
    // The value is dropped, so GetCDVolume still reports 0xFFFF afterwards.
    return nullptr;
}
EXPORT GetPlaybackPosition(uint32_t drive, uint32_t* block) {
    FORWARD(GetPlaybackPosition, drive, block);
    *block = 0;
    return nullptr;
}
EXPORT GetUPCId(uint32_t drive, char* upc) {
    FORWARD(GetUPCId, drive, upc);
    // An empty string with success; upc needs room for at least one character.
    upc[0] = '\0';
    return nullptr;
}

}  // extern "C"
