/*
 * Builds one line from an error value by joining table texts, the system's text and decoded sense
 * bytes. ZylErrorMessage adds the parts in that order, and AppendSense runs only for OS API errors
 * that carry extended data.
 */
#include "engine/errors/ErrorMessage.h"

#include <algorithm>
#include <cstring>

#include "drivers/common/ZylDrv.h"
#include "engine/errors/ErrorText.h"

namespace {

// strerror_r comes in two forms; each overload takes the result of one of them.
[[maybe_unused]] const char* StrerrorResult(int rc, const char* buffer) {
    return rc == 0 ? buffer : "";
}
// This form may return a string outside the caller's buffer, so the returned pointer is used.
[[maybe_unused]] const char* StrerrorResult(const char* text, const char*) {
    return text != nullptr ? text : "";
}

// A missing text becomes an empty string, since std::string must not be built from null.
std::string Text(uint32_t id) {
    const char* text = ZylMessageText(id);
    return text != nullptr ? text : std::string();
}

// " - SCSI Check Condition, Sense Key: ..." and the additional sense bytes, from fixed-format
// sense data of at most `length` stored bytes.
void AppendSense(std::string& out, const uint8_t* sense, size_t length) {
    if (length < 3) {
        return;
    }
    // The mask drops the flag bits: 0x63 gives key 3, message 12293.
    out += " - SCSI " + Text(ZYL_MSG_CHECK_CONDITION) +
           ", Sense Key: " + Text(ZYL_MSG_SENSE_KEY_BASE + (sense[2] & 0x0F));
    if (length < 8 || sense[7] == 0) {
        return;
    }
    out += " - Additional Data";
    // Byte 7 counts the bytes after it: a count of 10 ends at 18, or at 14 if only 14 are stored.
    const size_t end = std::min<size_t>(8 + size_t{sense[7]}, length);
    for (size_t i = 8; i < end; ++i) {
        out += " " + std::to_string(unsigned{sense[i]}) + ",";
    }
}

}  // namespace

std::string ZylOSErrorText(uint32_t osError) {
    char buffer[256] = {};
    return StrerrorResult(strerror_r(static_cast<int>(osError), buffer, sizeof buffer), buffer);
}

std::string ZylErrorMessage(const CZylErr& error) {
    if (!error) {
        return {};
    }
    std::string text = Text(error.GetGenErrorBaseDescID());
    const char* detail = ZylMessageText(error.GetGenErrorDescID());
    text += " ";
    text += detail != nullptr ? std::string(detail) : std::to_string(error.GetGeneralError());
    if (error.GetOSError() != 0) {
        text += ", OS Error = '" + ZylOSErrorText(error.GetOSError()) + "'";
    }
    if (error.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI) {
        // The base class reports no extended info even when it holds some; this type exposes it.
        const CZylOSAPIErr driverError(error);
        if (driverError.HasExtendedInfo()) {
            AppendSense(text, driverError.GetExtendedInfo(), driverError.ExtendedInfoLength());
        }
    }
    return text;
}
