// Fuzzes the WAVE reader through a memory file.
#include "engine/files/ZylWavFile.h"
#include "fuzz/SoundFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile<CZylWavFile>(data, size);
}
