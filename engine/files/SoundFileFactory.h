// Creation of sound-file objects by file type: the one place that names the format classes.
#pragma once

#include <cstdint>

#include "engine/files/ZylSndFile.h"

// A new object of the format of type over name (a disk path or the memory-file name), or null for
// a type outside 1 to 6 or when memory is short. Nothing is opened; the caller owns the object.
CZylSndFile* ZylCreateSoundFile(const char* name, ZylFileType type, uint8_t mustExist);
