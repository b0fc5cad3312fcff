/*
 * Runs one playback in a fixed order: open the sound, save and set the volume, play, restore the
 * volume, close.
 */
#include "engine/session/PlaySound.h"

#include "engine/files/ZylSndFile.h"
#include "engine/soundout/SoundOut.h"

uint32_t ZylVolumeFromSetting(uint16_t setting) {
    // Only the low byte counts, so 255 gives 0xFF00FF00.
    const uint32_t half = (setting & 0xFFu) << 8;
    return half | half << 16;
}

ZylPlayResult ZylPlayOpenedFile(CZylSndFile& file, void (*yield)(), const ZylPlayback& playback) {
    ZylPlayResult result;
    if ((result.error = file.OpenSound(yield, 0, 0xFFFFFFFF))) {
        return result;
    }
    uint32_t saved = 0;
    if (playback.volume) {
        // The old volume must be read before the new one is set, or there would be nothing to
        // restore.
        if ((result.error = file.GetSoundVolume(saved)) ||
            (result.error = file.SetSoundVolume(ZylVolumeFromSetting(*playback.volume)))) {
            file.CloseSound();
            return result;
        }
    }
    result.played = true;
    if (playback.started) {
        playback.started();
    }
    CZylErr played = file.PlaySoundA();
    result.stopped = played.GetGeneralErrorClass() == ZYL_ERRCLASS_SOUNDOUT &&
                     played.GetGeneralError() == ZYL_SOUND_STOPPED;
    // A stop leaves error unset, so callers look at stopped to tell it from a full playback.
    if (played && !result.stopped) {
        result.error = played;
    }
    if (playback.ended) {
        playback.ended();
    }
    if (playback.volume) {
        file.SetSoundVolume(saved);
    }
    file.CloseSound();
    return result;
}
