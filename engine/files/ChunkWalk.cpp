/*
 * Steps through a chunked file one header at a time and leaves the meaning of each chunk to the
 * caller's visitor. A container is entered rather than skipped, so the same loop meets the chunks
 * inside it. Offsets are kept in 64 bits and checked before they are narrowed for the next seek.
 */
#include "engine/files/ChunkWalk.h"

#include <climits>

#include "engine/files/ByteOrder.h"

CZylFileErr ZylWalkChunks(CZylFile& file, uint32_t fileSize, const ZylChunkForm& form,
                          const ZylChunkVisitor& visit) {
    if (fileSize < 8) {
        return CZylFileErr();
    }
    // Every step moves forward by at least a chunk header, so the walk ends.
    uint64_t offset = 0;
    for (bool first = true;; first = false) {
        uint8_t header[8];
        CZylFileErr err;
        // The qualified calls bypass overrides, because a sound file's own Seek may count from its
        // samples instead of the file start.
        if ((err = file.CZylFile::Seek(static_cast<int32_t>(offset), ZYL_SEEK_SET)) ||
            (err = file.CZylFile::Read(header, sizeof header))) {
            return err;
        }
        uint32_t length = form.bigEndian ? ZylGetBE32(header + 4) : ZylGetLE32(header + 4);
        uint64_t body = offset + 8;
        // A chunk at offset 12 with length 5 has its body at 20 and its successor at 26.
        uint64_t next = body + length + (length & 1);  // chunks are padded to even lengths
        if (ZylIsTag(header, form.container)) {
            uint8_t formType[4];
            if ((err = file.CZylFile::Read(formType, sizeof formType))) {
                return err;
            }
            if (!ZylIsTag(formType, form.formType) &&
                (form.otherFormType == nullptr || !ZylIsTag(formType, form.otherFormType))) {
                return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
            }
            next = body + 4;
        } else {
            ZylChunkStep step = ZylChunkStep::Unknown;
            if ((err = visit(ZylChunk{header, length, body}, step))) {
                return err;
            }
            if (step == ZylChunkStep::Done) {
                return CZylFileErr();
            }
            if (step == ZylChunkStep::Unknown && first) {
                return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
            }
        }
        // A whole header must still fit; next + 8 equal to fileSize is accepted.
        if (next + 8 > fileSize || next > INT32_MAX) {
            return CZylFileErr(0, ZYL_FILE_EOF);  // the file ends before the chunk looked for
        }
        offset = next;
    }
}
