// The state of the stand-in driver module: what the test wants it to answer and what it was
// asked. The test reaches it through ZylProbeState() of the loaded module.
#pragma once

#include <cstdint>

#include "drivers/common/ZylDrv.h"

struct ProbeState {
    int calls[ZYLDRV_FUNCTION_COUNT + 1];  // calls so far, by ordinal

    uint16_t initError;                  // general error ScsiInit reports (0: success)
    uint16_t callError;                  // general error every other call reports (0: success)
    uint8_t sense[ZYLDRV_SENSE_LENGTH];  // sense data of those errors, when callError is 2 or 3

    uint8_t modeSenseReply[32];  // what ModeSense writes into the caller's buffer
    uint8_t selected[32];        // the parameter list of the last ModeSelect
    uint32_t selectedLength;
    uint8_t selectedByte1;

    CDToc toc;             // what GetTOC writes
    uint8_t tocByte2Seen;  // byte 2 of the caller's table when GetTOC was called
    char upc[16];          // what GetUPCId writes

    CDBuffer buffer;                 // what ReadAudioData returns
    const GenericScsi* readCommand;  // the record ReadAudioData was given
};

using ZylProbeState_t = ProbeState* (*)(void);
