/*
 * Checks the WAVE reader and writer on disk and in a memory block. Written files are compared
 * field by field with the RIFF layout and then read back by a second object; hand-built chunk
 * sequences show what the reader takes, passes over or refuses. The writing order is Open,
 * SetDataFormat, ClearData, the sample writes, WriteSoundHeader and Close, and the header is
 * brought up to date only after the samples. The last test relies on that order when a write fails
 * half way. It also changes settings of the whole process and has to put them back.
 */
#include "engine/files/ZylWavFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <algorithm>

#include <cerrno>

#include "engine/disc/CDTime.h"
#include "engine/files/MemBlock.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

// A WAVE file: RIFF header, the given chunks, nothing else.
Bytes Riff(const Bytes& chunks, const std::string& form = "WAVE") {
    // The RIFF length leaves out its own 8-byte header but counts the 4-byte form tag, hence the 4
    // added to the chunks. A lone 24-byte format chunk gives 28.
    return ByteWriter()
        .Str("RIFF")
        .LE(static_cast<uint32_t>(chunks.size() + 4), 4)
        .Str(form)
        .Raw(chunks)
        .bytes;
}

// Block size and byte rate are worked out from the other arguments: 2 channels of 16 bits make 4
// bytes a frame, and 44100 * 4 = 176400 a second. Extra bytes lengthen the chunk and its stated
// length together, so the chunk stays well formed.
Bytes Fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits, uint32_t extra = 0) {
    uint32_t frame = channels * bits / 8;
    ByteWriter w;
    w.Str("fmt ").LE(16 + extra, 4).LE(tag, 2).LE(channels, 2).LE(rate, 4).LE(rate * frame, 4);
    w.LE(frame, 2).LE(bits, 2).Fill(extra);
    return w.bytes;
}

// A WAVE_FORMAT_EXTENSIBLE format chunk whose sub-format GUID starts with code (1: PCM, 3: float)
// and goes on with the given tail (the standard one unless told).
Bytes ExtensibleFmt(uint32_t code, uint32_t channels, uint32_t rate, uint32_t bits,
                    const Bytes& tail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                                         0x00, 0x38, 0x9B, 0x71}) {
    // The 24 extra bytes are reserved here and then overwritten from the end of the chunk.
    Bytes fmt = Fmt(0xFFFE, channels, rate, bits, 24);
    ByteWriter extension;
    // The fields add up to 24 bytes: the extension size 22, the valid bits, a 4-byte speaker mask,
    // the 2-byte code and a 14-byte tail. A tail of another length would not match the space
    // reserved. Mask 3 is front left and right, mask 4 front centre.
    extension.LE(22, 2).LE(bits, 2).LE(channels == 2 ? 3 : 4, 4).LE(code, 2).Raw(tail);
    std::copy(extension.bytes.begin(), extension.bytes.end(), fmt.end() - 24);
    return fmt;
}

// The length is given apart from the body, so that a chunk can claim more than it holds or leave
// its pad byte out of the count.
Bytes Chunk(const std::string& id, const Bytes& body, uint32_t length) {
    return ByteWriter().Str(id).LE(length, 4).Raw(body).bytes;
}
Bytes Chunk(const std::string& id, const Bytes& body) {
    return Chunk(id, body, static_cast<uint32_t>(body.size()));
}

TEST(ZylWavFile, OneSecondHeaderLayout) {
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t bytes, perSecond, frame;
    };
    TempDir dir;
    for (const Case& c :
         {Case{1, 44100, 16, 176400, 176400, 4}, Case{0, 11025, 8, 11025, 11025, 1},
          Case{1, 22050, 8, 44100, 44100, 2}, Case{0, 22050, 16, 44101, 44100, 2}}) {
        // The cases share one path, so the 11025-byte sound goes over a file of 176444 bytes. The
        // size check below would show any leftovers.
        std::string path = dir.Path("one.wav");
        CZylWavFile f(path.c_str(), 0);
        ASSERT_FALSE(WriteSound(f, c.stereo, c.rate, c.bits, Pattern(c.bytes)));
        Bytes b = ReadAll(path);
        // Odd data is followed by a zero pad byte, counted in the RIFF size only.
        const uint32_t pad = c.bytes & 1;
        // 44 bytes of header: 12 for RIFF, its length and the form, 24 for the format chunk and 8
        // for the data chunk's header.
        ASSERT_EQ(b.size(), 44u + c.bytes + pad) << c.rate;
        if (pad) {
            EXPECT_EQ(b.back(), 0);
        }
        EXPECT_EQ(Tag(b, 0), "RIFF");
        // The 36 is the 44-byte header without the first 8 bytes. For 11025 data bytes the field
        // holds 11025 + 1 + 36 = 11062.
        EXPECT_EQ(LE32(b, 4), c.bytes + pad + 36);
        EXPECT_EQ(Tag(b, 8), "WAVE");
        EXPECT_EQ(Tag(b, 12), "fmt ");
        EXPECT_EQ(LE32(b, 16), 16u);
        EXPECT_EQ(LE16(b, 20), 1u);
        EXPECT_EQ(LE16(b, 22), c.stereo ? 2u : 1u);
        EXPECT_EQ(LE32(b, 24), c.rate);
        EXPECT_EQ(LE32(b, 28), c.perSecond);
        EXPECT_EQ(LE16(b, 32), c.frame);
        EXPECT_EQ(LE16(b, 34), c.bits);
        EXPECT_EQ(Tag(b, 36), "data");
        // The data length stays odd when the sound is odd, so a reader does not take the pad byte
        // for a sample.
        EXPECT_EQ(LE32(b, 40), c.bytes);
        EXPECT_EQ(Bytes(b.begin() + 44, b.begin() + 44 + c.bytes), Pattern(c.bytes));
    }
}

TEST(ZylWavFile, RoundTripOnDisk) {
    TempDir dir;
    std::string path = dir.Path("trip.wav");
    // Two seconds and two stereo samples more: 352808 bytes, so the length is not a whole number
    // of disc frames.
    Bytes samples = Pattern(176400 * 2 + 8);
    {
        CZylWavFile w(path.c_str(), 0);
        ASSERT_FALSE(WriteSound(w, 1, 44100, 16, samples, 88200));
    }
    CZylWavFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    EXPECT_EQ(r.DataFound(), 1);
    EXPECT_EQ(r.IsStereo(), 1);
    EXPECT_EQ(r.GetSampleRate(), 44100u);
    EXPECT_EQ(r.GetSampleBits(), 16);
    EXPECT_EQ(r.GetDataBytes(), samples.size());
    EXPECT_EQ(r.GetFileType(), FileTypeWave);
    // The flag is reported here for a 16-bit sound, so it does not tell how wide the samples of
    // the open file are.
    EXPECT_EQ(r.GetFormatFlags(), FormatUnsigned8);
    CCDTime total;
    ASSERT_FALSE(r.GetTotalTime(total));
    int32_t frames = 0;
    total.GetTime(frames);
    // 352808 / 2352 is a little over 150, and the unfinished frame is not counted.
    EXPECT_EQ(frames, 150);
    Bytes back(samples.size());
    ASSERT_FALSE(r.ReadSampleData(back.data(), static_cast<uint32_t>(back.size())));
    EXPECT_EQ(back, samples);
    // Origin 0 counts from the first sample byte.
    ASSERT_FALSE(r.Seek(4, ZYL_SEEK_SET));
    uint8_t four[4];
    ASSERT_FALSE(r.ReadSampleData(four, 4));
    EXPECT_EQ(Bytes(four, four + 4), Bytes(samples.begin() + 4, samples.begin() + 8));
}

TEST(ZylWavFile, ReaderAcceptsAndRejects) {
    Bytes pcm = Pattern(6, 3);
    // Code 0 does not promise a sound: an empty file or one in another encoding opens without
    // error but with dataFound 0, so callers have to ask DataFound as well.
    struct Case {
        const char* what;
        Bytes file;
        uint32_t code;
        uint8_t dataFound;
        uint32_t dataBytes;
        Bytes first;  // the sample bytes read first
    };
    // The codes fall into groups. Another encoding is no error, only no data; PCM with a width,
    // rate or channel count that cannot be handled, or another RIFF form, is unsupported. A file
    // that is not RIFF, or whose format chunk is too short, is unrecognized, and one that runs out
    // before its samples is an end of file.
    const Case cases[] = {
        {"empty", {}, 0, 0, 0, {}},
        {"shorter than a chunk header", Bytes{'R', 'I', 'F'}, 0, 0, 0, {}},
        {"plain", Riff(ByteWriter().Raw(Fmt(1, 2, 44100, 16)).Raw(Chunk("data", pcm)).bytes), 0, 1,
         6, pcm},
        {"odd LIST chunk skipped with its pad byte",
         Riff(ByteWriter()
                  .Raw(Fmt(1, 1, 22050, 8))
                  .Raw(Chunk("LIST", Bytes{1, 2, 3, 0}, 3))
                  .Raw(Chunk("data", pcm))
                  .bytes),
         0, 1, 6, pcm},
        {"format chunk with extra bytes",
         Riff(ByteWriter().Raw(Fmt(1, 1, 11025, 16, 2)).Raw(Chunk("data", pcm)).bytes), 0, 1, 6,
         pcm},
        {"data length beyond the file counts what is there",
         Riff(ByteWriter().Raw(Fmt(1, 2, 44100, 16)).Raw(Chunk("data", pcm, 0xFFFFFFFF)).bytes), 0,
         1, 6, pcm},
        {"not PCM",
         Riff(ByteWriter().Raw(Fmt(2, 2, 44100, 4)).Raw(Chunk("data", pcm)).bytes),
         0,
         0,
         0,
         {}},
        // WAVE_FORMAT_EXTENSIBLE with PCM inside is PCM; anything else inside is not.
        {"extensible 16-bit stereo",
         Riff(ByteWriter().Raw(ExtensibleFmt(1, 2, 44100, 16)).Raw(Chunk("data", pcm)).bytes), 0, 1,
         6, pcm},
        {"extensible 8-bit mono",
         Riff(ByteWriter().Raw(ExtensibleFmt(1, 1, 22050, 8)).Raw(Chunk("data", pcm)).bytes), 0, 1,
         6, pcm},
        {"extensible float",
         Riff(ByteWriter().Raw(ExtensibleFmt(3, 2, 44100, 16)).Raw(Chunk("data", pcm)).bytes),
         0,
         0,
         0,
         {}},
        {"extensible with another GUID",
         Riff(ByteWriter()
                  .Raw(ExtensibleFmt(1, 2, 44100, 16, Bytes(14, 0x55)))
                  .Raw(Chunk("data", pcm))
                  .bytes),
         0,
         0,
         0,
         {}},
        {"extensible 24-bit",
         Riff(ByteWriter().Raw(ExtensibleFmt(1, 2, 44100, 24)).Raw(Chunk("data", pcm)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         {}},
        {"extensible without its extension",
         Riff(ByteWriter().Raw(Fmt(0xFFFE, 2, 44100, 16)).Raw(Chunk("data", pcm)).bytes),
         0,
         0,
         0,
         {}},
        {"other RIFF form", Riff(Fmt(1, 2, 44100, 16), "AVI "), ZYL_FILE_UNSUPPORTED, 0, 0, {}},
        {"AIFF file",
         ByteWriter().Str("FORM").BE(4, 4).Str("AIFF").bytes,
         ZYL_FILE_UNRECOGNIZED,
         0,
         0,
         {}},
        {"text file", ByteWriter().Str("hello, world\n").bytes, ZYL_FILE_UNRECOGNIZED, 0, 0, {}},
        {"three channels",
         Riff(ByteWriter().Raw(Fmt(1, 3, 44100, 16)).Raw(Chunk("data", pcm)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         {}},
        {"rate 0",
         Riff(ByteWriter().Raw(Fmt(1, 2, 0, 16)).Raw(Chunk("data", pcm)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         {}},
        {"24-bit",
         Riff(ByteWriter().Raw(Fmt(1, 2, 44100, 24)).Raw(Chunk("data", pcm)).bytes),
         ZYL_FILE_UNSUPPORTED,
         0,
         0,
         {}},
        {"short format chunk", Riff(Chunk("fmt ", Bytes(8, 1))), ZYL_FILE_UNRECOGNIZED, 0, 0, {}},
        {"no data chunk", Riff(Fmt(1, 2, 44100, 16)), ZYL_FILE_EOF, 0, 0, {}},
        {"chunk longer than the file",
         Riff(ByteWriter().Raw(Fmt(1, 2, 44100, 16)).Raw(Chunk("LIST", pcm, 0xFFFFFFF0)).bytes),
         ZYL_FILE_EOF,
         0,
         0,
         {}},
        {"file ends inside the format chunk",
         Riff(Chunk("fmt ", Bytes(4, 1), 16)),
         ZYL_FILE_EOF,
         0,
         0,
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string path = dir.Path("in.wav");
        WriteAll(path, c.file);
        CZylWavFile f(path.c_str(), 1);
        CZylFileErr err = f.Open();
        EXPECT_EQ(err.GetGeneralError(), c.code) << c.what;
        // After an error only the code is compared; the data fields of those rows are not looked
        // at.
        if (c.code != 0) {
            continue;
        }
        EXPECT_EQ(f.DataFound(), c.dataFound) << c.what;
        EXPECT_EQ(f.GetDataBytes(), c.dataBytes) << c.what;
        if (!c.first.empty()) {
            Bytes got(c.first.size());
            EXPECT_FALSE(f.ReadSampleData(got.data(), static_cast<uint32_t>(got.size())));
            EXPECT_EQ(got, c.first) << c.what;
        }
    }
}

TEST(ZylWavFile, ClearDataTruncatesAnExistingFile) {
    TempDir dir;
    std::string path = dir.Path("big.wav");
    {
        CZylWavFile w(path.c_str(), 0);
        // A sound of 1048576 bytes, far longer than what may be left after the clearing.
        ASSERT_FALSE(WriteSound(w, 1, 44100, 16, Pattern(1 << 20)));
    }
    CZylWavFile f(path.c_str(), 0);
    ASSERT_FALSE(f.Open());
    ASSERT_FALSE(f.SetDataFormat(0, 11025, 8));
    // No samples and no WriteSoundHeader follow, so clearing and closing alone must leave a
    // complete header for an empty sound in the new format.
    ASSERT_FALSE(f.ClearData());
    ASSERT_FALSE(f.Close());
    Bytes b = ReadAll(path);
    ASSERT_EQ(b.size(), 44u);
    // 44 header bytes less the first 8, with no data to add.
    EXPECT_EQ(LE32(b, 4), 36u);
    EXPECT_EQ(LE32(b, 40), 0u);
}

TEST(ZylWavFile, ImageInAMemoryBlock) {
    // The block starts far too small; the memory file enlarges it and the owner finds the
    // enlarged block through its handle.
    HZYLMEM handle = ZylMemAlloc(16);
    Bytes samples = Pattern(5000);
    {
        CZylWavFile w(ZYL_MEMFILE_NAME, 0);
        // A fresh block holds no WAVE image: code 10, which the writing protocol ignores.
        EXPECT_EQ(w.Open(ZylMemLock(handle), ZylMemSize(handle)).GetGeneralError(),
                  ZYL_FILE_UNRECOGNIZED);
        ASSERT_FALSE(w.SetDataFormat(1, 22050, 16));
        ASSERT_FALSE(w.ClearData());
        ASSERT_FALSE(w.WriteSampleData(samples.data(), 3000));
        // The second write carries on where the first one ended; the comparison at the end covers
        // the seam at byte 3000.
        ASSERT_FALSE(w.WriteSampleData(samples.data() + 3000, 2000));
        ASSERT_FALSE(w.WriteSoundHeader());
        ASSERT_FALSE(w.Close());
    }
    // The block ends up at exactly the size of the image, not larger, so its size can be handed to
    // Open as the length of the file.
    ASSERT_EQ(ZylMemSize(handle), 44u + 5000);
    // The block is locked again because the address used for writing may no longer hold after the
    // enlargement.
    auto* image = static_cast<const uint8_t*>(ZylMemLock(handle));
    EXPECT_EQ(LE32(Bytes(image, image + 44), 40), 5000u);

    CZylWavFile r(ZYL_MEMFILE_NAME, 1);
    ASSERT_FALSE(r.Open(ZylMemLock(handle), ZylMemSize(handle)));
    EXPECT_EQ(r.DataFound(), 1);
    EXPECT_EQ(r.GetSampleRate(), 22050u);
    EXPECT_EQ(r.IsStereo(), 1);
    EXPECT_EQ(r.GetDataBytes(), 5000u);
    Bytes back(5000);
    ASSERT_FALSE(r.ReadSampleData(back.data(), 5000));
    EXPECT_EQ(back, samples);
    ZylMemFree(handle);
}

TEST(ZylWavFile, FailedWriteKeepsAValidHeaderForWhatWasWritten) {
    // The file may grow to 100 000 bytes only: the sample write that passes it fails with the OS
    // error, and the header rewritten afterwards describes the samples written before.
    TempDir dir;
    std::string path = dir.Path("full.wav");
    struct sigaction ignore = {}, old = {};
    // Passing the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write returns EFBIG instead, and that is the error looked for below.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    limit.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);

    CZylWavFile w(path.c_str(), 0);
    ASSERT_FALSE(w.Open());
    ASSERT_FALSE(w.SetDataFormat(1, 44100, 16));
    ASSERT_FALSE(w.ClearData());
    Bytes piece = Pattern(30000);
    CZylFileErr err;
    uint32_t written = 0;
    // Three pieces end at 44 + 90000 = 90044 bytes; the fourth would reach 120044 and fails. The
    // bound of 10 only stops the loop if the limit has no effect.
    for (int i = 0; i < 10 && !err; ++i) {
        err = w.WriteSampleData(piece.data(), static_cast<uint32_t>(piece.size()));
        if (!err) {
            written += 30000;
        }
    }
    // The header lies at the start of the file, inside the limit, so it can still be rewritten
    // after the samples no longer fit.
    CZylFileErr header = w.WriteSoundHeader();
    CZylFileErr closed = w.Close();
    // Limit and signal action belong to the whole process, so they are put back before the results
    // are checked and before another test writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(err.GetGeneralError(), ZYL_FILE_WRITE);
    EXPECT_EQ(err.GetOSError(), static_cast<uint32_t>(EFBIG));
    EXPECT_FALSE(header);
    EXPECT_FALSE(closed);
    EXPECT_EQ(written, 90000u);
    CZylWavFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    EXPECT_EQ(r.GetDataBytes(), written);
    // The stored RIFF length must be 90036, covering the three whole pieces and nothing of the
    // failed one.
    EXPECT_EQ(LE32(ReadAll(path), 4), written + 36);
}

}  // namespace
