/*
 * Maps numeric message IDs to fixed English texts through one constant table. ZylMessageText finds
 * an ID by binary search, so the table's order is part of the lookup's correctness. Headings and
 * specific texts share the table, with each heading at the lowest ID of its group. Callers get
 * null for an unlisted ID and choose their own fallback.
 */
#include "engine/errors/ErrorText.h"

#include <algorithm>
#include <iterator>

namespace {

// A new entry belongs at its place in ascending ID order, not at the end of the table. The sense
// key texts must also stay consecutive, because callers add the key to 12290: key 0 gives 12290
// and key 15 gives 12305.
struct MessageEntry {
    uint32_t id;
    // Points to a string literal, so it stays valid for the whole run and must not be freed or
    // changed.
    const char* text;
};

// Sorted by ID.
constexpr MessageEntry kMessages[] = {
    // Driver errors.
    {8192, "Driver Error:"},
    {8193, "The device is busy"},
    {8194, "Device error - Additional Info:"},
    {8195, "The device is not ready"},
    {8196, "Insufficient memory for general device control"},
    {8197, "There are no recognized drives"},
    {8198, "Insufficient memory to allocate read buffer."},
    {8199, "The ID does not reference a valid device."},
    {8200, "The drive has not been opened for access"},
    {8201, "Unable to access drive"},
    {8202, "Internal error - Bad IOCTL code"},
    {8203, "There is no ASPI interface present"},
    {8204, "Unable to find any SCSI host adapters"},
    {8205, "SCSI command aborted by ASPI manager"},
    {8206, "Internal error - Invalid Request Block passed to SCSI manager"},
    {8207, "Unable to transfer request amount of data - Read buffer too large"},
    {8208, "Operating system specific error"},
    {8209, "Timeout while waiting for device"},
    // File errors.
    {8704, "File Error:"},
    {8705, "Unable to allocate memory"},
    {8706, "Error opening file"},
    {8707, "File is not open"},
    {8708, "Error seeking in file"},
    {8709, "Unexpected end of file"},
    {8710, "Error reading file"},
    {8711, "Error wrting file"},
    {8712, "Error flushing file"},
    {8713, "Internal error: Bad parameter"},
    {8714, "File format is not recognized as expected type"},
    {8715, "File format is not supported"},
    // Engine errors.
    {9216, "Processing error:"},
    {9217, "The ID does not reference a valid drive"},
    {9218, "Unkown CD-ROM Type"},
    {9219, "Unable to allocate necessary memory"},
    {9220, "Internal error - Invalid range"},
    // Sound output errors.
    {10240, "Sound output error:"},
    {10241, "Internal error - Sound device busy"},
    {10242, "Internal Error - Device paused"},
    {10243, "Internal error - Device stopped"},
    {10244, "Unable to open sound output device or none present"},
    {10245, "Unable to allocate memory for sound output"},
    {10246, "Unable to open sound device; data rate or sample size not supported"},
    // CD processing errors.
    {10752, "CD Processing error:"},
    {10753, "Unable to re-synchronize data"},
    {10754, "Internal error - Attempt to read outside of audio data area"},
    // SCSI conditions and sense keys.
    {12288, "Check Condition"},
    {12289, "Device Busy"},
    {12290, "No specific info"},
    {12291, "Command completed w/ recovery"},
    {12292, "Device not ready"},
    {12293, "CD media failure or undetectable hardware failure"},
    {12294, "Hardware failure"},
    {12295, "Illegal request/command parameter"},
    {12296, "Device reset/CD changed"},
    {12297, "Attempt to access protected data"},
    {12298, "Attempt to read Audio data in wrong mode"},
    {12299, "Drive specific error"},
    {12300, "Copy aborted - Should not be possible!"},
    {12301, "Device aborted command; retry may work"},
    {12302, "Search success - Should not happen!"},
    {12303, "Write buffer overflow - Should not happen!"},
    {12304, "Search failure - Should not happen!"},
    {12305, "unkown - reserved"},
    {12306, "Drive specific error report (0x7F)"},
};

}  // namespace

const char* ZylMessageText(uint32_t messageId) {
    // Stops at the first entry whose ID is not below the one sought. For 8195 that is the entry
    // itself; for 8210, which is not listed, it is 8704.
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), messageId,
                               [](const MessageEntry& e, uint32_t id) { return e.id < id; });
    // The end test must come first, since an ID above 12306 leaves no entry to look at. The
    // comparison then rejects a gap such as 8210, which would otherwise return the file heading.
    if (it == std::end(kMessages) || it->id != messageId) {
        return nullptr;
    }
    return it->text;
}
