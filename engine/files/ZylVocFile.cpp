/*
 * Reads and writes VOC files, in which samples lie in typed blocks with 24-bit lengths, and
 * presents the sound blocks as one run of samples. For writing, ClearData lays down an empty first
 * block, WriteSampleData fills it and opens continuation blocks as needed, and WriteSoundHeader
 * closes the last block and rewrites the start of the file. For reading, Open has Scan walk the
 * blocks for format and size. Seek and ReadSampleData then share m_nextBlockOffset, the place of
 * the next block header in the way of the samples, which must be kept in step with the file
 * position.
 */
#include "engine/files/ZylVocFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "engine/files/ByteOrder.h"

namespace {

constexpr char kSignature[] = "Creative Voice File";
constexpr uint32_t kFileHeaderBytes = 26;
constexpr uint32_t kVersion8Bit = 0x010A;
constexpr uint32_t kVersion16Bit = 0x0114;

uint32_t CheckValue(uint32_t version) {
    // The header stores this beside the version as a check: 0x010A gives 0x1129 and 0x0114 gives
    // 0x111F.
    return (~version + 0x1234) & 0xFFFF;
}

// Parameter bytes a block type carries inside its length.
uint32_t ParameterBytes(uint8_t type) {
    switch (type) {
        case 1:
            return 2;
        case 8:
            return 4;
        case 9:
            return 12;
        default:
            return 0;
    }
}

}  // namespace

CZylVocFile::CZylVocFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

ZylFileType CZylVocFile::GetFileType() {
    return FileTypeVoc;
}

uint16_t CZylVocFile::GetFormatFlags() {
    return FormatUnsigned8;
}

uint32_t CZylVocFile::Conv24to32(const uint8_t* p) {
    return ZylGetLE24(p);
}

void CZylVocFile::Conv32to24(uint32_t v, uint8_t* p) {
    ZylPutLE24(p, v);
}

uint16_t CZylVocFile::TimeConstant() const {
    // The constant covers all channels together. 44100 Hz stereo makes 88200 a second, 256000000 /
    // 88200 = 2902, and 65536 - 2902 = 62634, or 0xF4AA.
    uint32_t perSecond = (m_stereo ? 2u : 1u) * m_sampleRate;
    if (perSecond == 0) {
        return 0;
    }
    return static_cast<uint16_t>(65536 - 256000000 / perSecond);
}

CZylFileErr CZylVocFile::SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits) {
    // The 8-bit layout stores the rate as a time constant, which needs at least 3907 samples a
    // second over all channels.
    if (sampleBits == 8 && uint64_t{stereo ? 2u : 1u} * sampleRate * 65536 <= 256000000) {
        return CZylFileErr(0, ZYL_FILE_BADPARAM);
    }
    CZylFileErr err = CZylSndFile::SetDataFormat(stereo, sampleRate, sampleBits);
    if (err) {
        return err;
    }
    m_vocKind = sampleBits == 16 ? kKind16Bit : kKind8Bit;
    return CZylFileErr();
}

CZylFileErr CZylVocFile::ClearData() {
    m_dataBytes = 0;
    m_blockStartBytes = 0;
    // A kind already set by SetDataFormat or by reading a file is kept; otherwise the sample width
    // decides.
    if (m_vocKind != kKind8Bit && m_vocKind != kKind16Bit) {
        m_vocKind = m_sampleBits == 16 ? kKind16Bit : kKind8Bit;
    }
    uint32_t firstBlock;
    if (m_vocKind == kKind8Bit) {
        // An extended block of 4 + 4 bytes follows the 26-byte file header, so the sound block
        // starts at 34, and its 4-byte header and 2 parameter bytes put the samples at 40.
        m_blockExtra = 2;
        firstBlock = 34;
        m_dataOffset = 40;
    } else {
        // One type 9 block follows the file header directly: 26 + 4 + 12 = 42.
        m_blockExtra = 12;
        firstBlock = 26;
        m_dataOffset = 42;
    }
    m_blockOffset = firstBlock;
    m_nextBlockOffset = m_firstNextBlock = kNoBlock;
    CZylFileErr err = CZylFile::ClearData();
    if (err) {
        return err;
    }
    // This leaves the file position at the first sample byte, on top of the terminator just
    // written, so the first samples replace it.
    err = WriteSoundHeader();
    // WriteSoundHeader moved m_blockOffset past the empty block. It is put back so that the length
    // of the first block is later written into the right header.
    m_blockOffset = firstBlock;
    m_blockStartBytes = 0;
    return err;
}

CZylFileErr CZylVocFile::UpdatePreviousHeader() {
    // Fills in the length of the open block and moves on to where the next one starts. With 1000
    // sample bytes in an 8-bit first block at 34, the length is 1002 and the next block starts at
    // 34 + 4 + 1002 = 1040. Only the three length bytes are written; the type byte is the caller's
    // work.
    uint32_t length = m_dataBytes - m_blockStartBytes + m_blockExtra;
    uint8_t field[3];
    Conv32to24(length, field);
    CZylFileErr err;
    if ((err = CZylFile::Seek(static_cast<int32_t>(m_blockOffset + 1), ZYL_SEEK_SET)) ||
        (err = CZylFile::Write(field, sizeof field))) {
        return err;
    }
    m_blockOffset = m_blockOffset + 4 + length;
    if ((err = CZylFile::Seek(static_cast<int32_t>(m_blockOffset), ZYL_SEEK_SET))) {
        return err;
    }
    // The position is now at the end of the samples, ready for a continuation header or the
    // terminator, and the new block counts from zero.
    m_blockStartBytes = m_dataBytes;
    return CZylFileErr();
}

CZylFileErr CZylVocFile::WriteSampleData(const void* src, uint32_t count) {
    const auto* bytes = static_cast<const uint8_t*>(src);
    while (count > 0) {
        // Every block keeps its length, parameters included, within 24 bits. A block is closed
        // between calls when the next one does not fit; one call longer than a whole block is
        // split inside.
        uint32_t inBlock = m_dataBytes - m_blockStartBytes;
        uint32_t room = kMaxBlockLength - m_blockExtra - inBlock;
        // An empty block is not closed even if the data is too long for it: it takes what fits,
        // and the next pass closes it. Without the inBlock test such a call would open empty
        // blocks for ever.
        if (count > room && inBlock > 0) {
            CZylFileErr err = UpdatePreviousHeader();
            if (err) {
                return err;
            }
            // The length stays zero until UpdatePreviousHeader fills it in, when this block is
            // closed in turn.
            const uint8_t continuation[4] = {2, 0, 0, 0};
            if ((err = CZylFile::Write(continuation, sizeof continuation))) {
                return err;
            }
            // Set only after the old block is closed, since its length had to include its own
            // parameters. The next pass then works out the room afresh.
            m_blockExtra = 0;
            continue;
        }
        uint32_t n = count < room ? count : room;
        CZylFileErr err = CZylFile::Write(bytes, n);
        if (err) {
            return err;
        }
        m_dataBytes += n;
        bytes += n;
        count -= n;
    }
    return CZylFileErr();
}

CZylFileErr CZylVocFile::WriteSoundHeader() {
    CZylFileErr err = UpdatePreviousHeader();
    if (err) {
        return err;
    }
    // A zero type byte ends the block list and has no length after it.
    const uint8_t terminator = 0;
    if ((err = CZylFile::Write(&terminator, 1))) {
        return err;
    }
    bool eight = m_vocKind != kKind16Bit;
    uint8_t firstLength[3];
    // The first block may have been closed long before, and by now the members describe a later
    // one. Its length is therefore read back from the file, one byte past the block's start at 34
    // or 26, and copied into the header that is about to overwrite it.
    if ((err = CZylFile::Seek(eight ? 35 : 27, ZYL_SEEK_SET)) ||
        (err = CZylFile::Read(firstLength, sizeof firstLength))) {
        return err;
    }
    uint8_t h[kFileHeaderBytes + 16] = {};
    std::memcpy(h, kSignature, 19);
    h[19] = 0x1A;
    uint32_t version = eight ? kVersion8Bit : kVersion16Bit;
    ZylPutLE16(h + 20, kFileHeaderBytes);
    ZylPutLE16(h + 22, version);
    ZylPutLE16(h + 24, CheckValue(version));
    uint8_t* b = h + kFileHeaderBytes;
    uint32_t paramBytes;
    if (eight) {
        // The extended block holds the full 16-bit constant and the channel mode. The sound block
        // after it repeats just the high byte, so 0xF4AA becomes 0xF4 there.
        uint16_t t16 = TimeConstant();
        b[0] = 8;
        Conv32to24(4, b + 1);
        ZylPutLE16(b + 4, t16);
        b[6] = 0;
        b[7] = m_stereo ? 1 : 0;
        b[8] = 1;
        std::memcpy(b + 9, firstLength, 3);
        b[12] = static_cast<uint8_t>(t16 >> 8);
        b[13] = 0;
        paramBytes = 14;
    } else {
        b[0] = 9;
        std::memcpy(b + 1, firstLength, 3);
        ZylPutLE32(b + 4, m_sampleRate);
        b[8] = static_cast<uint8_t>(m_sampleBits);
        b[9] = m_stereo ? 2 : 1;
        // Code 4 marks signed 16-bit PCM and 0 unsigned 8-bit; Scan accepts no other pairing.
        ZylPutLE16(b + 10, m_sampleBits == 16 ? 4 : 0);
        paramBytes = 16;
    }
    if ((err = CZylFile::Seek(0, ZYL_SEEK_SET))) {
        return err;
    }
    // The bytes written, 26 + 14 = 40 or 26 + 16 = 42, end exactly where the samples begin, so no
    // sample is overwritten.
    return CZylFile::Write(h, kFileHeaderBytes + paramBytes);
}

CZylFileErr CZylVocFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    // The result is held back until the members are in order. Scan marks a file it refuses by
    // setting m_dataBytes to kNoBlock, in some cases without an error, so a successful Open does
    // not prove that the file is readable.
    err = Scan();
    if (m_dataBytes == kNoBlock) {
        m_vocKind = kKindUnreadable;
        m_dataOffset = 0;
        m_nextBlockOffset = m_firstNextBlock = kNoBlock;
    }
    if (m_dataBytes >= 0xFFFFFF01) {
        m_dataBytes = 0;
    }
    // Where the samples would start may lie past the end of a short file; a seek there would
    // enlarge a memory file that is only being read.
    uint32_t fileSize = 0;
    if (!GetFileSize(fileSize) && m_dataOffset <= fileSize) {
        // This also sets m_nextBlockOffset, without which ReadSampleData would hand out block
        // headers as samples.
        Seek(0, ZYL_SEEK_SET);
    }
    return err;
}

CZylFileErr CZylVocFile::Scan() {
    m_dataBytes = 0;
    m_nextBlockOffset = m_firstNextBlock = kNoBlock;
    bool extendedSeen = false;
    bool soundSeen = false;
    uint8_t h[kFileHeaderBytes];
    CZylFileErr err = CZylFile::Seek(0, ZYL_SEEK_SET);
    if (!err) {
        err = CZylFile::Read(h, sizeof h);
    }
    if (err) {
        if (err.GetGeneralError() == ZYL_FILE_EOF) {
            return CZylFileErr();  // shorter than a header: a new, empty file
        }
        return err;
    }
    // A foreign signature or a higher version is reported through the marker alone, not as an
    // error.
    if (std::memcmp(h, kSignature, 19) != 0 || ZylGetLE16(h + 22) > kVersion16Bit) {
        m_dataBytes = kNoBlock;
        return CZylFileErr();
    }
    uint32_t fileSize = 0;
    if ((err = GetFileSize(fileSize))) {
        return err;
    }
    uint64_t samples = 0;
    uint32_t dataOffset = 0;
    m_blockExtra = 0;
    // Each block moves the walk forward by at least its 4-byte header.
    for (uint64_t offset = ZylGetLE16(h + 20); offset < fileSize;) {
        uint8_t type = 0;
        uint8_t p[16] = {};
        if ((err = CZylFile::Seek(static_cast<int32_t>(offset), ZYL_SEEK_SET)) ||
            (err = CZylFile::Read(&type, 1))) {
            return err;
        }
        if (type == 0) {
            break;
        }
        // The length and the block's own parameters must be in the file.
        uint64_t after = fileSize - offset - 1;
        uint32_t want = 3 + ParameterBytes(type);
        if (after < want) {
            return CZylFileErr(0, ZYL_FILE_EOF);
        }
        // Sixteen bytes cover the largest need, 3 for the length and 12 for type 9. Parameters
        // thus start at p[3].
        if ((err = CZylFile::Read(p, static_cast<uint32_t>(after < 16 ? after : 16)))) {
            return err;
        }
        uint32_t length = Conv24to32(p);
        uint64_t body = offset + 4;
        if (length < ParameterBytes(type)) {
            m_dataBytes = kNoBlock;
            return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
        }
        uint32_t sampleBytes = length - ParameterBytes(type);
        switch (type) {
            case 1:
                // After an extended block the format is already known, and the coarser constant
                // here is ignored. Later sound blocks of type 1 do not change it either.
                if (!extendedSeen && !soundSeen) {
                    // A classic sound block on its own: 8-bit unsigned mono at the rate of its
                    // time constant, 1 000 000 / (256 - constant) samples a second.
                    const uint32_t rate = (2000000 / (256 - p[3]) + 1) / 2;
                    if (p[4] != 0 || !IsPlayableFormat(1, rate, 8)) {
                        m_dataBytes = kNoBlock;
                        return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
                    }
                    m_sampleRate = rate;
                    m_sampleBits = 8;
                    m_stereo = 0;
                    m_vocKind = kKind8Bit;
                }
                [[fallthrough]];
            case 2:
            case 9:
                if (type == 9) {
                    uint32_t rate = ZylGetLE32(p + 3);
                    uint32_t bits = p[7];
                    uint32_t channels = p[8];
                    uint32_t code = ZylGetLE16(p + 9);
                    if (!IsPlayableFormat(channels, rate, bits) || code != (bits == 16 ? 4u : 0u)) {
                        m_dataBytes = kNoBlock;
                        return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
                    }
                    m_sampleRate = rate;
                    m_sampleBits = static_cast<uint16_t>(bits);
                    m_stereo = channels == 2 ? 1 : 0;
                    m_vocKind = kKind16Bit;
                }
                // A continuation has no parameters of its own and leaves these two members on the
                // block it continues.
                if (type != 2) {
                    m_blockOffset = static_cast<uint32_t>(offset);
                    m_blockExtra = ParameterBytes(type);
                }
                if (!soundSeen) {
                    // The samples start in the first sound block; every block after it is
                    // stepped over by the reader.
                    soundSeen = true;
                    // A first block at 34 with length 1002 has its body at 38, its samples at 40
                    // and the next header at 1040.
                    dataOffset = static_cast<uint32_t>(body + ParameterBytes(type));
                    uint64_t next = body + length;
                    m_firstNextBlock = next < fileSize ? static_cast<uint32_t>(next) : kNoBlock;
                }
                // A block that claims more than the file holds counts what it holds.
                samples += std::min<uint64_t>(
                    sampleBytes,
                    fileSize - std::min<uint64_t>(fileSize, body + ParameterBytes(type)));
                break;
            case 8: {
                extendedSeen = true;
                if (p[5] != 0) {
                    m_dataBytes = kNoBlock;
                    return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
                }
                m_sampleBits = 8;
                m_stereo = p[6] != 0 ? 1 : 0;
                // Only the constants of four common rates are accepted. They are the values
                // TimeConstant gives for 11025, 22050, 44100 and 88200 samples a second over all
                // channels.
                switch (ZylGetLE16(p + 3)) {
                    case 0xA54D:
                        m_sampleRate = 11025;
                        break;
                    case 0xD2A7:
                        m_sampleRate = 22050;
                        break;
                    case 0xE954:
                        m_sampleRate = 44100;
                        break;
                    case 0xF4AA:
                        m_sampleRate = 88200;
                        // 88200 is taken as 44100 Hz stereo whatever the mode byte says.
                        m_stereo = 1;
                        break;
                    default:
                        m_dataBytes = kNoBlock;
                        return CZylFileErr(0, ZYL_FILE_UNSUPPORTED);
                }
                // The rate so far counts both channels: 0xE954 with the stereo mode means 22050 Hz
                // each.
                if (m_stereo) {
                    m_sampleRate /= 2;
                }
                m_vocKind = kKind8Bit;
                break;
            }
            // These blocks add nothing to the sample count: a silence is left out and a repeated
            // section is counted once.
            case 3:
            case 4:
            case 5:
            case 6:
            case 7:
                break;
            default:
                m_dataBytes = kNoBlock;
                return CZylFileErr(0, ZYL_FILE_UNRECOGNIZED);
        }
        offset = body + length;
    }
    if (!soundSeen) {
        m_dataBytes = 0;
        // With no sound block the samples would start where this class's own layout puts them.
        m_dataOffset = dataOffset = m_vocKind == kKind16Bit ? 42 : 40;
    }
    m_dataOffset = dataOffset;
    // Lengths that claim more than the file holds count what it holds.
    uint64_t held = fileSize > dataOffset ? fileSize - dataOffset : 0;
    m_dataBytes = static_cast<uint32_t>(samples < held ? samples : held);
    return CZylFileErr();
}

CZylFileErr CZylVocFile::Seek(int32_t offset, uint16_t origin) {
    if (origin != ZYL_SEEK_SET) {
        return CZylFile::Seek(offset, origin);
    }
    // The offset counts bytes of the file from the first sample, so headers of later blocks are
    // included in it.
    int64_t target = int64_t{offset} + m_dataOffset;
    if (target > INT32_MAX) {
        return CZylFileErr(EOVERFLOW, ZYL_FILE_SEEK);
    }
    // Reading starts over: find the first block header after the target again.
    m_nextBlockOffset = m_firstNextBlock;
    CZylFileErr err;
    // With headers at 1040 and 2044 and a target of 1500, the walk steps over the first and leaves
    // 2044 as the next. If it fails or meets the terminator it just stops, and the last seek alone
    // decides the result.
    while (m_nextBlockOffset != kNoBlock && m_nextBlockOffset < target) {
        if ((err = CZylFile::Seek(static_cast<int32_t>(m_nextBlockOffset), ZYL_SEEK_SET)) ||
            (err = StepOverBlockHeader())) {
            break;
        }
    }
    return CZylFile::Seek(static_cast<int32_t>(target), ZYL_SEEK_SET);
}

CZylFileErr CZylVocFile::StepOverBlockHeader() {
    // Sound blocks go on with their samples after the header and parameters; other blocks hold
    // no samples and are passed whole; the terminator ends the samples.
    uint8_t header[4];
    uint32_t at = m_nextBlockOffset;
    // The file must stand at this header on entry. Clearing the member first means that a failure
    // or the terminator leaves no next block behind.
    m_nextBlockOffset = kNoBlock;
    // The type is read alone because a terminator may be the last byte of the file.
    CZylFileErr err = CZylFile::Read(header, 1);
    if (!err && header[0] != 0) {
        err = CZylFile::Read(header + 1, 3);
    }
    if (err) {
        return err;
    }
    uint8_t type = header[0];
    if (type == 0 || type > 9) {
        return CZylFileErr(0, ZYL_FILE_EOF);
    }
    uint32_t length = Conv24to32(header + 1);
    uint64_t body = uint64_t{at} + 4;
    uint64_t end = body + length;
    uint64_t samplesAt = end;
    if (type == 1 || type == 2 || type == 9) {
        // A length too short for the parameters is followed as it stands, so the position does not
        // pass the end of the block.
        samplesAt = body + (length < ParameterBytes(type) ? length : ParameterBytes(type));
    }
    // The file's Seek takes a signed 32-bit offset, so a block ending beyond that cannot be
    // followed.
    if (end > INT32_MAX) {
        return CZylFileErr(0, ZYL_FILE_EOF);
    }
    m_nextBlockOffset = static_cast<uint32_t>(end);
    return CZylFile::Seek(static_cast<int32_t>(samplesAt), ZYL_SEEK_SET);
}

CZylFileErr CZylVocFile::ReadSampleData(void* dst, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dst);
    // Each pass either ends the read or steps over a block header, at least 4 bytes of the file.
    while (count > 0) {
        uint32_t pos = 0;
        GetFilePos(pos);
        // A read that ends exactly at the next header stays a plain read; the header is dealt with
        // by the following call, whose first part is then 0 bytes long.
        if (m_nextBlockOffset == kNoBlock || m_nextBlockOffset < pos ||
            uint64_t{pos} + count <= m_nextBlockOffset) {
            return CZylFile::Read(out, count);
        }
        // With the position at 1000, the next header at 1040 and 100 bytes wanted, this reads 40,
        // steps over a 4-byte continuation header and reads the other 60 from 1044.
        uint32_t before = m_nextBlockOffset - pos;
        CZylFileErr err = CZylFile::Read(out, before);
        if (!err) {
            err = StepOverBlockHeader();
        }
        if (err) {
            return err;
        }
        out += before;
        count -= before;
    }
    return CZylFileErr();
}
