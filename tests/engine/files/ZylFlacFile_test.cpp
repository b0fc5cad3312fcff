// FLAC files against the reference tools: what the class writes, flac decodes to exactly the
// samples given, metaflac finds a valid seek table, ffprobe reads the tags.
#include "engine/files/ZylFlacFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/disc/CDTime.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

// Returns standard output only, so commands whose error text matters add 2>&1. The status is the
// command's exit code, or -1 when it did not end by exiting, for instance after a signal.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    // Output is drained before pclose, as a command still writing to a closed pipe could be
    // stopped by a signal and spoil the status.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    const int rc = pclose(p);
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

bool Have(const char* program) {
    int status = 0;
    // command -v is part of the shell and exits with 0 only when it finds the name; its output is
    // not wanted.
    Shell(std::string("command -v ") + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

Bytes Samples(size_t bytes, uint32_t seed) {
    Bytes b(bytes);
    uint32_t x = seed;
    for (size_t i = 0; i < bytes; ++i) {
        // Steps a linear congruential generator, whose low bits repeat quickly, so the noise is
        // taken from bits 16 to 19. The wave climbs by 4 every 64 bytes from 0 to 124 and starts
        // again after 2048; with noise up to 15 the sum is at most 139 and fits a byte.
        x = x * 1103515245u + 12345u;
        // A slow wave plus noise: compressible, but never constant.
        b[i] = static_cast<uint8_t>(((i / 64) % 32) * 4 + ((x >> 16) & 0x0F));
    }
    return b;
}

// Writes samples through the class in uneven pieces (some cutting sample frames in two).
void WriteFlac(const std::string& path, uint8_t stereo, uint32_t rate, uint16_t bits,
               const Bytes& samples, unsigned level = CZylFlacFile::kDefaultLevel,
               bool tags = false) {
    // Format, level and tags are set before ClearData, samples follow it, and WriteSoundHeader
    // comes after the last piece and before Close. A failed ASSERT leaves only this function, so
    // the calling test goes on.
    CZylFlacFile f(path.c_str(), 0);
    ASSERT_FALSE(f.Open());
    ASSERT_FALSE(f.SetDataFormat(stereo, rate, bits));
    f.SetCompressionLevel(level);
    if (tags) {
        f.AddTag("TITLE", "Song — two");
        f.AddTag("TRACKNUMBER", "2");
        f.AddTag("TRACKTOTAL", "7");
        f.AddTag("ALBUM", "Demo");
        f.AddTag("MUSICBRAINZ_DISCID", "abc.def_-");
    }
    ASSERT_FALSE(f.ClearData());
    size_t at = 0;
    // The pieces are 1, 4, 13, 40, 121 bytes and so on, the last one cut to what remains. After
    // the first, a 4-byte frame is only a quarter there, and the class must hold the part until
    // the next call. Empty input makes no call at all.
    for (size_t piece = 1; at < samples.size(); piece = piece * 3 + 1) {
        const size_t n = std::min(piece, samples.size() - at);
        ASSERT_FALSE(f.WriteSampleData(samples.data() + at, static_cast<uint32_t>(n)));
        at += n;
    }
    ASSERT_FALSE(f.WriteSoundHeader());
    CCDTime total;
    f.GetTotalTime(total);
    ASSERT_FALSE(f.Close());
}

struct FormatCase {
    const char* name;
    uint8_t stereo;
    uint32_t rate;
    uint16_t bits;
    size_t bytes;
};

// Holds no state; it only ties the test body to the list of formats below.
class FlacFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FlacFormats, FlacDecodesToTheExactSamples) {
    if (!Have("flac"))
        GTEST_SKIP() << "flac is not installed";
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path("t.flac");
    const Bytes samples = Samples(c.bytes, c.rate);
    WriteFlac(path, c.stereo, c.rate, c.bits, samples);
    int status = -1;
    // Runs first, because test mode checks the whole stream, including its stored checksums,
    // before the samples are compared.
    Shell("flac -s -t " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "flac -t rejects the file";
    const std::string raw = dir.Path("t.raw");
    // The raw output is signed and little-endian and is compared with the input unchanged, so the
    // class has to take its samples in that form, 8-bit ones included.
    Shell("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " + raw + " " + path +
              " 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    Bytes expected = samples;
    // The divisions round down to whole frames: 1003 bytes of 16-bit stereo would give 1003 / 2 /
    // 2 = 250 frames, or 1000 bytes. The sizes in the list are whole frames already, so nothing is
    // cut from them.
    expected.resize(samples.size() / (c.stereo ? 2u : 1u) / (c.bits / 8u) * (c.stereo ? 2u : 1u) *
                    (c.bits / 8u));
    EXPECT_TRUE(ReadAll(raw) == expected);

    // Reopened, the file tells its format and length.
    CZylFlacFile again(path.c_str(), 1);
    ASSERT_FALSE(again.Open());
    EXPECT_EQ(again.IsStereo(), c.stereo);
    EXPECT_EQ(again.GetSampleRate(), c.rate);
    EXPECT_EQ(again.GetSampleBits(), c.bits);
    // The length is given in bytes of decoded samples, not in bytes of the compressed file.
    EXPECT_EQ(again.GetDataBytes(), expected.size());
}

// The last argument names each test after its case, so names must be unique and made of letters,
// digits or underscores. The empty case has no samples and must still give a file that the tools
// accept.
INSTANTIATE_TEST_SUITE_P(Formats, FlacFormats,
                         ::testing::Values(FormatCase{"cd", 1, 44100, 16, 44100 * 4 * 3 + 1000},
                                           FormatCase{"mono8", 0, 11025, 8, 11025 * 2 + 7},
                                           FormatCase{"stereo8", 1, 22050, 8, 22050 * 2},
                                           FormatCase{"mono16", 0, 22050, 16, 22050 * 2 + 2},
                                           FormatCase{"empty", 1, 44100, 16, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlacFile, SeekTableAndTagsAreReadByOtherTools) {
    if (!Have("metaflac") || !Have("ffprobe"))
        GTEST_SKIP() << "metaflac or ffprobe missing";
    TempDir dir;
    const std::string path = dir.Path("tagged.flac");
    const Bytes samples = Samples(44100 * 4 * 35, 3);  // 35 s: points at 0, 10, 20, 30 s
    WriteFlac(path, 1, 44100, 16, samples, 5, true);
    const std::string seek = Shell("metaflac --list --block-type=SEEKTABLE " + path);
    // Room for 100 points is set aside whatever the length, and 35 seconds fill only four of them.
    EXPECT_NE(seek.find("seek points: 100"), std::string::npos) << seek;
    // Each point names the first sample of the block that holds its time, and these numbers are
    // multiples of 4096: 10 s is sample 441000, and 107 * 4096 = 438272 is the last multiple
    // before it. The comma keeps a number from matching the start of a longer one.
    for (const char* at : {"sample_number=0,", "sample_number=438272,", "sample_number=880640,",
                           "sample_number=1318912,"}) {
        EXPECT_NE(seek.find(at), std::string::npos) << at << "\n" << seek;
    }
    // Counted from 0, this is the fifth point, the first one not used.
    EXPECT_NE(seek.find("point 4: PLACEHOLDER"), std::string::npos) << seek;
    int status = -1;
    Shell("flac -s -t " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    const std::string tags = Shell("ffprobe -v error -show_entries format_tags -of flat " + path);
    // ffprobe shows TRACKNUMBER under its own name, track; the other tags keep theirs.
    for (const char* tag : {"format.tags.TITLE=\"Song — two\"", "format.tags.track=\"2\"",
                            "format.tags.TRACKTOTAL=\"7\"", "format.tags.ALBUM=\"Demo\"",
                            "format.tags.MUSICBRAINZ_DISCID=\"abc.def_-\""}) {
        EXPECT_NE(tags.find(tag), std::string::npos) << tag << "\n" << tags;
    }
}

TEST(FlacFile, CompressionLevelIsUsedAndOtherFilesAreNotTakenForFlac) {
    TempDir dir;
    const Bytes samples = Samples(44100 * 4, 9);
    WriteFlac(dir.Path("fast.flac"), 1, 44100, 16, samples, 0);
    WriteFlac(dir.Path("small.flac"), 1, 44100, 16, samples, 8);
    // Both files hold the same samples, so only the level can explain the difference in size.
    EXPECT_LT(ReadAll(dir.Path("small.flac")).size(), ReadAll(dir.Path("fast.flac")).size());

    const std::string text = dir.Path("text.flac");
    // Plain text under a .flac name: the contents decide, not the extension.
    WriteAll(text, Bytes(100, 'x'));
    CZylFlacFile f(text.c_str(), 1);
    EXPECT_EQ(f.Open().GetGeneralError(), ZYL_FILE_UNRECOGNIZED);
}

}  // namespace
