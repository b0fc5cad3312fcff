// The drive faults the reading operations must survive, as emulation settings, with the error
// each must end in and what the drive is like afterwards.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"

namespace robust {

enum class Afterwards {
    SameDisc,  // the disc is still there: the drive reads it as before
    NoDisc,    // the disc is gone: every read reports that, at once
    NewDisc,   // another disc: readable once its table of contents is read
};

struct DriveFault {
    const char* name;
    const char* settings;  // appended to the emulation setting
    uint16_t code;         // driver error the operation ends in; 0: it succeeds, data unharmed
    int senseKey;          // with CHECK CONDITION and NOT READY: the sense key and code
    int senseCode;
    Afterwards afterwards;
    bool orSucceeds = false;           // the operation may also ride the fault out, data unharmed
    const char* openDefect = nullptr;  // a known fault of the reading code, not mended yet
};

inline void PrintTo(const DriveFault& f, std::ostream* os) {
    *os << f.name;
}

inline std::vector<DriveFault> DriveFaults() {
    return {
        {"DiscRemoved", ",eject-after=5", ZYLDRV_NOT_READY, 0x2, 0x3A, Afterwards::NoDisc},
        {"DiscChanged", ",change-after=5,change-to=demo-mixed", ZYLDRV_CHECK_CONDITION, 0x6, 0x28,
         Afterwards::NewDisc},
        {"ReadErrorsBeyondRetries", ",errors=1", ZYLDRV_CHECK_CONDITION, 0x3, 0x11,
         Afterwards::SameDisc},
        // Random faults: a run of them longer than the retries ends the read with the fault's
        // own error, otherwise the audio must come out unharmed.
        {"ReadErrorsWithinRetries", ",errors=0.3", ZYLDRV_CHECK_CONDITION, 0x3, 0x11,
         Afterwards::SameDisc, true},
        {"BusyStorm", ",busy=0.6", ZYLDRV_BUSY, -1, -1, Afterwards::SameDisc, true},
        // BUSY means "ask again": a drive that answers it to a third of the reads is still
        // read to the end.
        {"BusyThird", ",busy=0.3", 0, -1, -1, Afterwards::SameDisc},
        {"BusyForever", ",busy=1", ZYLDRV_BUSY, -1, -1, Afterwards::SameDisc},
    };
}

}  // namespace robust
