/*
 * Checks the movie files that the class writes: the samples in an "mdat" atom at the start of the
 * file, then a "moov" atom that describes them. WriteMovie writes a sound, reads the file back and
 * finds "moov" from the length of the first atom, so the tests can address fields relative to it.
 * One test goes through the atom tree and its fields for a second of sound, another varies length
 * and format to check padding and durations. The last shows that opening for reading does not look
 * at the contents.
 */
#include "engine/files/ZylMovFile.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/engine/files/FileTestUtil.h"

namespace {

// Atoms of the "moov" atom: offset from its start, type, length.
struct Atom {
    uint32_t offset;
    const char* type;
    uint32_t length;
};
// Atoms nest: a child starts 8 bytes into a plain container, after its length and type. "trak" at
// 116 with length 503 ends at 619, where "mdia", "minf", "stbl" and "stco" end too. A change to
// one length therefore moves the atoms after it and alters the length of those around it.
constexpr Atom kAtoms[] = {
    {0, "moov", 619},  {8, "mvhd", 108},   {116, "trak", 503}, {124, "tkhd", 92},
    {216, "edts", 36}, {224, "elst", 28},  {252, "mdia", 367}, {260, "mdhd", 32},
    {292, "hdlr", 58}, {350, "minf", 269}, {358, "smhd", 16},  {374, "hdlr", 57},
    {431, "dinf", 36}, {439, "dref", 28},  {467, "stbl", 152}, {475, "stsd", 52},
    {527, "stts", 24}, {551, "stsc", 28},  {579, "stsz", 20},  {599, "stco", 20},
};

struct Movie {
    Bytes file;
    uint32_t moov;
    uint32_t At(uint32_t offset) const { return BE32(file, moov + offset); }
};

Movie WriteMovie(const std::string& path, uint8_t stereo, uint32_t rate, uint16_t bits,
                 uint32_t bytes) {
    CZylQTMovFile f(path.c_str(), 0);
    EXPECT_FALSE(WriteSound(f, stereo, rate, bits, Pattern(bytes)));
    Movie m{ReadAll(path), 0};
    // "mdat" is the first atom, so its length is also the offset of "moov".
    m.moov = BE32(m.file, 0);
    return m;
}

TEST(ZylQTMovFile, OneSecondLayout) {
    TempDir dir;
    // QuickTime counts seconds from 1904 and time() from 1970, so the offset is added. Taken
    // before writing, this is the earliest time the file may state.
    uint32_t before = static_cast<uint32_t>(std::time(nullptr) + CZylQTMovFile::kEpochOffset);
    Movie m = WriteMovie(dir.Path("a.mov"), 1, 44100, 16, 176400);
    // 8 bytes of atom header, 176400 of samples and 619 of "moov".
    ASSERT_EQ(m.file.size(), 177027u);
    EXPECT_EQ(m.moov, 176408u);
    EXPECT_EQ(Tag(m.file, 4), "mdat");
    EXPECT_EQ(Bytes(m.file.begin() + 8, m.file.begin() + 176408), Pattern(176400));
    for (const Atom& a : kAtoms) {
        EXPECT_EQ(Tag(m.file, m.moov + a.offset + 4), a.type) << a.offset;
        EXPECT_EQ(m.At(a.offset), a.length) << a.type;
    }
    uint32_t created = m.At(8 + 12);
    EXPECT_GE(created, before);
    EXPECT_LE(created, before + 5);
    EXPECT_EQ(m.At(8 + 16), created);      // modification time
    EXPECT_EQ(m.At(8 + 20), 600u);         // movie time scale
    EXPECT_EQ(m.At(8 + 24), 600u);         // movie duration
    EXPECT_EQ(m.At(8 + 28), 0x00010000u);  // preferred rate
    EXPECT_EQ(BE16(m.file, m.moov + 8 + 32), 0x00FFu);
    EXPECT_EQ(m.At(8 + 104), 1u);           // next track ID
    EXPECT_EQ(m.At(124 + 8), 0x0000000Fu);  // track flags
    EXPECT_EQ(m.At(124 + 28), 600u);        // track duration
    EXPECT_EQ(m.At(224 + 16), 600u);        // edit duration
    EXPECT_EQ(m.At(260 + 20), 44100u);      // media time scale
    EXPECT_EQ(m.At(260 + 24), 44100u);      // media duration
    EXPECT_EQ(Tag(m.file, m.moov + 292 + 12), "mhlr");
    EXPECT_EQ(Tag(m.file, m.moov + 292 + 16), "soun");
    EXPECT_EQ(std::string(m.file.begin() + m.moov + 292 + 33, m.file.begin() + m.moov + 350),
              "Apple Sound Media Handler");
    EXPECT_EQ(Tag(m.file, m.moov + 374 + 16), "alis");
    EXPECT_EQ(Tag(m.file, m.moov + 475 + 20), "twos");  // 16-bit big-endian signed
    EXPECT_EQ(BE16(m.file, m.moov + 475 + 40), 2u);     // channels
    EXPECT_EQ(BE16(m.file, m.moov + 475 + 42), 16u);    // sample size
    // The whole part sits in the upper 16 bits, so 44100, or 0xAC44, is shifted up by 16.
    EXPECT_EQ(m.At(475 + 48), 0xAC440000u);             // rate, 16.16
    EXPECT_EQ(m.At(527 + 16), 44100u);
    // All samples are in one chunk, so the samples per chunk equal the sample count.
    EXPECT_EQ(m.At(551 + 20), 44100u);
    EXPECT_EQ(m.At(579 + 16), 44100u);
    EXPECT_EQ(m.At(599 + 16), 8u);  // the one chunk's offset
}

TEST(ZylQTMovFile, PaddingAndDurations) {
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t bytes, mdat, samples, duration;
    };
    TempDir dir;
    // Samples are padded to a multiple of 4, and the padding counts as sound: 100001 bytes become
    // 100004, or 50002 stereo 8-bit samples. The duration is whole seconds times 600 plus the
    // remaining samples divided by the rate over 600, both rounded down: 2 s give 1200, the 5902
    // left over give 5902 / 36 = 163, together 1363.
    for (const Case& c : {Case{0, 11025, 8, 11025, 11036, 11028, 600},
                          Case{1, 22050, 8, 100001, 100012, 50002, 1363},
                          Case{0, 44100, 8, 44100 * 180, 44100 * 180 + 8, 44100 * 180, 108000},
                          Case{1, 44100, 16, 131068, 131076, 32767, 448}}) {
        Movie m = WriteMovie(dir.Path("p.mov"), c.stereo, c.rate, c.bits, c.bytes);
        EXPECT_EQ(m.moov, c.mdat) << c.bytes;
        EXPECT_EQ(m.file.size(), c.mdat + 619u) << c.bytes;
        EXPECT_EQ(m.At(8 + 24), c.duration) << c.bytes;
        EXPECT_EQ(m.At(260 + 24), c.samples) << c.bytes;
        // Covers zero to three bytes; the last two cases need no padding and skip the loop.
        for (uint32_t i = 8 + c.bytes; i < c.mdat; ++i) {
            EXPECT_EQ(m.file[i], 0) << "pad byte " << i;
        }
        // The sound description's data format names exactly these samples.
        EXPECT_EQ(Tag(m.file, m.moov + 475 + 20), c.bits == 16 ? "twos" : "raw ") << c.bytes;
    }
}

TEST(ZylQTMovFile, OpensAnyFileAtTheFirstSampleByte) {
    TempDir dir;
    std::string path = dir.Path("x.mov");
    WriteAll(path, ByteWriter().Str("not a movie at all").bytes);
    CZylQTMovFile f(path.c_str(), 1);
    ASSERT_FALSE(f.Open());
    uint32_t pos = 0;
    f.GetFilePos(pos);
    // The position right after an 8-byte atom header, taken as fixed, since this text has no atoms
    // to find it by.
    EXPECT_EQ(pos, 8u);
    // Both flags are set together: one applies to 8-bit samples, the other to 16-bit ones.
    EXPECT_EQ(f.GetFormatFlags(), FormatUnsigned8 | FormatBigEndian16);
}

}  // namespace
