/*
 * Checks the AIFF class in both directions: sound written through it must have an exact byte
 * layout, and hand-built files must be read or refused with a known error code. Form, Comm, CommC
 * and Ssnd build such files from the inside out: the chunks are joined first, then Form wraps them
 * and states their total length. The layout tests look at raw big-endian fields at fixed offsets,
 * so they do not depend on the class's own reader. The round trip then joins both halves, and a
 * case table runs the reader over whole, cut short and unsupported files.
 */
#include "engine/files/ZylAiffFile.h"

#include <gtest/gtest.h>

#include "tests/engine/files/FileTestUtil.h"

namespace {

// The size field leaves out the eight bytes of "FORM" and of itself but takes in the four of the
// type, hence the + 4. A lone chunk from Comm is 26 bytes with its header, so the field holds 30.
Bytes Form(const Bytes& chunks, const std::string& type = "AIFF") {
    return ByteWriter()
        .Str("FORM")
        .BE(static_cast<uint32_t>(chunks.size() + 4), 4)
        .Str(type)
        .Raw(chunks)
        .bytes;
}

// The 18 adds up as 2 + 4 + 2 + 10. The frame count stays 0 although the reader cases expect all
// their samples, so the length has to come from SSND. The rate is a ten-byte extended number:
// rateHigh gives its sign, exponent and top 16 mantissa bits, and the six bytes after it are zero.
Bytes Comm(uint32_t channels, uint32_t bits, uint32_t rateHigh) {
    return ByteWriter()
        .Str("COMM")
        .BE(18, 4)
        .BE(channels, 2)
        .BE(0, 4)
        .BE(bits, 2)
        .BE(rateHigh, 4)
        .Fill(6)
        .bytes;
}

// The COMM chunk of an AIFF-C file: the AIFF fields, the compression type and an empty name.
Bytes CommC(uint32_t channels, uint32_t bits, uint32_t rateHigh, const std::string& compression) {
    Bytes comm = Comm(channels, bits, rateHigh);
    // Bytes 4 to 7 are the big-endian chunk size, so changing the last one is enough while the
    // size stays below 256; here it becomes 24.
    comm[7] = 18 + 4 + 2;
    return ByteWriter().Raw(comm).Str(compression).U8(0).U8(0).bytes;
}

// The filler bytes lie between the two fields and the samples and count in the size: six sample
// bytes with offset 4 give 18. No pad byte is added, so samples need an even length when another
// chunk follows.
Bytes Ssnd(const Bytes& samples, uint32_t offset = 0) {
    return ByteWriter()
        .Str("SSND")
        .BE(static_cast<uint32_t>(samples.size() + 8 + offset), 4)
        .BE(offset, 4)
        .BE(0, 4)
        .Fill(offset)
        .Raw(samples)
        .bytes;
}

TEST(ZylAiffFile, OneSecondHeaderLayout) {
    TempDir dir;
    std::string path = dir.Path("a.aiff");
    CZylAiffFile f(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(f, 1, 44100, 16, Pattern(176400)));
    Bytes b = ReadAll(path);
    // 54 header bytes and 44100 frames of 4 bytes. The FORM size below is 8 less than the file,
    // and the SSND size is the samples plus its own two 4-byte fields.
    ASSERT_EQ(b.size(), 176454u);
    EXPECT_EQ(Tag(b, 0), "FORM");
    EXPECT_EQ(BE32(b, 4), 176446u);
    EXPECT_EQ(Tag(b, 8), "AIFF");
    EXPECT_EQ(Tag(b, 12), "COMM");
    EXPECT_EQ(BE32(b, 16), 18u);
    EXPECT_EQ(BE16(b, 20), 2u);
    EXPECT_EQ(BE32(b, 22), 44100u);
    EXPECT_EQ(BE16(b, 26), 16u);
    // 44100 lies between 2^15 and 2^16, so the exponent is 16383 + 15 = 0x400E, and the mantissa,
    // whose top bit must be set, starts with 44100 itself, 0xAC44.
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 38),
              (Bytes{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Tag(b, 38), "SSND");
    EXPECT_EQ(BE32(b, 42), 176408u);
    EXPECT_EQ(BE32(b, 46), 0u);
    EXPECT_EQ(BE32(b, 50), 0u);
    EXPECT_EQ(Bytes(b.begin() + 54, b.end()), Pattern(176400));
}

TEST(ZylAiffFile, FrameCountIgnoresAPartialFrame) {
    TempDir dir;
    std::string path = dir.Path("b.aiff");
    CZylAiffFile f(path.c_str(), 0);
    // 327683 is 81920 frames of 4 bytes and 3 bytes over. Those three stay in the sound chunk and
    // its size, but not in the frame count.
    ASSERT_FALSE(WriteSound(f, 1, 11025, 16, Pattern(327683)));
    Bytes b = ReadAll(path);
    // The odd SSND chunk is followed by a zero pad byte, counted in the FORM size only.
    ASSERT_EQ(b.size(), 54u + 327683 + 1);
    EXPECT_EQ(b.back(), 0);
    // 0x00050032 is 327730, the 327738 bytes of the file less the first 8.
    EXPECT_EQ(BE32(b, 4), 0x00050032u);
    EXPECT_EQ(BE32(b, 42), 327683u + 8);
    EXPECT_EQ(BE32(b, 22), 81920u);
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 32), (Bytes{0x40, 0x0C, 0xAC, 0x44}));
}

TEST(ZylAiffFile, ExtendedRates) {
    struct Case {
        uint32_t rate;
        Bytes bytes;
    };
    // The mantissa is shifted up until its top bit is set, so rates a power of two apart share it:
    // 11025 and 22050 both give 0xAC44 and differ only in the exponent. Rate 1 has the exponent
    // 0x3FFF and nothing but the top bit.
    for (const Case& c : {Case{11025, {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                          Case{22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                          Case{48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
                          Case{1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}}}) {
        Bytes got(10);
        ZylPutExtendedRate(got.data(), c.rate);
        EXPECT_EQ(got, c.bytes) << c.rate;
    }
}

TEST(ZylAiffFile, RoundTripsAtTheRateItsHeaderStates) {
    TempDir dir;
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t code;
    };
    // Each case writes one second of sound over the file of the case before. The last one has 8000
    // bytes and follows one of 192000, so the old length must not show through.
    for (const Case& c : {Case{0, 11025, 8, 0}, Case{1, 22050, 16, 0}, Case{1, 44100, 8, 0},
                          Case{1, 48000, 16, 0}, Case{0, 8000, 8, 0}}) {
        std::string path = dir.Path("c.aiff");
        Bytes samples = Pattern(c.rate * (c.stereo ? 2 : 1) * c.bits / 8, c.rate);
        CZylAiffFile w(path.c_str(), 0);
        ASSERT_FALSE(WriteSound(w, c.stereo, c.rate, c.bits, samples));
        CZylAiffFile r(path.c_str(), 1);
        ASSERT_EQ(r.Open().GetGeneralError(), c.code) << c.rate;
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(r.IsStereo(), c.stereo);
        EXPECT_EQ(r.GetSampleBits(), c.bits);
        EXPECT_EQ(r.GetSampleRate(), c.rate);
        ASSERT_EQ(r.GetDataBytes(), samples.size());
        EXPECT_EQ(ReadSamples(r, r.GetDataBytes()), samples);
    }
}

TEST(ZylAiffFile, ReaderAcceptsAndRejects) {
    Bytes s = Pattern(6, 5);
    const uint32_t k44 = 0x400EAC44;
    // Stands ahead of COMM in the AIFF-C cases that use it, so the reader has to step over it by
    // its length.
    const Bytes fver = ByteWriter().Str("FVER").BE(4, 4).BE(0xA2805140, 4).bytes;
    struct Case {
        const char* what;
        Bytes file;
        // With a code other than 0 the fields after it are not compared.
        uint32_t code;
        uint8_t ssnd;
        uint32_t dataBytes, rate;
        Bytes samples;
    };
    // The walk over the chunks ends at SSND, so a COMM behind it is not read and the rate stays 0.
    // A stated sound length is cut to the bytes present, and one too small for the chunk's two
    // fields gives no samples instead of wrapping round. Running off the end before any SSND is
    // ZYL_FILE_EOF, yet an empty file opens without error. In 0x400DAC45 the mantissa is 44101,
    // halved by the exponent to 22050.5, which rounds up to 22051.
    const Case cases[] = {
        {"empty", {}, 0, 0, 0, 0, {}},
        {"plain", Form(ByteWriter().Raw(Comm(2, 16, k44)).Raw(Ssnd(s)).bytes), 0, 1, 6, 44100, s},
        {"odd chunk with its pad byte",
         Form(ByteWriter()
                  .Raw(Comm(1, 8, k44))
                  .Str("NAME")
                  .BE(3, 4)
                  .Str("abc")
                  .U8(0)
                  .Raw(Ssnd(s))
                  .bytes),
         0, 1, 6, 44100, s},
        {"samples after the offset field's bytes",
         Form(ByteWriter().Raw(Comm(1, 16, k44)).Raw(Ssnd(s, 4)).bytes), 0, 1, 6, 44100, s},
        {"sound before the format", Form(ByteWriter().Raw(Ssnd(s)).Raw(Comm(2, 16, k44)).bytes), 0,
         1, 6, 0, s},
        {"sound chunk too short for its fields",
         Form(ByteWriter().Raw(Comm(2, 16, k44)).Str("SSND").BE(4, 4).Fill(8).bytes),
         0,
         1,
         0,
         44100,
         {}},
        {"sound length beyond the file",
         Form(
             ByteWriter().Raw(Comm(2, 16, k44)).Str("SSND").BE(0xFFFFFFF0, 4).Fill(8).Raw(s).bytes),
         0, 1, 6, 44100, s},
        // AIFF-C with plain PCM samples, big-endian ("NONE") or little-endian ("sowt").
        {"AIFF-C, NONE",
         Form(ByteWriter().Raw(fver).Raw(CommC(2, 16, k44, "NONE")).Raw(Ssnd(s)).bytes, "AIFC"), 0,
         1, 6, 44100, s},
        {"AIFF-C, sowt",
         Form(ByteWriter().Raw(fver).Raw(CommC(1, 16, k44, "sowt")).Raw(Ssnd(s)).bytes, "AIFC"), 0,
         1, 6, 44100, s},
        {"AIFF-C, ulaw",
         Form(ByteWriter().Raw(fver).Raw(CommC(2, 16, k44, "ulaw")).Raw(Ssnd(s)).bytes, "AIFC"),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         0,
         {}},
        {"AIFF-C without its compression type",
         Form(Comm(2, 16, k44), "AIFC"),
         ZYL_FILE_UNRECOGNIZED,
         0,
         0,
         0,
         {}},
        {"WAVE file",
         ByteWriter().Str("RIFF").LE(4, 4).Str("WAVE").bytes,
         ZYL_FILE_UNRECOGNIZED,
         0,
         0,
         0,
         {}},
        // Any rate the header states reads back, rounded to whole samples a second.
        {"rate 48 000", Form(ByteWriter().Raw(Comm(2, 16, 0x400EBB80)).Raw(Ssnd(s)).bytes), 0, 1, 6,
         48000, s},
        {"rate 8 000", Form(ByteWriter().Raw(Comm(2, 16, 0x400BFA00)).Raw(Ssnd(s)).bytes), 0, 1, 6,
         8000, s},
        {"rate 22 050.5", Form(ByteWriter().Raw(Comm(2, 16, 0x400DAC45)).Raw(Ssnd(s)).bytes), 0, 1,
         6, 22051, s},
        {"rate below one",
         Form(ByteWriter().Raw(Comm(2, 16, 0x3FFE8000)).Raw(Ssnd(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         0,
         {}},
        {"negative rate",
         Form(ByteWriter().Raw(Comm(2, 16, 0xC00EAC44)).Raw(Ssnd(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         0,
         {}},
        {"six channels",
         Form(ByteWriter().Raw(Comm(6, 16, k44)).Raw(Ssnd(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         0,
         {}},
        {"12-bit",
         Form(ByteWriter().Raw(Comm(1, 12, k44)).Raw(Ssnd(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         0,
         {}},
        {"no sound chunk", Form(Comm(2, 16, k44)), ZYL_FILE_EOF, 0, 0, 0, {}},
        {"chunk longer than the file",
         Form(ByteWriter().Raw(Comm(2, 16, k44)).Str("MARK").BE(0x7FFFFFF0, 4).Raw(s).bytes),
         ZYL_FILE_EOF,
         0,
         0,
         0,
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Path("in.aiff");
        WriteAll(path, c.file);
        CZylAiffFile f(path.c_str(), 1);
        EXPECT_EQ(f.Open().GetGeneralError(), c.code) << c.what;
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(f.SsndFound(), c.ssnd) << c.what;
        EXPECT_EQ(f.GetDataBytes(), c.dataBytes) << c.what;
        EXPECT_EQ(f.GetSampleRate(), c.rate) << c.what;
        if (!c.samples.empty()) {
            EXPECT_EQ(ReadSamples(f, c.dataBytes), c.samples) << c.what;
        }
        // Playback turns the samples as their byte order says.
        EXPECT_EQ(f.GetFormatFlags(), c.what == std::string("AIFF-C, sowt") ? 0 : FormatBigEndian16)
            << c.what;
    }
}

}  // namespace
