/*
 * Writes one second of disc audio to a headerless raw file and reads it back, checking that the
 * bytes on disk are exactly the samples and that other formats are turned down.
 */
#include "engine/files/ZylRawFile.h"

#include <gtest/gtest.h>

#include "tests/engine/files/FileTestUtil.h"

namespace {

TEST(ZylRAWFile, SamplesOnlyAndAlwaysInDiscFormat) {
    TempDir dir;
    std::string path = dir.Path("a.raw");
    // A raw file can hold nothing but disc audio, read back as 44100 Hz 16-bit stereo: any
    // other format is refused rather than written as what it is not.
    struct Format {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
    };
    for (const Format& f :
         {Format{0, 11025, 8}, Format{1, 22050, 16}, Format{0, 44100, 16}, Format{1, 44100, 8}}) {
        SCOPED_TRACE(testing::Message() << int(f.stereo) << " " << f.rate << " " << f.bits);
        CZylRAWFile refused(path.c_str(), 0);
        ASSERT_FALSE(refused.Open());
        const CZylFileErr err = refused.SetDataFormat(f.stereo, f.rate, f.bits);
        EXPECT_EQ(err.GetGeneralError(), uint32_t{ZYL_FILE_UNSUPPORTED});
        // The refusal leaves the object at its fixed 44100 Hz instead of taking over the rate
        // asked for.
        EXPECT_EQ(refused.GetSampleRate(), 44100u);
        refused.Close();
    }
    CZylRAWFile w(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(w, 1, 44100, 16, Pattern(176400)));
    EXPECT_EQ(ReadAll(path), Pattern(176400));

    CZylRAWFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    EXPECT_EQ(r.GetDataBytes(), 176400u);
    EXPECT_EQ(r.IsStereo(), 1);
    EXPECT_EQ(r.GetSampleRate(), 44100u);
    EXPECT_EQ(r.GetSampleBits(), 16);
    CCDTime total;
    ASSERT_FALSE(r.GetTotalTime(total));
    // 176400 bytes at 4 bytes a stereo sample and 44100 samples a second are one second, or 75
    // disc frames of 2352 bytes.
    EXPECT_EQ(Frames(total), 75);
    // 176396 is 176400 - 4, so the read ends exactly at the end of the file.
    ASSERT_FALSE(r.Seek(176396, ZYL_SEEK_SET));
    Bytes all = Pattern(176400);
    EXPECT_EQ(ReadSamples(r, 4), Bytes(all.end() - 4, all.end()));
}

TEST(ZylRAWFile, AnyFileOpens) {
    TempDir dir;
    // With no header to check, an empty file and one that starts like a WAVE file both open, and
    // the header-like bytes count as samples.
    for (const Bytes& content : {Bytes{}, ByteWriter().Str("RIFF....WAVEfmt ").bytes}) {
        std::string path = dir.Path("b.raw");
        WriteAll(path, content);
        CZylRAWFile r(path.c_str(), 1);
        ASSERT_FALSE(r.Open());
        EXPECT_EQ(r.GetDataBytes(), content.size());
    }
}

}  // namespace
