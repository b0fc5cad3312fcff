// What a front end checks before it starts an operation on the disc: a disc time typed by the
// user, a range against the table of contents, and which drive to use when none was chosen. The
// command line and the desktop program both take these, so that a typo is refused the same way
// in either and the same range is refused with the same reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"

// The one form of a disc time a user types: minutes, seconds and frames, three fields of digits
// separated by ':' ("MM:SS:FF", short fields allowed: "1:2:3"), minutes up to 250, seconds up to
// 59, frames up to 74. Unlike CCDTime::SetTime, which fills missing or empty fields with 0 and
// ignores what follows the eighth character, a missing, empty or extra field is refused, so that
// "3:00" is not read as three minutes nor "00:03:00:50" as three seconds.
bool ZylParseDiscTime(const std::string& text, CCDTime& time);
// How ZylParseDiscTime's form is described in messages and help texts.
const char* ZylDiscTimeForm();

// Why a range of the disc cannot be read.
enum class RangeFault {
    None,
    Reversed,          // the end comes before the start
    Empty,             // start and end are the same time
    BeforeFirstTrack,  // the start lies before the first track
    PastLeadOut,       // the end lies past the lead-out
    CoversDataTrack,   // a data track lies inside the range
};

struct RangeCheck {
    RangeFault fault = RangeFault::None;
    uint8_t track = 0;   // the data track of CoversDataTrack
    std::string reason;  // the text a front end shows, empty for None

    explicit operator bool() const { return fault != RangeFault::None; }
};

// Checks [start, end) against a valid table of contents, in the order of the faults above.
RangeCheck ZylCheckRange(const CCDToc& toc, const CCDTime& start, const CCDTime& end);

// The drive a front end uses when the user chose none: the index in drives of the first one of a
// known model (the engine writes the model type into each record), or -1 when there is none.
int ZylChooseDrive(const std::vector<CDriveInf>& drives);
