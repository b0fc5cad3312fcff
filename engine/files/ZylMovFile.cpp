/*
 * Writes a sound-only QuickTime movie: an mdat atom holding the samples from byte 8 on, then a
 * moov atom that describes them. ClearData writes the header of an empty mdat, and
 * WriteSoundHeader later pads the samples, corrects the mdat length and appends moov. The moov
 * tree is built in a memory buffer by nested methods, each setting its atom's length once the
 * children are in, and goes to the file in one write. These methods read m_sampleCount, so
 * WriteSoundHeader computes it before calling them.
 */
#include "engine/files/ZylMovFile.h"

#include <ctime>

#include "engine/files/ByteOrder.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    ZylPutBE32(b, v);
    out.insert(out.end(), b, b + 4);
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

void PutZeros(std::vector<uint8_t>& out, size_t n) {
    out.insert(out.end(), n, 0);
}

// The identity matrix of the movie and track headers.
void PutMatrix(std::vector<uint8_t>& out) {
    // The first two diagonal values are 1.0 in 16.16 fixed point; the last is 1.0 in 2.30, as the
    // third column uses that format.
    for (uint32_t v : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) {
        Put32(out, v);
    }
}

// A leaf atom: its length, type and body.
template <typename Body>
uint32_t Leaf(std::vector<uint8_t>& out, const char* type, Body body) {
    // Kept as an index because body may make the vector reallocate. The length is filled in
    // afterwards and includes the 8 bytes of length and type.
    size_t start = out.size();
    Put32(out, 0);
    PutTag(out, type);
    body();
    auto length = static_cast<uint32_t>(out.size() - start);
    ZylPutBE32(out.data() + start, length);
    return length;
}

}  // namespace

CZylQTMovFile::CZylQTMovFile(const char* name, uint8_t mustExist) : CZylSndFile(name, mustExist) {}

ZylFileType CZylQTMovFile::GetFileType() {
    return FileTypeQTMovie;
}

uint16_t CZylQTMovFile::GetFormatFlags() {
    // These flags and the format codes in WriteQTstbl describe the same samples and must change
    // together.
    return FormatUnsigned8 | FormatBigEndian16;
}

CZylFileErr CZylQTMovFile::Open(void* block, uint32_t size) {
    CZylFileErr err = CZylFile::Open(block, size);
    if (err) {
        return err;
    }
    // The atoms of an existing movie are not parsed; the samples are taken to start at byte 8,
    // where ClearData puts them.
    m_dataOffset = 8;
    if (m_dataBytes >= 0xFFFFFF01) {
        m_dataBytes = 0;
    }
    Seek(0, ZYL_SEEK_SET);
    return CZylFileErr();
}

CZylFileErr CZylQTMovFile::Seek(int32_t offset, uint16_t origin) {
    // Positions count from the start of the sample data, so code here that needs plain byte
    // positions calls CZylFile::Seek instead.
    return SeekInSamples(offset, origin, m_dataOffset);
}

CZylFileErr CZylQTMovFile::ClearData() {
    m_dataBytes = 0;
    m_dataOffset = 8;
    CZylFileErr err = CZylFile::ClearData();
    if (err) {
        return err;
    }
    uint8_t mdat[8] = {0, 0, 0, 8, 'm', 'd', 'a', 't'};
    if ((err = CZylFile::Write(mdat, sizeof mdat))) {
        return err;
    }
    // Taken once, so that the movie, track and media headers all carry the same time.
    m_creationTime =
        static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) + kEpochOffset);
    return CZylFileErr();
}

CZylFileErr CZylQTMovFile::WriteSampleData(const void* src, uint32_t count) {
    return WriteCountedSamples(src, count);
}

// Gives the length in 1/600 second, the movie's time scale. At 48000 Hz, 72000 samples are 1 whole
// second (600) plus 24000 / 80 = 300, together 900 units or 1.5 seconds. An unset rate gives 0.
uint32_t CZylQTMovFile::GetDuration() const {
    uint32_t rate = m_sampleRate;
    if (rate == 0) {
        return 0;
    }
    uint64_t d;
    // Below 600 Hz, rate / 600 in the other branch would be 0 and could not be a divisor.
    if (rate < 600) {
        d = uint64_t{m_sampleCount} * 600 / rate;
    } else {
        d = uint64_t{m_sampleCount / rate} * 600 + (m_sampleCount % rate) / (rate / 600);
    }
    return d > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(d);
}

CZylFileErr CZylQTMovFile::WriteSoundHeader() {
    // The samples end where the "moov" atom begins, on a multiple of 4 bytes.
    CZylFileErr err =
        CZylFile::Seek(static_cast<int32_t>(m_dataOffset + m_dataBytes), ZYL_SEEK_SET);
    if (err) {
        return err;
    }
    static const uint8_t zeros[3] = {};
    // With 10 data bytes, (8 + 10) % 4 is 2, so 2 bytes are added and moov starts at 20. The outer
    // remainder turns a pad of 4 into 0.
    uint32_t pad = (4 - (8 + m_dataBytes) % 4) % 4;
    if (pad != 0) {
        if ((err = CZylFile::Write(zeros, pad))) {
            return err;
        }
        // From here on the pad counts as sample data, in the mdat length and in the sample count.
        // A second call finds an aligned length and adds nothing.
        m_dataBytes += pad;
    }
    uint32_t moovAt = m_dataOffset + m_dataBytes;
    uint8_t length[4];
    ZylPutBE32(length, m_dataBytes + 8);
    // Only the length is overwritten, not the type after it. The position must then return to the
    // end of the samples, or moov would overwrite them.
    if ((err = CZylFile::Seek(0, ZYL_SEEK_SET)) || (err = CZylFile::Write(length, 4)) ||
        (err = CZylFile::Seek(static_cast<int32_t>(moovAt), ZYL_SEEK_SET))) {
        return err;
    }
    // Bytes become sample frames: 12 bytes of 16-bit stereo are 12 / 2 / 2 = 3.
    m_sampleCount = m_dataBytes;
    if (m_stereo) {
        m_sampleCount /= 2;
    }
    if (m_sampleBits == 16) {
        m_sampleCount /= 2;
    }
    Atoms moov;
    moov.reserve(kMoovBytes);
    WriteQTmoov(moov);
    return CZylFile::Write(moov.data(), static_cast<uint32_t>(moov.size()));
}

// Opens an atom whose children are appended next. The returned offset goes to WriteAtomSize after
// the last child, so nested atoms are closed from the inside out.
size_t CZylQTMovFile::WriteContainerAtom(Atoms& out, const char* type) {
    size_t start = out.size();
    Put32(out, 8);
    PutTag(out, type);
    return start;
}

uint32_t CZylQTMovFile::WriteAtomSize(Atoms& out, size_t start) {
    auto length = static_cast<uint32_t>(out.size() - start);
    ZylPutBE32(out.data() + start, length);
    return length;
}

uint32_t CZylQTMovFile::WriteQTmoov(Atoms& out) {
    size_t start = WriteContainerAtom(out, "moov");
    uint32_t duration = GetDuration();
    Leaf(out, "mvhd", [&] {
        Put32(out, 0);
        Put32(out, m_creationTime);
        Put32(out, m_creationTime);
        // The time scale in units per second; GetDuration computes in the same 600ths, so both
        // must change together.
        Put32(out, 600);
        Put32(out, duration);
        Put32(out, 0x00010000);
        Put16(out, 0x00FF);
        PutZeros(out, 10);
        PutMatrix(out);
        PutZeros(out, 6 * 4);  // preview, poster, selection and current times
        Put32(out, 1);         // next track ID
    });
    WriteQTtrak(out);
    return WriteAtomSize(out, start);
}

uint32_t CZylQTMovFile::WriteQTtrak(Atoms& out) {
    size_t start = WriteContainerAtom(out, "trak");
    uint32_t duration = GetDuration();
    Leaf(out, "tkhd", [&] {
        Put32(out, 0x0000000F);  // enabled, in movie, in preview, in poster
        Put32(out, m_creationTime);
        Put32(out, m_creationTime);
        Put32(out, 0);  // track ID
        PutZeros(out, 4);
        Put32(out, duration);
        PutZeros(out, 8);
        Put16(out, 0);  // layer
        Put16(out, 0);  // alternate group
        Put16(out, 0x0100);
        PutZeros(out, 2);
        PutMatrix(out);
        Put32(out, 0);  // width
        Put32(out, 0);  // height
    });
    size_t edts = WriteContainerAtom(out, "edts");
    // A single edit plays the media from time 0 for the whole duration at normal speed, 1.0 in
    // 16.16 fixed point.
    Leaf(out, "elst", [&] {
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, duration);
        Put32(out, 0);
        Put32(out, 0x00010000);
    });
    WriteAtomSize(out, edts);
    WriteQTmdia(out);
    return WriteAtomSize(out, start);
}

uint32_t CZylQTMovFile::WriteQTmdia(Atoms& out) {
    size_t start = WriteContainerAtom(out, "mdia");
    Leaf(out, "mdhd", [&] {
        Put32(out, 0);
        Put32(out, m_creationTime);
        Put32(out, m_creationTime);
        // The media's own time scale is the sample rate, so its duration is simply the sample
        // count, with no rounding to 600ths. The single-unit sample duration in stts relies on
        // this.
        Put32(out, m_sampleRate);
        Put32(out, m_sampleCount);
        Put16(out, 0);  // language
        Put16(out, 0);  // quality
    });
    WriteQThdlr(out, "mhlr", "soun", "Apple Sound Media Handler");
    WriteQTminf(out);
    return WriteAtomSize(out, start);
}

uint32_t CZylQTMovFile::WriteQThdlr(Atoms& out, const char* componentType, const char* subtype,
                                    const char* name) {
    return Leaf(out, "hdlr", [&] {
        Put32(out, 0);
        PutTag(out, componentType);
        PutTag(out, subtype);
        PutTag(out, "appl");
        Put32(out, 0);
        Put32(out, 0);
        // The name is stored as a length byte followed by its characters without a terminator, so
        // it must not exceed 255 bytes.
        size_t n = std::strlen(name);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), name, name + n);
    });
}

uint32_t CZylQTMovFile::WriteQTminf(Atoms& out) {
    size_t start = WriteContainerAtom(out, "minf");
    Leaf(out, "smhd", [&] {
        Put32(out, 0);
        Put16(out, 0);  // balance
        PutZeros(out, 2);
    });
    WriteQThdlr(out, "dhlr", "alis", "Apple Alias Data Handler");
    size_t dinf = WriteContainerAtom(out, "dinf");
    Leaf(out, "dref", [&] {
        Put32(out, 0);
        Put32(out, 1);
        // The entry's own length: 4 bytes each for length, type and flags, with no alias record
        // after them.
        Put32(out, 12);
        PutTag(out, "alis");
        Put32(out, 0x00000001);  // the data is in this file
    });
    WriteAtomSize(out, dinf);
    WriteQTstbl(out);
    return WriteAtomSize(out, start);
}

uint32_t CZylQTMovFile::WriteQTstbl(Atoms& out) {
    size_t start = WriteContainerAtom(out, "stbl");
    Leaf(out, "stsd", [&] {
        Put32(out, 0);
        Put32(out, 1);
        // The length of the one description that follows, counting these 4 bytes; it must change
        // whenever a field below is added or removed.
        Put32(out, 36);
        // The data format: QuickTime's codes for exactly these samples, 16-bit big-endian
        // signed ("twos") and 8-bit offset binary ("raw "), so that no player has to guess.
        const char* format = m_sampleBits == 16 ? "twos" : "raw ";
        out.insert(out.end(), format, format + 4);
        PutZeros(out, 6);
        Put16(out, 0);  // data reference index
        Put16(out, 0);  // version
        Put16(out, 0);  // revision
        Put32(out, 0);  // vendor
        Put16(out, m_stereo ? 2 : 1);
        Put16(out, m_sampleBits);
        Put16(out, 0);  // compression ID
        Put16(out, 0);  // packet size
        // The rate is in 16.16 fixed point: 44100 becomes 0xAC440000.
        Put32(out, m_sampleRate << 16);
    });
    Leaf(out, "stts", [&] {
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, m_sampleCount);
        Put32(out, 1);
    });
    // All samples form one chunk, so a single entry covers them and stco needs only one offset.
    Leaf(out, "stsc", [&] {
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, 1);
        Put32(out, m_sampleCount);
        Put32(out, 1);
    });
    Leaf(out, "stsz", [&] {
        Put32(out, 0);
        Put32(out, 1);
        Put32(out, m_sampleCount);
    });
    Leaf(out, "stco", [&] {
        Put32(out, 0);
        Put32(out, 1);
        // The chunk's offset from the start of the file, equal to m_dataOffset; both must change
        // if anything is placed before the samples.
        Put32(out, 8);
    });
    return WriteAtomSize(out, start);
}
