// Fuzzes the AIFF reader through a memory file.
#include "engine/files/ZylAiffFile.h"
#include "fuzz/SoundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile<CZylAiffFile>(data, size);
}
