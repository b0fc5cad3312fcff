// What reading and copying report as they go, for a progress display or a rip log: events
// through a sink with a context of the program's own (so nothing needs globals), and a tap over
// the disc's own audio of every piece before it is translated (where checksums, a read offset's
// shift or waveform peaks sit). Both are called on the thread that runs the copy.
#pragma once

#include <cstdint>

enum ZylCopyEventKind : uint32_t {
    ZylEventProgress,     // a piece was copied: block = the next block to copy, blocks = the end
    ZylEventRead,         // a read was made: block = its first block, blocks = its count
    ZylEventHit,          // the previous piece's tail was found: offset = the drive's error in
                          // sample frames against where it was asked to read
    ZylEventMiss,         // the tail was not found: a read from another place follows
    ZylEventRetry,        // an attempt gave up before reading (its window left the audio, or the
                          // read length was shrunk to what the drive transfers): another follows
    ZylEventBusy,         // the drive answered BUSY and is asked again
    ZylEventError,        // a read failed
    ZylEventDiscChanged,  // the drive reported that its disc may have changed
};

struct ZylCopyEvent {
    ZylCopyEventKind kind;
    uint32_t block;
    uint32_t blocks;
    int32_t offset;
};

using ZylEventSink = void (*)(void* context, const ZylCopyEvent& event);
// `bytes` of the disc's audio (2352 a block) from `block` on.
using ZylAudioTap = void (*)(void* context, uint32_t block, const uint8_t* audio, uint32_t bytes);
