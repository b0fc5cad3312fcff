// Playing an opened sound file through the sound output as the front ends do it: with the volume
// of the player's own control during playback and the device's volume put back afterwards, and
// a playback the user stopped told apart from a failure (the sound output reports the stop as
// its "device stopped" error, which no one is shown).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/errors/ZylErr.h"

class CZylSndFile;

// The device volume for a volume control of 0 to 255: the value times 256 in both channels
// (left in the low half), so that 128 gives 0x80008000.
uint32_t ZylVolumeFromSetting(uint16_t setting);

struct ZylPlayback {
    // Called once playback runs (the desktop program disables its controls and shows "Playing
    // file") and once it has ended, before the volume is put back.
    std::function<void()> started;
    std::function<void()> ended;
    // The volume control's setting during playback; none leaves the device's volume alone.
    std::optional<uint16_t> volume;
};

struct ZylPlayResult {
    CZylErr error;         // what to show: a failure of the sound output or of the file
    bool stopped = false;  // StopSound ended it early (not a failure)
    bool played = false;   // playback ran (started was called)
};

// Plays file (opened by the caller, who also closes it): OpenSound with yield, the volume, the
// samples from the current position, CloseSound.
ZylPlayResult ZylPlayOpenedFile(CZylSndFile& file, void (*yield)(), const ZylPlayback& playback);
