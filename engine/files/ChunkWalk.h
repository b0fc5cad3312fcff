// The walk over the chunks of the RIFF and IFF containers that WAVE and AIFF files are: 8-byte
// chunk headers (a tag and a length of the given byte order), bodies padded to even lengths, and
// a container chunk whose form type follows its header and whose chunks follow that.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/files/ZylFile.h"

struct ZylChunkForm {
    bool bigEndian;
    const char* container;  // the container chunk's tag: "RIFF", "FORM"
    const char* formType;   // the form this reader takes: "WAVE", "AIFF"
    const char* otherFormType = nullptr;  // a second form it takes too: "AIFC"
};

struct ZylChunk {
    const uint8_t* tag;
    uint32_t length;
    uint64_t body;  // file offset of the body
};

enum class ZylChunkStep {
    Unknown,  // not a chunk of this format: skipped, except as the file's first chunk
    Next,     // read: go on with the next chunk
    Done,     // the walk has found what it needs
};

using ZylChunkVisitor = std::function<CZylFileErr(const ZylChunk& chunk, ZylChunkStep& step)>;

// Walks the chunks of file (fileSize bytes) from its start through the plain file's Seek and
// Read, and calls visit with every chunk but the container, the file positioned at the chunk's
// body; visit's step starts as Unknown, and an error it returns ends the walk. A file shorter than
// a chunk header holds no chunks and is no error. Code 10: an unknown first chunk; code 11: a
// container of another form; code 5: the file ends before a visit says Done.
CZylFileErr ZylWalkChunks(CZylFile& file, uint32_t fileSize, const ZylChunkForm& form,
                          const ZylChunkVisitor& visit);
