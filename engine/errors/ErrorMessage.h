// The one line of text in which an error value is shown to the user: the class heading, the
// specific text (or the code in decimal when the table has none), the operating system's text for
// the OS error, and for drive errors the SCSI status, sense key and additional sense bytes.
// The command-line front end and the desktop program both compose their messages here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/errors/ZylErr.h"

// The message of an error value; empty when the value holds no failure.
std::string ZylErrorMessage(const CZylErr& error);

// The operating system's text for an error number; empty when it has none.
std::string ZylOSErrorText(uint32_t osError);
