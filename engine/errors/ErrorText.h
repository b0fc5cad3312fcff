// The message texts of the error values, by message ID: the class headings (an error's
// GetGenErrorBaseDescID()), the specific texts (GetGenErrorDescID()) and the SCSI sense texts.
// The command-line front end and the desktop program show every error through this one table.
#pragma once

#include <cstdint>

// Message IDs of the SCSI sense texts.
enum ZylSenseTextId : uint16_t {
    ZYL_MSG_CHECK_CONDITION = 12288,
    ZYL_MSG_DEVICE_BUSY = 12289,
    ZYL_MSG_SENSE_KEY_BASE = 12290,  // plus the sense key (low four bits of sense byte 2)
    ZYL_MSG_VENDOR_SENSE = 12306,
};

// The text of a message ID, or null when the table has none.
const char* ZylMessageText(uint32_t messageId);
