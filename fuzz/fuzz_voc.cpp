// Fuzzes the Creative Voice reader through a memory file.
#include "engine/files/ZylVocFile.h"
#include "fuzz/SoundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile<CZylVocFile>(data, size);
}
