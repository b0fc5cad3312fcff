#include "engine/files/ZylRawFile.h"

#include <gtest/gtest.h>

#include "tests/engine/files/FileTestUtil.h"

namespace {

TEST(ZylRAWFile, SamplesOnlyAndAlwaysInDiscFormat) {
    TempDir dir;
    std::string path = dir.Path("a.raw");
    CZylRAWFile w(path.c_str(), 0);
    // The format asked for is ignored: the file holds disc audio.
    ASSERT_FALSE(WriteSound(w, 0, 11025, 8, Pattern(176400)));
    EXPECT_EQ(ReadAll(path), Pattern(176400));

    CZylRAWFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    EXPECT_EQ(r.GetDataBytes(), 176400u);
    EXPECT_EQ(r.IsStereo(), 1);
    EXPECT_EQ(r.GetSampleRate(), 44100u);
    EXPECT_EQ(r.GetSampleBits(), 16);
    CCDTime total;
    ASSERT_FALSE(r.GetTotalTime(total));
    EXPECT_EQ(Frames(total), 75);
    ASSERT_FALSE(r.Seek(176396, ZYL_SEEK_SET));
    Bytes all = Pattern(176400);
    EXPECT_EQ(ReadSamples(r, 4), Bytes(all.end() - 4, all.end()));
}

TEST(ZylRAWFile, AnyFileOpens) {
    TempDir dir;
    for (const Bytes& content : {Bytes{}, ByteWriter().Str("RIFF....WAVEfmt ").bytes}) {
        std::string path = dir.Path("b.raw");
        WriteAll(path, content);
        CZylRAWFile r(path.c_str(), 1);
        ASSERT_FALSE(r.Open());
        EXPECT_EQ(r.GetDataBytes(), content.size());
    }
}

}  // namespace
