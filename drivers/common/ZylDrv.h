// The driver-module interface: the records that cross between the engine and a driver module,
// the Ioctl codes, the driver error codes and the 25 module functions in ordinal order.
//
// Both driver modules (zyldrv32, zyldrvtk) and the engine include this header. The byte layouts of
// CDriveInf and CDToc are fixed (they are stored and compared byte for byte); GenericScsi and
// CDBuffer keep their field order but hold pointers of the platform's width.
#pragma once

#include <cstddef>
#include <cstdint>

// Error record returned by every module function; null means success. The record and the sense
// bytes belong to the module and stay valid until its next call.
struct OSAPIErr {
    const unsigned char* senseData;  // 32 bytes of SCSI sense data, or null
    uint32_t osError;                // errno value, 0 if none
    uint16_t generalError;           // one of the ZylDrvError codes
};

// Driver error codes (the general error of a driver error).
enum ZylDrvError : uint16_t {
    ZYLDRV_OK = 0,
    ZYLDRV_BUSY = 1,
    ZYLDRV_CHECK_CONDITION = 2,
    ZYLDRV_NOT_READY = 3,
    ZYLDRV_NO_CONTROL_MEMORY = 4,
    ZYLDRV_NO_DRIVES = 5,
    ZYLDRV_NO_BUFFER_MEMORY = 6,
    ZYLDRV_BAD_ID = 7,
    ZYLDRV_NOT_OPEN = 8,
    ZYLDRV_CANNOT_ACCESS = 9,
    ZYLDRV_BAD_IOCTL = 10,
    ZYLDRV_NO_ASPI = 11,
    ZYLDRV_NO_ADAPTERS = 12,
    ZYLDRV_ABORTED = 13,
    ZYLDRV_BAD_REQUEST = 14,
    ZYLDRV_TRANSFER_TOO_LARGE = 15,
    ZYLDRV_OS_ERROR = 16,
    ZYLDRV_TIMEOUT = 17,
};

// Number of sense bytes a module keeps and reports.
constexpr size_t ZYLDRV_SENSE_LENGTH = 32;

// Size of one raw CD audio block.
constexpr uint32_t CD_BLOCK_BYTES = 2352;

#pragma pack(push, 1)

// One drive as the module lists it (41 bytes).
struct CDriveInf {
    char name[32];      // INQUIRY vendor, product and revision (28 characters) plus NUL
    uint32_t driveId;   // the module's index of the drive
    uint8_t present;    // set to 1 by the module
    uint8_t adapter;    // SCSI adapter (host) number
    uint8_t target;     // SCSI target ID
    uint8_t modelType;  // written by the engine: 0xFF unknown, else the model type
    uint8_t reserved;
};
static_assert(sizeof(CDriveInf) == 41, "CDriveInf is 41 bytes");
static_assert(offsetof(CDriveInf, driveId) == 32);
static_assert(offsetof(CDriveInf, modelType) == 39);

// One track descriptor of the table of contents (8 bytes).
struct CDTocEntry {
    uint8_t reserved1;
    uint8_t adrControl;  // ADR in the high nibble, control in the low; control bit 2 = data track
    uint8_t track;       // track number, 0xAA for the lead-out
    uint8_t reserved2;
    uint32_t address;  // start as a logical block number, little-endian
};
static_assert(sizeof(CDTocEntry) == 8);

// The READ TOC reply in LBA form, addresses converted to little-endian (804 bytes).
struct CDToc {
    uint8_t dataLength[2];  // big-endian, as the drive returns it
    uint8_t firstTrack;
    uint8_t lastTrack;
    CDTocEntry entries[100];
};
static_assert(sizeof(CDToc) == 804, "CDToc is 804 bytes");

// A known drive model: identity prefix, compare length, model type (30 bytes).
struct KnownCDTypes {
    char identity[26];       // vendor (8 characters, space-padded) then product
    uint16_t compareLength;  // number of leading characters compared
    uint8_t modelType;       // 1, 2, 3 (and 4 for current MMC drives); 0xFF none
    uint8_t reserved;
};
static_assert(sizeof(KnownCDTypes) == 30, "KnownCDTypes is 30 bytes");

// Module status record filled by Ioctl code 2 (6 bytes).
struct ZylModuleStatus {
    uint8_t initialised;  // SCSI access initialised
    uint8_t aspiFound;    // (forwarding module) the driver process was found
    uint8_t aspiInit;     // (forwarding module) the driver process initialised
    uint8_t reserved;
    uint16_t aspiFailure;  // (forwarding module) initialisation failure code
};
static_assert(sizeof(ZylModuleStatus) == 6);

#pragma pack(pop)

// One SCSI command with its buffers. The module derives the data direction from the opcode.
struct GenericScsi {
    uint8_t cdb[32];      // command descriptor block; only cdbLength bytes are sent
    void* data;           // data buffer
    uint32_t dataLength;  // data transfer length in bytes, 0 for none
    uint8_t* sense;       // where to copy sense data, or null
    uint8_t senseLength;  // number of sense bytes to copy there
    uint8_t cdbLength;    // 6, 10 or 12
};

// The module's read buffer, owned by the module.
struct CDBuffer {
    uint8_t* data;       // audio of the last read, 2352 bytes a block
    uint32_t capacity;   // capacity in 2352-byte blocks
    uint32_t delivered;  // blocks delivered by the last read
};

// Buffer information record filled by Ioctl code 2.
struct ZylBufferInfo {
    uint16_t blocks;          // 2352-byte blocks in the read buffer
    uint16_t buffers;         // number of read buffers (1)
    ZylModuleStatus* status;  // supplied by the caller
};

// Ioctl codes.
enum ZylIoctl : uint32_t {
    ZYL_IOCTL_PASSTHROUGH = 1,    // GenericScsi: execute synchronously
    ZYL_IOCTL_BUFFERINFO = 2,     // ZylBufferInfo: read-buffer size and module status
    ZYL_IOCTL_SETREADLENGTH = 3,  // uint16_t: smaller read length after code 15
    ZYL_IOCTL_CLIPBOARDPUT = 4,   // forwarding module only
    ZYL_IOCTL_CLIPBOARDGET = 5,   // forwarding module only
    ZYL_IOCTL_KEEPALIVE = 6,      // none
};

// Drive status bits of GetDriveStatus.
enum ZylDriveStatus : uint32_t {
    ZYL_STATUS_CHECK_CONDITION = 1,  // no disc, or the disc changed
    ZYL_STATUS_PLAYING = 2,
    ZYL_STATUS_PAUSED = 4,
};

// The 25 module functions, in ordinal order: X(ordinal, name, return, parameters).
#define ZYLDRV_FUNCTIONS(X)                                                                \
    X(1, ScsiInit, (void))                                                                 \
    X(2, ScsiDeinit, (void))                                                               \
    X(3, OpenDrive, (uint32_t driveId))                                                    \
    X(4, CloseDrive, (uint32_t driveId))                                                   \
    X(5, GetFirstDrive, (CDriveInf * info))                                                \
    X(6, GetNextDrive, (CDriveInf * info))                                                 \
    X(7, GetTOC, (uint32_t driveId, CDToc * toc))                                          \
    X(8, ModeSelect, (uint32_t driveId, uint8_t cdbByte1, void* data, uint32_t length))    \
    X(9, ModeSense,                                                                        \
      (uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data, uint32_t length)) \
    X(10, GetDriveModel, (uint32_t driveId, char* model))                                  \
    X(11, GetDriveStatus, (uint32_t driveId, uint32_t * status))                           \
    X(12, Ioctl, (uint32_t driveId, uint32_t code, void* data))                            \
    X(13, GetReadBufferLength, (uint32_t driveId, uint16_t * blocks))                      \
    X(14, ReadAudioData,                                                                   \
      (uint32_t driveId, GenericScsi * command, CDBuffer * *buffer, uint32_t start,        \
       uint16_t count))                                                                    \
    X(15, ReleaseBuffer, (void))                                                           \
    X(16, CheckReadStatus, (uint32_t driveId, uint32_t * status))                          \
    X(17, PlayAudio, (uint32_t driveId, uint32_t startBlock, uint32_t endBlock))           \
    X(18, Pause, (uint32_t driveId))                                                       \
    X(19, Resume, (uint32_t driveId))                                                      \
    X(20, Stop, (uint32_t driveId))                                                        \
    X(21, Eject, (uint32_t driveId))                                                       \
    X(22, GetCDVolume, (uint32_t driveId, uint16_t * volume))                              \
    X(23, SetCDVolume, (uint32_t driveId, uint16_t volume))                                \
    X(24, GetPlaybackPosition, (uint32_t driveId, uint32_t * block))                       \
    X(25, GetUPCId, (uint32_t driveId, char* upc))

constexpr int ZYLDRV_FUNCTION_COUNT = 25;

// Pointer types of the module functions: ZylDrv_ScsiInit_t and so on.
#define ZYLDRV_DECLARE_TYPE(ordinal, name, params) \
    using ZylDrv_##name##_t = const OSAPIErr*(*)params;
ZYLDRV_FUNCTIONS(ZYLDRV_DECLARE_TYPE)
#undef ZYLDRV_DECLARE_TYPE

// The exported names of the module functions, in ordinal order (index 0 is ordinal 1).
inline constexpr const char* ZYLDRV_FUNCTION_NAMES[ZYLDRV_FUNCTION_COUNT] = {
#define ZYLDRV_NAME(ordinal, name, params) #name,
    ZYLDRV_FUNCTIONS(ZYLDRV_NAME)
#undef ZYLDRV_NAME
};

// A driver module defines every function with C linkage; this macro declares them for it.
#define ZYLDRV_DECLARE_EXPORTS()                \
    extern "C" {                                \
    ZYLDRV_FUNCTIONS(ZYLDRV_DECLARE_EXPORT_ONE) \
    }
#define ZYLDRV_DECLARE_EXPORT_ONE(ordinal, name, params) \
    __attribute__((visibility("default"))) const OSAPIErr* name params;

// Beyond the 25 functions: a module may also export ZylDrvLastMessage, the text that explains its
// last failure to the user (which device, what to do about it), or "" when it has nothing to add
// or the last call succeeded. The text stays valid until the module's next call. The engine binds
// it when the module has it; a module without it is still complete.
#define ZYLDRV_LAST_MESSAGE_NAME "ZylDrvLastMessage"
using ZylDrv_LastMessage_t = const char* (*)(void);
