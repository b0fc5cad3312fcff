// Audio on the desktop clipboard: a RIFF WAVE image under the MIME type audio/wav (audio/x-wav
// too, which older programs ask for), and back from either type.
#pragma once

#include <cstdint>
#include <vector>

namespace clipboard {

// The length of the RIFF image at the start of a block of blockSize bytes (8 + its RIFF size),
// or 0 when the block does not start with a RIFF WAVE image that it holds whole.
uint32_t WaveImageSize(const uint8_t* block, uint32_t blockSize);

// Puts the image at the start of block on the clipboard: only its own bytes, never the spare
// memory behind it in the block. It is handed to a clipboard manager, where one runs, so that
// it stays after the program ends. False when the block holds no image or the clipboard could
// not be taken.
bool PutWave(const uint8_t* block, uint32_t blockSize);

// A copy of the clipboard's wave data; false (and wave empty) when it holds none.
bool GetWave(std::vector<uint8_t>& wave);

}  // namespace clipboard
