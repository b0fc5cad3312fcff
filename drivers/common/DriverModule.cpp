/*
 * Turns calls on numbered CD drives into SCSI command blocks, runs them on the drive's device
 * object and answers with null for success or a pointer to one error record. ScsiInit must fill
 * the drive table before a drive ID means anything, and OpenDrive must open a drive before
 * OpenEntry lets a command through to it. Operations with fixed command bytes pass through Command
 * into Send, while ReadAudioData and the pass-through ioctl hand the caller's own record to Send.
 * The error record, sense bytes, message, transfer count and read buffer are single members shared
 * by all drives, so a later call may overwrite what an earlier one left.
 */
#include "drivers/common/DriverModule.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zyldrv {

namespace {

// With this status the drive supplies sense data that explains it; Send keeps a copy in m_sense
// for the error record and for the fallbacks that inspect it.
constexpr uint8_t kStatusCheckCondition = 0x02;
constexpr uint8_t kStatusBusy = 0x08;
constexpr uint8_t kSenseKeyNotReady = 2;
constexpr uint8_t kSenseKeyIllegalRequest = 5;
constexpr uint8_t kAscInvalidOpcode = 0x20;

// Audio status values in byte 1 of a READ SUB-CHANNEL reply. GetDriveStatus turns these two into
// flags and sets no flag for other values.
constexpr uint8_t kAudioPlaying = 0x11;
constexpr uint8_t kAudioPaused = 0x12;

// Hi and Lo split a 16-bit length into the two big-endian bytes of a CDB: 0x0324 gives 0x03 and
// 0x24. Bits above the sixteenth are lost, so a longer length must be capped first.
uint8_t Hi(uint32_t value) {
    return static_cast<uint8_t>(value >> 8);
}
uint8_t Lo(uint32_t value) {
    return static_cast<uint8_t>(value);
}

// Built by shifts, so the result depends on neither the host's byte order nor the alignment of p.
// Widening the bytes before the shift keeps a high top byte out of an int's sign bit.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Block number to minutes, seconds and frames of the disc (block 0 is 00:02:00). Minutes stop at
// 255, the most a CDB byte holds; such a position lies beyond any disc and the drive refuses it.
void ToMsf(uint32_t block, uint8_t* msf) {
    // The sum is 64 bits wide so that a block number near the 32-bit limit does not wrap. Block
    // 10000 becomes 10150 frames: 2 minutes, 15 seconds and 25 frames.
    const uint64_t frames = uint64_t{block} + 150;
    const uint64_t minutes = frames / (75 * 60);
    // The first block capped here is 1151850, where the sum reaches 256 minutes.
    if (minutes > 255) {
        msf[0] = 255;
        msf[1] = 59;
        msf[2] = 74;
        return;
    }
    msf[0] = static_cast<uint8_t>(minutes);
    msf[1] = static_cast<uint8_t>((frames / 75) % 60);
    msf[2] = static_cast<uint8_t>(frames % 75);
}

}  // namespace

// Clears only the message. m_error keeps the code of the last failure, so it means something only
// when a call has returned non-null.
const OSAPIErr* CDriverModule::Succeed() {
    m_message.clear();
    return nullptr;
}

// Sets every field again, so that no sense pointer survives from an earlier failure. The returned
// pointer is to the member itself: the next failure changes what it shows.
const OSAPIErr* CDriverModule::Fail(uint16_t code, uint32_t osError, std::string message) {
    m_error.senseData = nullptr;
    m_error.osError = osError;
    m_error.generalError = code;
    m_message = std::move(message);
    return &m_error;
}

// Leaves `error` untouched on success. The returned pointer goes into the m_drives vector, so it
// must not be kept past a ScsiInit or ScsiDeinit that rebuilds or clears the table.
DriveEntry* CDriverModule::OpenEntry(uint32_t driveId, const OSAPIErr*& error) {
    if (driveId >= m_drives.size()) {
        error = Fail(ZYLDRV_BAD_ID);
        return nullptr;
    }
    DriveEntry& entry = m_drives[driveId];
    if (!entry.device->IsOpen()) {
        error = Fail(ZYLDRV_NOT_OPEN);
        return nullptr;
    }
    return &entry;
}

// The buffer size, the block counts reported to callers and the check in ReadAudioData all rest on
// this one limit, so a read of the reported size is also accepted.
uint32_t CDriverModule::DriveMaxTransfer(const DriveEntry& entry) const {
    return std::min(entry.device->MaxTransferBytes(), kMaxTransferCap);
}

const OSAPIErr* CDriverModule::Send(DriveEntry& entry, GenericScsi& command) {
    // A request refused here never reaches the device, and m_transferred keeps the previous
    // command's count.
    if (command.cdbLength == 0 || command.cdbLength > 16 ||
        (command.dataLength != 0 && command.data == nullptr)) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    const ScsiOutcome outcome = entry.device->Execute(command, DirectionOf(command));
    // Capped at the requested length, so that later arithmetic on the count cannot reach past the
    // caller's data.
    m_transferred = std::min(outcome.transferred, command.dataLength);
    // Transport failure and timeout are settled first; status and sense are looked at only when
    // the command ran to its end.
    if (outcome.osFailed) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "0x%02X", command.cdb[0]);
        std::string text = "The command " + std::string(opcode) + " could not be sent to " +
                           entry.device->Describe() + ": " + std::strerror(int(outcome.osError)) +
                           ".";
        if (outcome.osError == EPERM) {
            // The kernel filters the commands of a CD-ROM block device; its sg node passes all.
            text += " Commands beyond plain reads need the drive's sg node (modprobe sg).";
        }
        return Fail(ZYLDRV_OS_ERROR, outcome.osError, std::move(text));
    }
    if (outcome.timedOut) {
        return Fail(ZYLDRV_TIMEOUT, 0,
                    entry.device->Describe() + " did not complete a command within 10 seconds.");
    }
    // The caller's own sense area is filled whatever the status, and never beyond the length the
    // caller gave.
    if (command.senseLength != 0 && command.sense != nullptr) {
        std::memcpy(command.sense, outcome.sense,
                    std::min<size_t>(command.senseLength, ZYLDRV_SENSE_LENGTH));
    }
    switch (outcome.status) {
        case kStatusCheckCondition: {
            std::memcpy(m_sense, outcome.sense, ZYLDRV_SENSE_LENGTH);
            // The sense key is the low four bits of byte 2; the upper bits are flags, so 0x25
            // still means key 5. Not ready gets a code of its own, and the fallbacks for
            // unsupported commands, which test for the check-condition code, therefore ignore it.
            const bool notReady = (m_sense[2] & 0x0F) == kSenseKeyNotReady;
            Fail(notReady ? ZYLDRV_NOT_READY : ZYLDRV_CHECK_CONDITION);
            // Must follow Fail, which resets this pointer to null.
            m_error.senseData = m_sense;
            return &m_error;
        }
        case kStatusBusy:
            return Fail(ZYLDRV_BUSY);
        default:
            return Succeed();
    }
}

// The CDB length is the length of the list, and the list must fit command.cdb because the copy
// comes before Send's length check. The lists in use have 6 or 10 bytes.
const OSAPIErr* CDriverModule::Command(DriveEntry& entry, std::initializer_list<uint8_t> cdb,
                                       void* data, uint32_t length) {
    GenericScsi command{};
    std::copy(cdb.begin(), cdb.end(), command.cdb);
    command.cdbLength = static_cast<uint8_t>(cdb.size());
    command.data = data;
    command.dataLength = length;
    return Send(entry, command);
}

// Judges the last failure from m_error and m_sense, so it is valid only straight after a command
// that returned an error; after a success both still describe an older one. An illegal request for
// another reason, such as a bad field in the CDB, gives false and starts no fallback.
bool CDriverModule::RefusedOpcode() const {
    return m_error.generalError == ZYLDRV_CHECK_CONDITION &&
           (m_sense[2] & 0x0F) == kSenseKeyIllegalRequest && m_sense[12] == kAscInvalidOpcode;
}

// MODE SENSE(6); a drive that does not know it gets MODE SENSE(10), whose 8-byte header is
// turned into the 4-byte one, so that the caller always sees the 6-byte layout.
const OSAPIErr* CDriverModule::SenseMode(DriveEntry& entry, uint8_t cdbByte1, uint8_t pageByte,
                                         void* data, uint32_t length) {
    if (length != 0 && !data) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    if (!entry.tenByteModePages) {
        const OSAPIErr* error =
            Command(entry, {0x1A, cdbByte1, pageByte, 0, Lo(length), 0}, data, length);
        // The null test must come first, since RefusedOpcode would otherwise read a stale record.
        // Any failure other than an unknown opcode goes to the caller as it is.
        if (!error || !RefusedOpcode()) {
            return error;
        }
        // Remembered in the table entry, so later mode commands of both kinds skip the 6-byte
        // attempt until the table is rebuilt.
        entry.tenByteModePages = true;
    }
    // The longer header needs 4 more bytes to bring the same payload: for 28 bytes wanted, 32 are
    // asked for. The vector has at least 8 bytes so that the header fields can be read even for a
    // tiny request.
    const uint32_t allocation = std::min<uint32_t>(length + 4, 0xFFFF);
    std::vector<uint8_t> reply(std::max<uint32_t>(allocation, 8), 0);
    const OSAPIErr* error =
        Command(entry, {0x5A, cdbByte1, pageByte, 0, 0, 0, 0, Hi(allocation), Lo(allocation), 0},
                reply.data(), allocation);
    if (error) {
        return error;
    }
    const uint32_t dataLength = (uint32_t{reply[0]} << 8) | reply[1];
    const uint32_t descriptors = (uint32_t{reply[6]} << 8) | reply[7];
    // Each length field leaves itself out: 2 bytes in the long header, 1 in the short one. With
    // the header also 4 bytes shorter, the value drops by 3: a 32-byte reply announces 30, and its
    // 28-byte form announces 27.
    uint8_t header[4] = {
        static_cast<uint8_t>(std::clamp<int>(int(dataLength) - 3, 0, 255)),
        reply[2],
        reply[3],
        static_cast<uint8_t>(std::min<uint32_t>(descriptors, 255)),
    };
    auto* out = static_cast<uint8_t*>(data);
    std::memcpy(out, header, std::min<uint32_t>(length, 4));
    // The payload moves from byte 8 to byte 4, limited by both the caller's room and what was
    // asked of the drive.
    if (length > 4 && allocation > 8) {
        std::memcpy(out + 4, reply.data() + 8, std::min(length - 4, allocation - 8));
    }
    return error;
}

// MODE SELECT(6); a drive that does not know it gets MODE SELECT(10) with the 4-byte parameter
// header widened to 8 bytes.
const OSAPIErr* CDriverModule::SelectMode(DriveEntry& entry, uint8_t cdbByte1, void* data,
                                          uint32_t length) {
    if (length != 0 && !data) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    if (!entry.tenByteModePages) {
        const OSAPIErr* error = Command(entry, {0x15, cdbByte1, 0, 0, Lo(length), 0}, data, length);
        if (!error || !RefusedOpcode()) {
            return error;
        }
        // The flag is shared with SenseMode, so a refusal of either 6-byte command switches both.
        entry.tenByteModePages = true;
    }
    const auto* in = static_cast<const uint8_t*>(data);
    // Never less than the 8-byte header: 28 bytes grow to 32, and an empty list becomes 8 zero
    // bytes.
    const uint32_t listLength = std::min<uint32_t>(std::max<uint32_t>(length, 4) + 4, 0xFFFF);
    std::vector<uint8_t> list(listLength, 0);
    // The bytes of the short header are moved to their places in the long one. Bytes 0 and 1 stay
    // zero, as the mode data length is reserved in a MODE SELECT.
    if (length >= 4) {
        list[2] = in[1];  // medium type
        list[3] = in[2];  // device-specific parameter
        list[7] = in[3];  // block descriptor length
        std::memcpy(list.data() + 8, in + 4, listLength - 8);
    }
    return Command(entry, {0x55, cdbByte1, 0, 0, 0, 0, 0, Hi(listLength), Lo(listLength), 0},
                   list.data(), listLength);
}

// Counts a user only on success, so a caller whose ScsiInit failed owes no ScsiDeinit.
const OSAPIErr* CDriverModule::ScsiInit() {
    if (m_users > 0) {
        ++m_users;
        return Succeed();
    }
    Release();
    std::vector<DriveEntry> drives;
    InitFailure failure;
    if (!m_source(drives, failure)) {
        return Fail(failure.code, failure.osError, std::move(failure.message));
    }
    m_drives = std::move(drives);
    // Finding no drives is a success that counts a user but allocates no buffer and leaves
    // m_initialised false; GetFirstDrive then reports that there are none.
    if (m_drives.empty()) {
        m_users = 1;
        return Succeed();
    }
    // One buffer serves all drives, so it takes the largest limit among them and holds at least
    // one block.
    uint32_t overall = CD_BLOCK_BYTES;
    for (const DriveEntry& entry : m_drives) {
        overall = std::max(overall, DriveMaxTransfer(entry));
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 65537
    // bytes become 69632. The padding is not counted in m_readBufferBytes.
    const size_t bytes = (size_t{overall} + 4095) / 4096 * 4096;
    m_readBuffer = {static_cast<uint8_t*>(std::aligned_alloc(4096, bytes)), std::free};
    if (!m_readBuffer) {
        m_drives.clear();
        return Fail(ZYLDRV_NO_BUFFER_MEMORY);
    }
    m_readBufferBytes = overall;
    m_buffer = CDBuffer{m_readBuffer.get(), overall / CD_BLOCK_BYTES, 0};
    m_initialised = true;
    m_users = 1;
    return Succeed();
}

// While other callers remain this only lowers the count. Called with no users left, it releases
// again and succeeds.
const OSAPIErr* CDriverModule::ScsiDeinit() {
    if (m_users > 1) {
        --m_users;
        return Succeed();
    }
    m_users = 0;
    Release();
    return Succeed();
}

// Closes the devices whatever their open counts say. Resetting m_buffer drops its pointer to the
// freed memory, and audio a caller got from ReadAudioData ends here too.
void CDriverModule::Release() {
    for (DriveEntry& entry : m_drives) {
        entry.device->Close();
    }
    m_drives.clear();
    m_position = 0;
    m_initialised = false;
    m_readBuffer.reset();
    m_readBufferBytes = 0;
    m_buffer = CDBuffer{};
}

const OSAPIErr* CDriverModule::OpenDrive(uint32_t driveId) {
    if (driveId >= m_drives.size()) {
        return Fail(ZYLDRV_BAD_ID);
    }
    DriveEntry& entry = m_drives[driveId];
    // The device is asked as well as the count: if it is no longer open, it is opened anew and the
    // count restarts at 1.
    if (entry.opens > 0 && entry.device->IsOpen()) {
        ++entry.opens;
        return Succeed();
    }
    std::string message;
    const uint32_t error = entry.device->Open(message);
    if (error != 0) {
        return Fail(ZYLDRV_CANNOT_ACCESS, error, std::move(message));
    }
    entry.opens = 1;
    return Succeed();
}

// A drive that is not open yields the error from OpenEntry, so the count cannot fall below zero.
const OSAPIErr* CDriverModule::CloseDrive(uint32_t driveId) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (entry->opens > 1) {
        --entry->opens;
        return Succeed();
    }
    entry->opens = 0;
    entry->device->Close();
    return Succeed();
}

// Rewinds the one enumeration position, which all callers share.
const OSAPIErr* CDriverModule::GetFirstDrive(CDriveInf* info) {
    if (m_drives.empty()) {
        return Fail(ZYLDRV_NO_DRIVES);
    }
    m_position = 0;
    return GetNextDrive(info);
}

// The position moves on only after a record is filled, so a call with null info skips no drive.
// The end of the table gives the same code as an empty one.
const OSAPIErr* CDriverModule::GetNextDrive(CDriveInf* info) {
    if (m_position >= m_drives.size()) {
        return Fail(ZYLDRV_NO_DRIVES);
    }
    if (!info) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    const DriveEntry& entry = m_drives[m_position];
    // Clearing first and copying at most one byte less than the field keeps the name terminated,
    // with a longer one cut.
    std::memset(info->name, 0, sizeof info->name);
    std::memcpy(info->name, entry.name.data(), std::min(entry.name.size(), sizeof info->name - 1));
    // A drive ID is simply the index in m_drives, which is what the other calls check it against.
    info->driveId = m_position;
    info->present = 1;
    info->adapter = entry.adapter;
    info->target = entry.target;
    ++m_position;
    return Succeed();
}

// Byte 1 of both CDBs is zero, which asks for addresses as block numbers, not as minutes, seconds
// and frames.
const OSAPIErr* CDriverModule::GetTOC(uint32_t driveId, CDToc* toc) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!toc) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    // First the header, for the first and last track; then the descriptors of those tracks and
    // of the lead-out.
    error = Command(*entry, {0x43, 0, 0, 0, 0, 0, 0, 0, 4, 0}, toc, 4);
    if (error) {
        return error;
    }
    // This is one less than the number of tracks. For tracks 1 to 12 it is 11, and the length is
    // 108: a 4-byte header and 13 descriptors of 8 bytes, the last for the lead-out. The clamp
    // covers a last track below the first and keeps the reply inside CDToc.
    const int tracks = int(toc->lastTrack) - int(toc->firstTrack);
    const uint32_t length = std::clamp(tracks * 8 + 20, 4, int(sizeof(CDToc)));
    error = Command(*entry, {0x43, 0, 0, 0, 0, 0, 0, Hi(length), Lo(length), 0}, toc, length);
    if (error) {
        return error;
    }
    // Limited by the requested length as well, so the loop stays within the entries that were
    // asked for.
    const int descriptors = std::min<int>(std::max(tracks + 2, 0), (length - 4) / 8);
    for (int k = 0; k < descriptors; ++k) {
        uint8_t* address = reinterpret_cast<uint8_t*>(&toc->entries[k].address);
        // The whole number is read before its bytes are overwritten in place, least significant
        // first: 00 00 00 96 becomes 96 00 00 00.
        const uint32_t block = BigEndian32(address);
        for (int i = 0; i < 4; ++i) {
            address[i] = static_cast<uint8_t>(block >> (8 * i));
        }
    }
    return Succeed();
}

// The caller's data has the 6-byte layout here and in ModeSense, whichever form of the command the
// drive accepts.
const OSAPIErr* CDriverModule::ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data,
                                          uint32_t length) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    return entry ? SelectMode(*entry, cdbByte1, data, length) : error;
}

const OSAPIErr* CDriverModule::ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte,
                                         void* data, uint32_t length) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    return entry ? SenseMode(*entry, cdbByte1, pageByte, data, length) : error;
}

const OSAPIErr* CDriverModule::GetDriveModel(uint32_t, char*) {
    return Succeed();
}

const OSAPIErr* CDriverModule::GetDriveStatus(uint32_t driveId, uint32_t* status) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!status) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    // TEST UNIT READY moves no data; its outcome alone tells whether the drive reports a
    // condition.
    error = Command(*entry, {0x00, 0, 0, 0, 0, 0}, nullptr, 0);
    const bool checkCondition = error && (error->generalError == ZYLDRV_CHECK_CONDITION ||
                                          error->generalError == ZYLDRV_NOT_READY);
    *status = checkCondition ? uint32_t{ZYL_STATUS_CHECK_CONDITION} : 0u;
    // The status is already written at this point, so a caller can read the check-condition flag
    // even though the call fails.
    if (error) {
        return error;
    }
    uint8_t reply[2] = {};
    // A drive that refuses this query does not fail the call: the play flags stay clear, and
    // Succeed removes any message the refusal left.
    if (!Command(*entry, {0x42, 0, 0x40, 1, 0, 0, 0, 0, 2, 0}, reply, 2)) {
        if (reply[1] == kAudioPlaying) {
            *status |= ZYL_STATUS_PLAYING;
        } else if (reply[1] == kAudioPaused) {
            *status |= ZYL_STATUS_PAUSED;
        }
    }
    return Succeed();
}

const OSAPIErr* CDriverModule::Ioctl(uint32_t driveId, uint32_t code, void* data) {
    switch (code) {
        case ZYL_IOCTL_PASSTHROUGH: {
            const OSAPIErr* error = nullptr;
            DriveEntry* entry = OpenEntry(driveId, error);
            if (!entry) {
                return error;
            }
            if (!data) {
                return Fail(ZYLDRV_BAD_REQUEST);
            }
            // The caller's record is used in place, so its own data and sense areas receive the
            // results.
            return Send(*entry, *static_cast<GenericScsi*>(data));
        }
        case ZYL_IOCTL_BUFFERINFO: {
            if (!data) {
                return Fail(ZYLDRV_BAD_REQUEST);
            }
            auto* info = static_cast<ZylBufferInfo*>(data);
            if (info->status) {
                info->status->initialised = m_initialised ? 1 : 0;
            }
            // An ID outside the table is no error here: it gets the size of the shared buffer,
            // which is 0 when none is allocated.
            const uint32_t bytes =
                driveId < m_drives.size() ? DriveMaxTransfer(m_drives[driveId]) : m_readBufferBytes;
            info->blocks = static_cast<uint16_t>(bytes / CD_BLOCK_BYTES);
            info->buffers = 1;
            return Succeed();
        }
        case ZYL_IOCTL_KEEPALIVE:
            return Succeed();
        default:
            return Fail(ZYLDRV_BAD_IOCTL);
    }
}

// Needs a valid ID but not an open drive, so a caller can plan its reads before OpenDrive.
const OSAPIErr* CDriverModule::GetReadBufferLength(uint32_t driveId, uint16_t* blocks) {
    if (driveId >= m_drives.size()) {
        return Fail(ZYLDRV_BAD_ID);
    }
    if (!blocks) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    *blocks = static_cast<uint16_t>(DriveMaxTransfer(m_drives[driveId]) / CD_BLOCK_BYTES);
    return Succeed();
}

// The caller supplies the CDB and the data length, and the module the memory. The result lies in
// the shared buffer, so the next read from any drive overwrites it.
const OSAPIErr* CDriverModule::ReadAudioData(uint32_t driveId, GenericScsi* command,
                                             CDBuffer** buffer, uint32_t, uint16_t count) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!command || !buffer) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    // A read larger than the buffer would overrun it; one larger than the drive takes would fail.
    if (command->dataLength > std::min(m_readBufferBytes, DriveMaxTransfer(*entry))) {
        return Fail(ZYLDRV_TRANSFER_TOO_LARGE);
    }
    command->data = m_readBuffer.get();
    // Set again for each read, because the buffer is shared while the limit belongs to the drive.
    m_buffer.capacity = DriveMaxTransfer(*entry) / CD_BLOCK_BYTES;
    m_buffer.delivered = count;
    *buffer = &m_buffer;
    const OSAPIErr* result = Send(*entry, *command);
    // A drive that sends fewer bytes than asked for delivers only its whole blocks: the rest of
    // the buffer still holds the previous read's audio.
    if (!result) {
        // If 20 blocks were asked for and twelve and a half arrived, 12 are delivered.
        m_buffer.delivered = std::min<uint32_t>(count, m_transferred / CD_BLOCK_BYTES);
    }
    return result;
}

// The buffer belongs to the module and stays allocated until Release, so there is nothing to give
// back.
const OSAPIErr* CDriverModule::ReleaseBuffer() {
    return Succeed();
}

const OSAPIErr* CDriverModule::CheckReadStatus(uint32_t, uint32_t*) {
    return Succeed();
}

// Both positions go out in disc time: blocks 0 to 4500 become 00:02:00 to 01:02:00.
const OSAPIErr* CDriverModule::PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    uint8_t start[3], end[3];
    ToMsf(startBlock, start);
    ToMsf(endBlock, end);
    return Command(*entry, {0x47, 0, 0, start[0], start[1], start[2], end[0], end[1], end[2], 0},
                   nullptr, 0);
}

// Pause and Resume are one SCSI command; bit 0 of byte 8 is 0 to pause and 1 to resume.
const OSAPIErr* CDriverModule::Pause(uint32_t driveId) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    return entry ? Command(*entry, {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, 0) : error;
}

const OSAPIErr* CDriverModule::Resume(uint32_t driveId) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    return entry ? Command(*entry, {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, nullptr, 0) : error;
}

// Stopping holds the play where it is, as pausing does; the next PlayAudio starts afresh.
const OSAPIErr* CDriverModule::Stop(uint32_t driveId) {
    return Pause(driveId);
}

// Byte 4 holds the load/eject bit without the start bit, which means eject. The immediate bit in
// byte 1 lets the command return before the movement ends. The table entry stays open.
const OSAPIErr* CDriverModule::Eject(uint32_t driveId) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    return entry ? Command(*entry, {0x1B, 1, 0, 0, 2, 0}, nullptr, 0) : error;
}

namespace {

// Where the audio control page starts in a 6-byte mode reply: after the header and the block
// descriptors it announces (normally one, so at byte 12).
size_t AudioPageOffset(const uint8_t* reply, size_t length) {
    // With 8 descriptor bytes the page starts at 12 and its 16 bytes end exactly at 28. An
    // announced 9 would end at 29, so 12 is used instead, which keeps the callers' accesses inside
    // their 28-byte reply.
    const size_t offset = 4 + size_t{reply[3]};
    return offset + 16 <= length ? offset : 12;
}

}  // namespace

const OSAPIErr* CDriverModule::GetCDVolume(uint32_t driveId, uint16_t* volume) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!volume) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    uint8_t reply[28] = {};
    error = SenseMode(*entry, 0, 0x0E, reply, sizeof reply);
    if (error) {
        return error;
    }
    // Bytes 9 and 11 of the page are the volumes of output ports 0 and 1; they become the low and
    // high byte of the result.
    const size_t page = AudioPageOffset(reply, sizeof reply);
    *volume = static_cast<uint16_t>(reply[page + 11] * 256 + reply[page + 9]);
    return Succeed();
}

const OSAPIErr* CDriverModule::SetCDVolume(uint32_t driveId, uint16_t volume) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    uint8_t reply[28] = {};
    // The current page is read first and only the two volumes are changed, so the channel routing
    // and the other ports go back as the drive reported them.
    error = SenseMode(*entry, 0, 0x0E, reply, sizeof reply);
    if (error) {
        return error;
    }
    const size_t page = AudioPageOffset(reply, sizeof reply);
    reply[page] &= 0x7F;  // the "parameters savable" bit must be zero in a MODE SELECT
    reply[page + 9] = Lo(volume);
    reply[page + 11] = Hi(volume);
    // The mode data length is reserved in a MODE SELECT and must be zero. The list sent ends with
    // the audio page, so its length is 28 when the page starts at 12.
    reply[0] = 0;
    return SelectMode(*entry, 0x10, reply, static_cast<uint32_t>(page + 16));
}

const OSAPIErr* CDriverModule::GetPlaybackPosition(uint32_t driveId, uint32_t* block) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!block) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    // A 4-byte header comes first, then the current-position block, whose absolute address fills
    // bytes 8 to 11.
    uint8_t reply[12] = {};
    error = Command(*entry, {0x42, 0, 0x40, 1, 0, 0, 0, 0, 12, 0}, reply, sizeof reply);
    if (error) {
        return error;
    }
    *block = BigEndian32(reply + 8);
    return Succeed();
}

const OSAPIErr* CDriverModule::GetUPCId(uint32_t driveId, char* upc) {
    const OSAPIErr* error = nullptr;
    DriveEntry* entry = OpenEntry(driveId, error);
    if (!entry) {
        return error;
    }
    if (!upc) {
        return Fail(ZYLDRV_BAD_REQUEST);
    }
    // An empty string together with success means that the disc reports no catalogue number.
    upc[0] = '\0';
    // All of the Q sub-channel: the catalogue number is at byte 16 (valid bit) and 17.
    uint8_t reply[48] = {};
    error = Command(*entry, {0x42, 0, 0x40, 0, 0, 0, 1, 0, 48, 0}, reply, sizeof reply);
    size_t at = 16;
    // Only an illegal request leads to the second format; other failures are returned. m_sense can
    // be trusted to match this error because Send has just filled it.
    if (error && error->generalError == ZYLDRV_CHECK_CONDITION &&
        (m_sense[2] & 0x0F) == kSenseKeyIllegalRequest) {
        // Current drives know only the separate formats: the catalogue number alone, at byte 8.
        std::memset(reply, 0, sizeof reply);
        error = Command(*entry, {0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}, reply, 24);
        at = 8;
    }
    if (error) {
        return error;
    }
    // The top bit marks the number as valid. Fifteen bytes and a terminator are written, so upc
    // must have room for 16.
    if (reply[at] & 0x80) {
        std::memcpy(upc, reply + at + 1, 15);
        upc[15] = '\0';
    }
    return Succeed();
}

}  // namespace zyldrv
