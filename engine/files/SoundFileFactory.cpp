#include "engine/files/SoundFileFactory.h"

#include <new>

#include "engine/files/ZylAiffFile.h"
#include "engine/files/ZylFlacFile.h"
#include "engine/files/ZylMovFile.h"
#include "engine/files/ZylRawFile.h"
#include "engine/files/ZylVocFile.h"
#include "engine/files/ZylWavFile.h"

CZylSndFile* ZylCreateSoundFile(const char* name, ZylFileType type, uint8_t mustExist) {
    switch (type) {
        case FileTypeWave:
            return new (std::nothrow) CZylWavFile(name, mustExist);
        case FileTypeAiff:
            return new (std::nothrow) CZylAiffFile(name, mustExist);
        case FileTypeVoc:
            return new (std::nothrow) CZylVocFile(name, mustExist);
        case FileTypeQTMovie:
            return new (std::nothrow) CZylQTMovFile(name, mustExist);
        case FileTypeRaw:
            return new (std::nothrow) CZylRAWFile(name, mustExist);
        case FileTypeFlac:
            return new (std::nothrow) CZylFlacFile(name, mustExist);
        default:
            return nullptr;
    }
}
