/*
 * Checks the Creative Voice reader and writer against files examined byte by byte. Writing tests
 * run a sound through a writer object, load the finished file to compare fixed offsets, then open
 * the same path with a second object in read mode. Reading tests go the other way: the small
 * builders assemble a file from blocks, sound or damaged, and the reader must report the right
 * error, kind and sample count. 8-bit sounds use a type 8 block followed by a type 1 block, 16-bit
 * sounds a single type 9 block, and type 2 blocks carry on a sound too long for one block.
 */
#include "engine/files/ZylVocFile.h"

#include <gtest/gtest.h>

#include "tests/engine/files/FileTestUtil.h"

namespace {

// A Creative Voice file header of the given version, then the blocks.
Bytes Voc(const Bytes& blocks, uint32_t version = 0x010A) {
    // The last header field is a check on the version: its complement plus 0x1234, cut to 16 bits.
    // For 0x010A that is 0xFEF5 + 0x1234 = 0x11129, stored as 0x1129.
    return ByteWriter()
        .Str("Creative Voice File")
        .U8(0x1A)
        .LE(26, 2)
        .LE(version, 2)
        .LE((~version + 0x1234) & 0xFFFF, 2)
        .Raw(blocks)
        .bytes;
}

// The length is passed apart from the body so that a case can claim more or fewer bytes than
// really follow. It takes three bytes, which limits a block to 0xFFFFFF bytes after its 4-byte
// header.
Bytes Block(uint8_t type, const Bytes& body, uint32_t length) {
    return ByteWriter().U8(type).LE(length, 3).Raw(body).bytes;
}
Bytes Block(uint8_t type, const Bytes& body) {
    return Block(type, body, static_cast<uint32_t>(body.size()));
}
// The format block that goes before a type 1 block: a 16-bit time constant, the packing, and a
// mode of 0 for mono or 1 for stereo.
Bytes Ext(uint32_t t16, uint8_t packing, uint8_t mode) {
    return Block(8, ByteWriter().LE(t16, 2).U8(packing).U8(mode).bytes);
}
// Two parameter bytes, the 8-bit time constant 0xA5 and packing 0 for plain samples, come before
// the data, so the block length is the sample count plus 2.
Bytes Sound1(const Bytes& samples) {
    return Block(1, ByteWriter().U8(0xA5).U8(0).Raw(samples).bytes);
}
// The parameters take 12 bytes (4 + 1 + 1 + 2 + 4) before the first sample. Unlike the 8-bit
// blocks, this one stores the rate itself, so no time constant is involved.
Bytes Sound9(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t code, const Bytes& samples) {
    return Block(
        9, ByteWriter().LE(rate, 4).U8(bits).U8(channels).LE(code, 2).Fill(4).Raw(samples).bytes);
}

TEST(ZylVocFile, OneSecondEightBitLayout) {
    TempDir dir;
    std::string path = dir.Path("a.voc");
    CZylVocFile f(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(f, 0, 11025, 8, Pattern(11025)));
    Bytes b = ReadAll(path);
    // 40 bytes come before the samples: the 26-byte file header, the type 8 block of 4 + 4, and
    // the type 1 block's 4-byte header with its 2 parameters. The last byte is the terminator.
    ASSERT_EQ(b.size(), 40u + 11025 + 1);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 19), "Creative Voice File");
    EXPECT_EQ(b[19], 0x1A);
    EXPECT_EQ(LE16(b, 20), 26u);
    EXPECT_EQ(LE16(b, 22), 0x010Au);
    EXPECT_EQ(LE16(b, 24), 0x1129u);
    EXPECT_EQ(b[26], 8);
    EXPECT_EQ(LE24(b, 27), 4u);
    // The time constant is 65536 - 256000000 / (rate * channels) with the division cut to a whole
    // number: 256000000 / 11025 gives 23219, and 65536 - 23219 = 42317 = 0xA54D.
    EXPECT_EQ(LE16(b, 30), 0xA54Du);
    EXPECT_EQ(b[32], 0);
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 1);
    // The block length covers the 2 parameter bytes as well: 11025 + 2.
    EXPECT_EQ(LE24(b, 35), 11027u);
    // The 8-bit time constant is the high byte of the 16-bit one, here 0xA5 from 0xA54D.
    EXPECT_EQ(b[38], 0xA5);
    EXPECT_EQ(b[39], 0);
    EXPECT_EQ(Bytes(b.begin() + 40, b.end() - 1), Pattern(11025));
    EXPECT_EQ(b.back(), 0);
}

TEST(ZylVocFile, OneSecondSixteenBitLayout) {
    TempDir dir;
    std::string path = dir.Path("b.voc");
    CZylVocFile f(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(f, 1, 44100, 16, Pattern(176400)));
    Bytes b = ReadAll(path);
    // 42 is the 26-byte file header, a 4-byte block header and 12 parameter bytes; no type 8 block
    // is written for 16-bit sound.
    ASSERT_EQ(b.size(), 42u + 176400 + 1);
    EXPECT_EQ(LE16(b, 22), 0x0114u);
    EXPECT_EQ(LE16(b, 24), 0x111Fu);
    EXPECT_EQ(b[26], 9);
    // 176400 sample bytes plus the 12 parameter bytes.
    EXPECT_EQ(LE24(b, 27), 176412u);
    EXPECT_EQ(LE32(b, 30), 44100u);
    EXPECT_EQ(b[34], 16);
    EXPECT_EQ(b[35], 2);
    EXPECT_EQ(LE16(b, 36), 4u);
    EXPECT_EQ(LE32(b, 38), 0u);
    EXPECT_EQ(b.back(), 0);
}

TEST(ZylVocFile, EveryWrittenFormatReadsBack) {
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t t16;  // 8-bit only
    };
    TempDir dir;
    // Stereo doubles the rate that goes into the time constant, so 22050 Hz stereo and 44100 Hz
    // mono share 0xE954. Only the mode byte tells them apart on reading.
    for (const Case& c :
         {Case{0, 11025, 8, 0xA54D}, Case{0, 22050, 8, 0xD2A7}, Case{1, 11025, 8, 0xD2A7},
          Case{0, 44100, 8, 0xE954}, Case{1, 22050, 8, 0xE954}, Case{1, 44100, 8, 0xF4AA},
          Case{0, 11025, 16, 0}, Case{1, 22050, 16, 0}}) {
        std::string path = dir.Path("c.voc");
        // A tenth of a second and 3 odd bytes, such as 11025 / 10 + 3 = 1105 for the first case.
        // For 16-bit stereo this is 8823, not a whole number of samples, and the count must still
        // come back unchanged.
        uint32_t bytes = c.rate * (c.stereo ? 2 : 1) * (c.bits / 8) / 10 + 3;
        Bytes samples = Pattern(bytes, c.rate);
        CZylVocFile w(path.c_str(), 0);
        ASSERT_FALSE(WriteSound(w, c.stereo, c.rate, c.bits, samples, 1000));
        Bytes b = ReadAll(path);
        // Offsets 30, 33 and 38 hold these fields only in the 8-bit layout; in a type 9 block the
        // same places mean something else.
        if (c.bits == 8) {
            EXPECT_EQ(LE16(b, 30), c.t16) << c.rate << "/" << int{c.stereo};
            EXPECT_EQ(b[33], c.stereo);
            EXPECT_EQ(b[38], c.t16 >> 8);
        }
        CZylVocFile r(path.c_str(), 1);
        ASSERT_FALSE(r.Open());
        EXPECT_EQ(r.VocKind(), c.bits == 16 ? 2u : 1u);
        // The exact rate must return although the time constant has lost precision: 0xE954 turned
        // back by plain arithmetic is 256000000 / 5804, about 44108 Hz, not 44100.
        EXPECT_EQ(r.GetSampleRate(), c.rate);
        EXPECT_EQ(r.IsStereo(), c.stereo);
        EXPECT_EQ(r.GetSampleBits(), c.bits);
        ASSERT_EQ(r.GetDataBytes(), bytes);
        EXPECT_EQ(ReadSamples(r, bytes), samples);
    }
}

TEST(ZylVocFile, LongSoundGoesOnInContinuationBlocks) {
    // 227 writes of half a second of CD audio: 190 fit the first block, the rest go into one
    // continuation block; reading skips the continuation header.
    TempDir dir;
    std::string path = dir.Path("long.voc");
    constexpr uint32_t kPiece = 88200;
    {
        CZylVocFile w(path.c_str(), 0);
        ASSERT_FALSE(w.Open());
        ASSERT_FALSE(w.SetDataFormat(1, 44100, 16));
        ASSERT_FALSE(w.ClearData());
        for (uint32_t i = 0; i < 227; ++i) {
            Bytes piece = Pattern(kPiece, i);
            ASSERT_FALSE(w.WriteSampleData(piece.data(), kPiece));
        }
        ASSERT_FALSE(w.WriteSoundHeader());
        ASSERT_FALSE(w.Close());
        EXPECT_EQ(w.GetDataBytes(), 20021400u);
    }
    Bytes b = ReadAll(path);
    // 42 bytes up to the first sample, 20021400 sample bytes, 4 for the continuation header and 1
    // for the terminator.
    ASSERT_EQ(b.size(), 20021447u);
    // 190 * 88200 + 12 = 16758012. A further piece would make 16846212, beyond the 16777215 that
    // three length bytes can hold, so that write starts a new block whole.
    EXPECT_EQ(LE24(b, 27), 16758012u);
    // The continuation block begins straight after the first block's data, at 42 + 16758000, and
    // has no parameters of its own.
    EXPECT_EQ(b[16758042], 2);
    // The 37 remaining pieces of 88200 bytes each.
    EXPECT_EQ(LE24(b, 16758043), 3263400u);
    EXPECT_EQ(b.back(), 0);

    CZylVocFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    ASSERT_EQ(r.GetDataBytes(), 20021400u);
    for (uint32_t i = 0; i < 227; ++i) {
        ASSERT_EQ(ReadSamples(r, kPiece), Pattern(kPiece, i)) << i;
    }
    // A second pass from the start reads the same samples again.
    ASSERT_FALSE(r.Seek(0, ZYL_SEEK_SET));
    for (uint32_t i = 0; i < 227; ++i) {
        ASSERT_EQ(ReadSamples(r, kPiece), Pattern(kPiece, i)) << "again " << i;
    }
}

TEST(ZylVocFile, OneWriteLongerThanABlockIsSplit) {
    TempDir dir;
    std::string path = dir.Path("huge.voc");
    // More than the 16777203 sample bytes that fit beside the 12 parameters in one block, so a
    // single write has to be cut inside its data.
    Bytes samples = Pattern(17000000);
    CZylVocFile w(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(w, 1, 44100, 16, samples, samples.size()));
    Bytes b = ReadAll(path);
    EXPECT_EQ(LE24(b, 27), 0xFFFFFFu);  // full first block, parameters included
    // File header, block header and a full block put the continuation at 16777245.
    uint32_t second = 26 + 4 + 0xFFFFFF;
    EXPECT_EQ(b[second], 2);
    // What the first block could not take: 17000000 - 16777203 = 222797 bytes.
    EXPECT_EQ(LE24(b, second + 1), 17000000u - (0xFFFFFF - 12));
    CZylVocFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    ASSERT_EQ(r.GetDataBytes(), samples.size());
    EXPECT_EQ(ReadSamples(r, static_cast<uint32_t>(samples.size())), samples);
}

TEST(ZylVocFile, ReaderAcceptsAndRejects) {
    Bytes s = Pattern(6, 9);
    struct Case {
        const char* what;
        Bytes file;
        uint32_t code, kind, dataBytes;
        Bytes samples;  // what reading dataBytes gives
    };
    // An empty file and a file cut off inside a block header still report the 8-bit kind, so the
    // kind alone does not show that a sound was found; the data size has to be looked at too.
    const uint32_t kUnchanged = CZylVocFile::kKind8Bit;
    // Kind 3 marks a file without a usable sound, and it comes with either outcome. Text or a
    // newer version opens with code 0, while a voice file of the right version whose sound cannot
    // be played returns an error code as well.
    const Case cases[] = {
        {"empty", {}, 0, kUnchanged, 0, {}},
        {"text", ByteWriter().Str("this is not a voice file, really not").bytes, 0, 3, 0, {}},
        {"newer version",
         Voc(ByteWriter().Raw(Ext(0xA54D, 0, 0)).Raw(Sound1(s)).U8(0).bytes, 0x0115),
         0,
         3,
         0,
         {}},
        // A classic sound block on its own is 8-bit mono at its time constant's rate.
        {"sound without its format block", Voc(ByteWriter().Raw(Sound1(s)).U8(0).bytes), 0, 1, 6,
         s},
        {"classic block of 4-bit ADPCM",
         Voc(ByteWriter().Raw(Block(1, ByteWriter().U8(0xA5).U8(1).Raw(s).bytes)).U8(0).bytes),
         ZYL_FILE_UNSUPPORTED,
         3,
         0,
         {}},
        {"plain 8-bit", Voc(ByteWriter().Raw(Ext(0xD2A7, 0, 1)).Raw(Sound1(s)).U8(0).bytes), 0, 1,
         6, s},
        {"no terminator", Voc(ByteWriter().Raw(Ext(0xA54D, 0, 0)).Raw(Sound1(s)).bytes), 0, 1, 6,
         s},
        {"text and continuation blocks stepped over",
         Voc(ByteWriter()
                 .Raw(Ext(0xA54D, 0, 0))
                 .Raw(Sound1(Bytes(s.begin(), s.begin() + 2)))
                 .Raw(Block(5, ByteWriter().Str("hi").U8(0).bytes))
                 .Raw(Block(2, Bytes(s.begin() + 2, s.begin() + 3)))
                 .Raw(Block(2, {}))
                 .Raw(Block(2, Bytes(s.begin() + 3, s.end())))
                 .U8(0)
                 .bytes),
         0, 1, 6, s},
        {"16-bit", Voc(Sound9(22050, 16, 1, 4, s), 0x0114), 0, 2, 6, s},
        {"length beyond the file",
         Voc(Block(9, Bytes(12, 0), 0xFFFFFF), 0x0114),
         ZYL_FILE_UNSUPPORTED,
         3,
         0,
         {}},
        {"length beyond the file counts what is there",
         Voc(ByteWriter()
                 .Raw(Ext(0xA54D, 0, 0))
                 .Raw(Block(1, ByteWriter().Fill(2).Raw(s).bytes, 0xFFFFFF))
                 .bytes),
         0, 1, 6, s},
        {"packed",
         Voc(ByteWriter().Raw(Ext(0xA54D, 1, 0)).Raw(Sound1(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         3,
         0,
         {}},
        {"unknown time constant",
         Voc(ByteWriter().Raw(Ext(0x1234, 0, 0)).Raw(Sound1(s)).bytes),
         ZYL_FILE_UNSUPPORTED,
         3,
         0,
         {}},
        {"rate 0", Voc(Sound9(0, 16, 2, 4, s), 0x0114), ZYL_FILE_UNSUPPORTED, 3, 0, {}},
        {"three channels", Voc(Sound9(44100, 16, 3, 4, s), 0x0114), ZYL_FILE_UNSUPPORTED, 3, 0, {}},
        {"a-law samples", Voc(Sound9(8000, 8, 1, 6, s), 0x0114), ZYL_FILE_UNSUPPORTED, 3, 0, {}},
        {"unknown block type", Voc(Block(10, s)), ZYL_FILE_UNRECOGNIZED, 3, 0, {}},
        {"sound block too short for its parameters",
         Voc(Block(9, Bytes(14, 0), 6), 0x0114),
         ZYL_FILE_UNRECOGNIZED,
         3,
         0,
         {}},
        {"ends inside a block header",
         Voc(ByteWriter().U8(8).U8(4).bytes),
         ZYL_FILE_EOF,
         kUnchanged,
         0,
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Path("in.voc");
        WriteAll(path, c.file);
        CZylVocFile f(path.c_str(), 1);
        EXPECT_EQ(f.Open().GetGeneralError(), c.code) << c.what;
        // Kind and data size are checked after a failed Open too, because a caller may still ask
        // for them.
        EXPECT_EQ(f.VocKind(), c.kind) << c.what;
        EXPECT_EQ(f.GetDataBytes(), c.dataBytes) << c.what;
        if (!c.samples.empty()) {
            EXPECT_EQ(ReadSamples(f, c.dataBytes), c.samples) << c.what;
        }
        // With no type 8 block ahead, the rate has to come from the one-byte constant in the sound
        // block itself.
        if (c.what == std::string("sound without its format block")) {
            EXPECT_EQ(f.GetSampleRate(), 10989u);  // 1 000 000 / (256 - 0xA5), rounded
            EXPECT_EQ(f.GetSampleBits(), 8u);
            EXPECT_EQ(f.IsStereo(), 0);
        }
    }
}

TEST(ZylVocFile, EmptySoundReopens) {
    // A copy of nothing leaves a header, an empty sound block and the terminator.
    TempDir dir;
    std::string path = dir.Path("empty.voc");
    CZylVocFile w(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(w, 0, 22050, 8, {}));
    // 26 for the file header, 8 for the type 8 block, 6 for a type 1 block holding only its
    // parameters, and 1 for the terminator.
    EXPECT_EQ(ReadAll(path).size(), 41u);
    CZylVocFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    EXPECT_EQ(r.VocKind(), 1u);
    EXPECT_EQ(r.GetDataBytes(), 0u);
    EXPECT_EQ(r.GetSampleRate(), 22050u);
}

TEST(ZylVocFile, EightBitRatesTooLowForATimeConstantAreRefused) {
    // The format is checked without opening anything, so the named file need not exist.
    CZylVocFile f("unused.voc", 1);
    // Below 3906.25 Hz, 256000000 / rate passes 65536 and the 16-bit constant would go below zero;
    // 3900 gives 65641. At 16 bits the rate is stored as it is, and 3907 Hz stereo counts as 7814,
    // which fits.
    EXPECT_EQ(f.SetDataFormat(0, 3900, 8).GetGeneralError(), ZYL_FILE_BADPARAM);
    EXPECT_FALSE(f.SetDataFormat(0, 3900, 16));
    EXPECT_FALSE(f.SetDataFormat(1, 3907, 8));
}

}  // namespace
