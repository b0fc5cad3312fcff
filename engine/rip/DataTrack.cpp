/*
 * Copies a range of blocks from the drive to an open file in pieces, sending each read command
 * itself. The drive's block size is changed for the length of the loop if needed, and each way out
 * of the loop passes the step that puts it back. The CRC and the position move on only after a
 * piece is written, so they describe the same data even when the copy ends early.
 */
#include "engine/rip/DataTrack.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/drives/CDRom.h"
#include "engine/files/ZylFile.h"
#include "engine/interface/Interface.h"
#include "engine/verify/Checksums.h"

namespace {

// Blocks read at once: well within what drives transfer.
constexpr uint16_t kPiece = 16;
constexpr uint32_t kUserData = 2048;

}  // namespace

CZylErr ZylReadDataTrack(CCDRom& drive, uint32_t start, uint32_t end, std::FILE* out, uint32_t& crc,
                         uint32_t& reached, const std::function<bool()>& between) {
    crc = 0;
    reached = start;
    // The blocks come as their user data whatever block size a mode left the drive in.
    uint32_t blockSize = 0;
    // When the size cannot be asked for, it is left alone, as there would be no value to restore.
    const bool resized = !drive.GetDeviceBlockSize(blockSize) && blockSize != kUserData;
    if (resized) {
        drive.SetDeviceBlockSize(kUserData);
    }
    std::vector<uint8_t> buffer(size_t{kPiece} * kUserData);
    CZylErr error;
    while (reached < end) {
        // The last piece is shorter when the range is no multiple of 16: 20 blocks are read as 16
        // and 4.
        const auto n = static_cast<uint16_t>(std::min<uint32_t>(kPiece, end - reached));
        // Address and count go high byte first: block 0x12345 is sent as 00 01 23 45.
        const uint8_t cdb[10] = {0x28,
                                 0,
                                 static_cast<uint8_t>(reached >> 24),
                                 static_cast<uint8_t>(reached >> 16),
                                 static_cast<uint8_t>(reached >> 8),
                                 static_cast<uint8_t>(reached),
                                 0,
                                 static_cast<uint8_t>(n >> 8),
                                 static_cast<uint8_t>(n),
                                 0};
        GenericScsi record{};
        std::memcpy(record.cdb, cdb, sizeof cdb);
        record.cdbLength = sizeof cdb;
        record.data = buffer.data();
        record.dataLength = n * kUserData;
        // A failure leaves the loop instead of returning, so that the block size is still
        // restored.
        if ((error = drive.GetInterface()->Ioctl(drive.GetID(), ZYL_IOCTL_PASSTHROUGH, &record))) {
            break;
        }
        // A short write can leave part of the piece in out, which neither crc nor reached counts.
        if (std::fwrite(buffer.data(), 1, record.dataLength, out) != record.dataLength) {
            error = CZylFileErr(static_cast<uint32_t>(errno), ZYL_FILE_WRITE);
            break;
        }
        crc = ZylCrc32(crc, buffer.data(), record.dataLength);
        reached += n;
        // Stopping here is no error, so the caller has to compare reached with end to tell a full
        // copy from a partial one.
        if (!between()) {
            break;
        }
    }
    if (resized) {
        drive.SetDeviceBlockSize(blockSize);
    }
    return error;
}
