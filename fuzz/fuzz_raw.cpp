// Fuzzes the raw PCM reader through a memory file.
#include "engine/files/ZylRawFile.h"
#include "fuzz/SoundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile<CZylRAWFile>(data, size, false);
}
