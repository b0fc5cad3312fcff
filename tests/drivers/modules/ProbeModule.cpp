// A driver module that records its calls and answers from ProbeState.
#include "tests/drivers/modules/ProbeModule.h"

#include <cstring>

namespace {

// Stands in for a real driver: each exported function counts its call under its ordinal and
// returns the error that the shared state asks for, or null for success. A test obtains that state
// through ZylProbeState, sets errors and replies in it before a call, and afterwards reads what
// the module saw.
ProbeState g_state{};
OSAPIErr g_error{};

// The call is counted before the code is looked at, so failing calls count too. Every error is
// returned in the same g_error, so a pointer from one failure shows the values of the next.
const OSAPIErr* Answer(int ordinal, uint16_t code) {
    ++g_state.calls[ordinal];
    if (code == 0) {
        return nullptr;
    }
    g_error.generalError = code;
    g_error.osError = 0;
    // Sense data goes only with the two codes listed. For other codes the pointer is set to null,
    // so none is left over from an earlier error.
    g_error.senseData =
        (code == ZYLDRV_CHECK_CONDITION || code == ZYLDRV_NOT_READY) ? g_state.sense : nullptr;
    return &g_error;
}

const OSAPIErr* Call(int ordinal) {
    return Answer(ordinal, g_state.callError);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ProbeState* ZylProbeState(void) {
    return &g_state;
}

#define PROBE_EXPORT __attribute__((visibility("default"))) const OSAPIErr*

PROBE_EXPORT ScsiInit(void) {
    return Answer(1, g_state.initError);
}
PROBE_EXPORT ScsiDeinit(void) {
    return Answer(2, 0);
}
PROBE_EXPORT OpenDrive(uint32_t) {
    return Call(3);
}
PROBE_EXPORT CloseDrive(uint32_t) {
    return Call(4);
}
PROBE_EXPORT GetFirstDrive(CDriveInf*) {
    return Call(5);
}
PROBE_EXPORT GetNextDrive(CDriveInf*) {
    return Call(6);
}
PROBE_EXPORT GetTOC(uint32_t, CDToc* toc) {
    // The caller's table is both input and output here, so what it held on entry has to be noted
    // before the reply overwrites it.
    g_state.tocByte2Seen = toc->firstTrack;
    if (g_state.callError == 0) {
        *toc = g_state.toc;
    }
    return Call(7);
}
PROBE_EXPORT ModeSelect(uint32_t, uint8_t cdbByte1, void* data, uint32_t length) {
    g_state.selectedByte1 = cdbByte1;
    g_state.selectedLength = length;
    // At most 32 bytes are copied while selectedLength keeps the full figure: a length of 40 is
    // recorded as 40 with 32 bytes kept.
    std::memcpy(g_state.selected, data, length < 32 ? length : 32);
    return Call(8);
}
PROBE_EXPORT ModeSense(uint32_t, uint8_t, uint8_t, void* data, uint32_t length) {
    if (g_state.callError == 0) {
        std::memcpy(data, g_state.modeSenseReply, length < 32 ? length : 32);
    }
    return Call(9);
}
PROBE_EXPORT GetDriveModel(uint32_t, char*) {
    return Call(10);
}
PROBE_EXPORT GetDriveStatus(uint32_t, uint32_t*) {
    return Call(11);
}
PROBE_EXPORT Ioctl(uint32_t, uint32_t, void*) {
    return Call(12);
}
PROBE_EXPORT GetReadBufferLength(uint32_t, uint16_t*) {
    return Call(13);
}
PROBE_EXPORT ReadAudioData(uint32_t, GenericScsi* command, CDBuffer** buffer, uint32_t, uint16_t) {
    // The command's address is stored, not its content, so it is good only while the caller's
    // record lives. The buffer is handed out even when the call then returns an error.
    g_state.readCommand = command;
    *buffer = &g_state.buffer;
    return Call(14);
}
PROBE_EXPORT ReleaseBuffer(void) {
    return Call(15);
}
PROBE_EXPORT CheckReadStatus(uint32_t, uint32_t*) {
    return Call(16);
}
PROBE_EXPORT PlayAudio(uint32_t, uint32_t, uint32_t) {
    return Call(17);
}
PROBE_EXPORT Pause(uint32_t) {
    return Call(18);
}
PROBE_EXPORT Resume(uint32_t) {
    return Call(19);
}
PROBE_EXPORT Stop(uint32_t) {
    return Call(20);
}
PROBE_EXPORT Eject(uint32_t) {
    return Call(21);
}
PROBE_EXPORT GetCDVolume(uint32_t, uint16_t*) {
    return Call(22);
}
PROBE_EXPORT SetCDVolume(uint32_t, uint16_t) {
    return Call(23);
}
PROBE_EXPORT GetPlaybackPosition(uint32_t, uint32_t*) {
    return Call(24);
}
#ifndef PROBE_WITHOUT_GETUPCID
// Defining PROBE_WITHOUT_GETUPCID builds a module that lacks this one export. The 16 bytes are
// copied whatever callError says, so `upc` must have room for them even when the call fails.
PROBE_EXPORT GetUPCId(uint32_t, char* upc) {
    std::memcpy(upc, g_state.upc, 16);
    return Call(25);
}
#endif

}  // extern "C"
