// The files this system writes must open cleanly in the field's own tools: sox and ffprobe read
// every format, rate, sample size and channel count the program can write (QuickTime: ffprobe).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <map>
#include <memory>

#include "engine/files/SoundFileFactory.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

// A status of -1 means that the command could not be started or did not exit normally; otherwise
// it is the exit code.
struct Output {
    int status = -1;
    std::string text;
};

// Runs the command through the shell and collects its output. Error output is merged in, so a
// tool's complaints end up in the text. In a pipeline the redirection and the exit status belong
// to the last command only.
Output RunTool(const std::string& command) {
    Output out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    // Output is read to its end before pclose waits, so a command with much to say is not left
    // blocked on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.text.append(buf, n);
    }
    int st = pclose(p);
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

void ExpectRate(const std::string& text, uint32_t rate, bool approximate, const std::string& what) {
    // Text that does not start with a number becomes 0, so an error message in place of a rate
    // fails the comparison. The approximate case allows 0.1 percent, about 11 Hz at 11025 Hz.
    double got = std::atof(text.c_str());
    if (approximate) {
        EXPECT_NEAR(got, rate, rate * 0.001) << what << ": " << text;
    } else {
        EXPECT_EQ(got, rate) << what << ": " << text;
    }
}

bool Have(const char* tool) {
    // The shell's own lookup returns 0 only if it finds the tool, which lets the tests skip
    // instead of fail on a machine without it.
    return RunTool(std::string("command -v ") + tool).status == 0;
}

// key=value lines of ffprobe's flat output.
std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> f;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // On a last line without a newline, npos as the length takes the rest of the text; the
        // loop then ends below.
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            // The split is at the first equals sign, so a value may contain more of them. A
            // repeated key keeps its last value.
            f[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return f;
}

// A 440 Hz tone in the encoding the format asks for.
Bytes Tone(uint32_t frames, uint8_t stereo, uint16_t bits, uint16_t flags, uint32_t rate) {
    Bytes b;
    for (uint32_t i = 0; i < frames; ++i) {
        // Half amplitude keeps the values well inside the range: at most 16383 in 16 bits and 63
        // in 8 bits. Both channels of a stereo frame get the same value.
        double v = std::sin(2 * M_PI * 440.0 * i / rate) * 0.5;
        for (int ch = 0; ch < (stereo ? 2 : 1); ++ch) {
            if (bits == 16) {
                // Going through int16_t and then uint16_t keeps the two's complement bits, so a
                // negative sample can be split into bytes by plain shifts: -2 becomes 0xFFFE.
                auto s = static_cast<uint16_t>(static_cast<int16_t>(v * 32767));
                if (flags & FormatBigEndian16) {
                    b.push_back(static_cast<uint8_t>(s >> 8));
                    b.push_back(static_cast<uint8_t>(s));
                } else {
                    b.push_back(static_cast<uint8_t>(s));
                    b.push_back(static_cast<uint8_t>(s >> 8));
                }
            } else {
                auto s = static_cast<int8_t>(v * 127);
                // Unsigned 8-bit samples have their silence at 128, so -63 to 63 is stored as 65
                // to 191.
                b.push_back(static_cast<uint8_t>((flags & FormatUnsigned8) ? s + 128 : s));
            }
        }
    }
    return b;
}

TEST(ThirdPartyReaders, SoxAndFfprobeReadEveryWrittenFormat) {
    if (!Have("sox") || !Have("ffprobe")) {
        GTEST_SKIP() << "sox and ffprobe are needed (packages sox, ffmpeg)";
    }
    struct Format {
        ZylFileType type;
        const char* ext;
        bool sox;
    };
    TempDir dir;
    for (const Format& f :
         {Format{FileTypeWave, "wav", true}, Format{FileTypeAiff, "aiff", true},
          Format{FileTypeVoc, "voc", true}, Format{FileTypeQTMovie, "mov", false}}) {
        for (uint32_t rate : {11025u, 22050u, 44100u}) {
            for (uint16_t bits : {8, 16}) {
                for (uint8_t stereo : {0, 1}) {
                    std::string path = dir.Path(std::string("t.") + f.ext);
                    std::string what = path + " " + std::to_string(rate) + " Hz " +
                                       std::to_string(bits) + " bit " +
                                       (stereo ? "stereo" : "mono");
                    // Three quarters of a second and one frame: an odd count of frames.
                    uint32_t frames = rate * 3 / 4 + 1;
                    // At 11025 Hz there are 8269 frames, so 8-bit mono gives an odd number of data
                    // bytes, the case where a container may need a pad byte.
                    std::unique_ptr<CZylSndFile> file(ZylCreateSoundFile(path.c_str(), f.type, 0));
                    // The object is made before the samples because its flags decide byte order
                    // and sign. WriteSound passes the bytes on as they are given.
                    Bytes samples = Tone(frames, stereo, bits, file->GetFormatFlags(), rate);
                    // WriteSound closes the file when it succeeds, so the tools below read a
                    // finished file with its final header.
                    ASSERT_FALSE(WriteSound(*file, stereo, rate, bits, samples)) << what;

                    Output probe = RunTool(
                        "ffprobe -v error -show_entries "
                        "stream=codec_type,sample_rate,channels,duration -of "
                        "default=nw=1 '" +
                        path + "'");
                    ASSERT_EQ(probe.status, 0) << what << "\n" << probe.text;
                    // Reading a missing key from the map gives an empty string, which fails the
                    // comparisons below.
                    auto fields = Fields(probe.text);
                    EXPECT_EQ(fields["codec_type"], "audio") << what << "\n" << probe.text;
                    // An 8-bit Creative Voice file stores its rate as a time constant, which
                    // readers turn back into a rate only approximately.
                    bool approximate = f.type == FileTypeVoc && bits == 8;
                    ExpectRate(fields["sample_rate"], rate, approximate, what);
                    EXPECT_EQ(fields["channels"], stereo ? "2" : "1") << what;
                    // With -v error, any line besides the four fields is a complaint.
                    EXPECT_EQ(fields.size(), 4u) << what << "\n" << probe.text;
                    // The margin is three frames plus 1/600 of a second, about 1.9 ms at 11025 Hz.
                    // Three pad bytes are three frames only in 8-bit mono; in the other formats
                    // they are fewer.
                    if (f.type != FileTypeVoc) {
                        // A movie's samples may be padded by up to 3 bytes.
                        EXPECT_NEAR(std::atof(fields["duration"].c_str()), double(frames) / rate,
                                    3.0 / rate + 1.0 / 600)
                            << what;
                    }
                    // The movie case stops here, as its table entry says that sox is not to be
                    // used on it.
                    if (!f.sox) {
                        continue;
                    }
                    Output sox = RunTool("sox --i -V2 '" + path + "'");
                    ASSERT_EQ(sox.status, 0) << what << "\n" << sox.text;
                    // A warning need not change the exit status, so the text is searched as well.
                    EXPECT_EQ(sox.text.find("WARN"), std::string::npos) << what << "\n" << sox.text;
                    ExpectRate(RunTool("sox --i -r '" + path + "'").text, rate, approximate, what);
                    EXPECT_EQ(RunTool("sox --i -c '" + path + "'").text, stereo ? "2\n" : "1\n")
                        << what;
                    // Decoding yields every sample byte written, no more, no less.
                    Output decoded = RunTool("sox '" + path + "' -t raw - | wc -c");
                    // The text is the byte count printed by wc with its newline. Since the status
                    // and error output here are those of wc, a failure of sox shows up only as a
                    // wrong count. For 16-bit stereo at 44100 Hz, 33076 frames give 132304.
                    EXPECT_EQ(decoded.text, std::to_string(samples.size()) + "\n") << what;
                }
            }
        }
    }
}

// The samples decoded by ffmpeg (as 16-bit little-endian signed) are exactly the ones written,
// whatever the container says about them: its sample codes, odd data lengths and their pad bytes.
TEST(ThirdPartyReaders, FfmpegDecodesOurSamples) {
    if (!Have("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg is needed (package ffmpeg)";
    }
    struct Case {
        ZylFileType type;
        const char* ext;
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t bytes;  // odd for 8-bit mono: one block of 11025 Hz 8-bit mono is 147 bytes
        const char* codec;
    };
    // The movie rows use lengths that divide by four (148 instead of 147), so padding to a
    // multiple of four adds nothing and the decoded samples can be compared exactly.
    const Case cases[] = {
        {FileTypeWave, "wav", 0, 11025, 8, 147, "pcm_u8"},
        {FileTypeWave, "wav", 1, 44100, 16, 2352, "pcm_s16le"},
        {FileTypeAiff, "aiff", 0, 11025, 8, 147, "pcm_s8"},
        {FileTypeAiff, "aiff", 1, 22050, 16, 1176, "pcm_s16be"},
        {FileTypeQTMovie, "mov", 0, 11025, 8, 148, "pcm_u8"},
        {FileTypeQTMovie, "mov", 1, 44100, 16, 2352, "pcm_s16be"},
        {FileTypeQTMovie, "mov", 0, 22050, 16, 1176, "pcm_s16be"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.Path(std::string("d.") + c.ext);
        const std::string what = path + " " + std::to_string(c.bits) + " bit";
        std::unique_ptr<CZylSndFile> file(ZylCreateSoundFile(path.c_str(), c.type, 0));
        // The flags are copied now because the object is destroyed before the expected samples are
        // worked out.
        const uint16_t flags = file->GetFormatFlags();
        const Bytes samples = Pattern(c.bytes, 3);
        ASSERT_FALSE(WriteSound(*file, c.stereo, c.rate, c.bits, samples)) << what;
        file.reset();
        // With nk=1 only the value is printed, so the whole output must be the codec name and a
        // newline.
        Output codec =
            RunTool("ffprobe -v error -show_entries stream=codec_name -of default=nw=1:nk=1 '" +
                    path + "'");
        EXPECT_EQ(codec.text, std::string(c.codec) + "\n") << what;
        const std::string decoded = dir.Path("decoded.raw");
        // The same output file serves each case, so -y is needed to overwrite it without a
        // question.
        Output run = RunTool("ffmpeg -v error -y -i '" + path + "' -f s16le -c:a pcm_s16le '" +
                             decoded + "'");
        ASSERT_EQ(run.status, 0) << what << "\n" << run.text;
        // The tool may exit with 0 and still complain; at this log level any text is an error
        // report.
        EXPECT_TRUE(run.text.empty()) << what << "\n" << run.text;
        // What our bytes mean, as 16-bit little-endian signed samples.
        Bytes expected;
        // Each step takes one sample of one or two bytes and adds two bytes to the result, so 147
        // bytes of 8-bit data become 294.
        for (size_t i = 0; i < samples.size(); i += c.bits / 8) {
            int16_t v;
            if (c.bits == 8) {
                // An 8-bit sample is centred on zero and moved to the high byte. The first pattern
                // byte is 3: unsigned it means (3 - 128) * 256 = -32000, signed it means 768.
                v = static_cast<int16_t>(
                    ((flags & FormatUnsigned8) ? samples[i] - 128 : int8_t(samples[i])) * 256);
            } else if (flags & FormatBigEndian16) {
                // The pattern starts with the bytes 03 0A. Read high byte first they are 0x030A,
                // and the expected output holds them as 0A 03.
                v = static_cast<int16_t>(samples[i] << 8 | samples[i + 1]);
            } else {
                v = static_cast<int16_t>(samples[i + 1] << 8 | samples[i]);
            }
            expected.push_back(static_cast<uint8_t>(v));
            expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
        // Comparing inside EXPECT_TRUE keeps a failure short: it reports the two sizes, not the
        // contents of both buffers.
        EXPECT_TRUE(ReadAll(decoded) == expected)
            << what << ": " << ReadAll(decoded).size() << " bytes decoded, " << expected.size()
            << " expected";
    }
}

}  // namespace
