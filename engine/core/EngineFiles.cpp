// The engine's sound-file factory. It uses none of the engine's state, so it works without a
// current drive.
#include "engine/core/Engine.h"
#include "engine/files/SoundFileFactory.h"

CZylSndFile* CEngine::GetFileObj(const char* name, ZylFileType type, uint8_t mustExist) {
    return ZylCreateSoundFile(name, type, mustExist);
}
