// What reading and copying report as they go, for a progress display or a rip log: events
// through a sink with a context of the program's own, so that nothing needs globals. (The disc's
// own audio of every piece reaches the engine's audio tap, engine/verify/AudioTap.h.) The sink is
// called on the thread that runs the copy.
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
