// Fuzzes the CUE sheet reader with arbitrary sheet text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/disc/CueImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    emu::CueSheet sheet;
    std::string error;
    emu::ParseCueSheet(text, "fuzz.cue", sheet, error);
    return 0;
}
