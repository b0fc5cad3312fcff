/*
 * Plays sound files through a test device and compares what was heard with the samples written. A
 * test writes a file, reopens it for reading, opens sound output and calls PlaySoundA, which calls
 * TestYield while it runs; that advances the device and runs the test's own step. Pausing,
 * stopping and time checks therefore happen inside the playback call, on the same thread. The
 * device, the step and the yield counter are shared by the tests, so the fixture resets them
 * before each one. The file must be open before OpenSound, and OpenSound must succeed before
 * PlaySoundA.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/files/ZylAiffFile.h"
#include "engine/files/ZylWavFile.h"
#include "engine/soundout/SoundOut.h"
#include "tests/support/TestSoundBackend.h"
#include "tests/engine/files/FileTestUtil.h"

namespace {

ZylTestSoundDevice& Dev() {
    return CTestSoundBackend::Device();
}

// A sound file whose format and byte count a test sets directly.
class ProbeFile : public CZylSndFile {
  public:
    // The time test never opens this object, so the name is not used to reach a file; only the
    // four fields set below matter.
    ProbeFile() : CZylSndFile("unused", 1) {}
    void Set(uint8_t stereo, uint32_t rate, uint16_t bits, uint32_t bytes) {
        m_stereo = stereo;
        m_sampleRate = rate;
        m_sampleBits = bits;
        m_dataBytes = bytes;
    }
};

// The yield function of the tests: plays a little of what the device holds, then runs the
// test's step.
std::function<void()> g_step;
uint32_t g_yields = 0;
// The counter rises and the device advances before the step runs, so a step that sees g_yields ==
// 10 runs after ten advances. It is a plain function without captures, which is why its state
// lives in globals.
void TestYield() {
    ++g_yields;
    Dev().Advance(1000);
    if (g_step) {
        g_step();
    }
}

class PlaybackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Dev().Reset();
        ZylSetSoundBackendFactory(CTestSoundBackend::Factory);
        g_step = nullptr;
        g_yields = 0;
    }
    // The steps capture locals of the test body by reference, so the step must be dropped once
    // that body has ended.
    void TearDown() override {
        ZylSetSoundBackendFactory(nullptr);
        g_step = nullptr;
    }

    // A WAVE file of samples, opened for playing.
    std::unique_ptr<CZylWavFile> Wave(const Bytes& samples, uint8_t stereo = 1,
                                      uint32_t rate = 44100, uint16_t bits = 16) {
        // The name is fixed, so a second call in one test overwrites the first file. WriteSound
        // closes the writer before the reader opens the same path.
        std::string path = m_dir.Path("p.wav");
        CZylWavFile w(path.c_str(), 0);
        EXPECT_FALSE(WriteSound(w, stereo, rate, bits, samples));
        auto r = std::make_unique<CZylWavFile>(path.c_str(), 1);
        EXPECT_FALSE(r->Open());
        return r;
    }

    TempDir m_dir;
};

TEST(SoundFileTimes, TotalTimeInWholeFortyMillisecondSteps) {
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t bytes;
        int32_t frames;
    };
    // Times count 75 frames a second, so a 40 ms step is 3 frames. 170000 bytes at 176400 bytes a
    // second last about 963.7 ms, which holds 24 whole steps, or 72 frames. One byte short of a
    // second still gives 75, so the time is not simply cut down from the exact byte count. A rate
    // of 0 gives 0 frames and no error.
    for (const Case& c : {Case{1, 44100, 16, 176400, 75}, Case{1, 44100, 16, 176399, 75},
                          Case{1, 44100, 16, 170000, 72}, Case{0, 11025, 8, 11025, 75},
                          Case{0, 11025, 8, 7000, 45}, Case{0, 500, 8, 1000, 150},
                          Case{0, 0, 16, 5000, 0}, Case{0, 1000, 8, 0xFFFFFFFF, 1124850}}) {
        ProbeFile f;
        f.Set(c.stereo, c.rate, c.bits, c.bytes);
        CCDTime t;
        EXPECT_FALSE(f.GetTotalTime(t));
        EXPECT_EQ(Frames(t), c.frames) << c.rate << "/" << c.bytes;
    }
}

TEST_F(PlaybackTest, PlaysEveryByteAndReportsTheTimePlayed) {
    // The extra 400 bytes are 100 stereo frames, about 2 ms. They must be heard, yet they are too
    // short to add a step to the 150 frames expected below.
    Bytes samples = Pattern(176400 * 2 + 400);
    auto f = Wave(samples);
    CCDTime t;
    t.SetTime(12345);
    ASSERT_FALSE(f->GetPlaybackTime(t));
    EXPECT_EQ(Frames(t), 12345);  // playback not open: unchanged

    ASSERT_FALSE(f->OpenSound(TestYield, 0, 0xFFFFFFFF));
    int32_t last = 0;
    bool monotonic = true;
    g_step = [&] {
        CCDTime now;
        f->GetPlaybackTime(now);
        // Equal times are allowed because the reported time can stand still between two yields.
        monotonic = monotonic && Frames(now) >= last;
        last = Frames(now);
    };
    ASSERT_FALSE(f->PlaySoundA());
    EXPECT_EQ(Dev().heard, samples);
    EXPECT_TRUE(monotonic);
    CCDTime total, played;
    f->GetTotalTime(total);
    f->GetPlaybackTime(played);
    EXPECT_EQ(Frames(total), 150);
    EXPECT_EQ(Frames(played), 150);
    EXPECT_FALSE(f->CloseSound());
    EXPECT_FALSE(Dev().open);
}

TEST_F(PlaybackTest, PauseAndResumeFromTheYieldLoseNothing) {
    Bytes samples = Pattern(176400 * 2);
    auto f = Wave(samples);
    ASSERT_FALSE(f->OpenSound(TestYield, 0, 0xFFFFFFFF));
    uint32_t pausedAt = 0;
    size_t heardWhenPaused = 0;
    g_step = [&] {
        // Pausing at yield 20 means resuming at yield 70. PlaySoundA must keep yielding while
        // paused, or the step that resumes would never run.
        if (g_yields == 20) {
            f->PauseSound();
            pausedAt = g_yields;
            heardWhenPaused = Dev().heard.size();
        } else if (pausedAt != 0 && g_yields == pausedAt + 50) {
            EXPECT_EQ(Dev().heard.size(), heardWhenPaused);  // silent while paused
            f->ResumeSound();
        }
    };
    ASSERT_FALSE(f->PlaySoundA());
    // Without this check the test would also pass if playback ended before yield 20 and no pause
    // took place.
    EXPECT_NE(pausedAt, 0u);
    EXPECT_EQ(Dev().heard, samples);
}

TEST_F(PlaybackTest, StopFromTheYieldEndsWithStoppedCode) {
    auto f = Wave(Pattern(176400 * 3));
    ASSERT_FALSE(f->OpenSound(TestYield, 0, 0xFFFFFFFF));
    g_step = [&] {
        if (g_yields == 10) {
            f->StopSound();
        }
    };
    CZylErr err = f->PlaySoundA();
    EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_SOUNDOUT);
    EXPECT_EQ(err.GetGeneralError(), ZYL_SOUND_STOPPED);
    // Fewer bytes than the file holds shows that stopping cut the sound off instead of only
    // changing the result.
    EXPECT_LT(Dev().heard.size(), 176400u * 3);
}

TEST_F(PlaybackTest, EmptyFilePlaysNothing) {
    auto f = Wave({});
    ASSERT_FALSE(f->OpenSound(TestYield, 0, 0xFFFFFFFF));
    EXPECT_FALSE(f->PlaySoundA());
    EXPECT_EQ(Dev().writtenBytes, 0u);
}

TEST_F(PlaybackTest, BigEndianSamplesAreHeardInTheDeviceOrder) {
    std::string path = m_dir.Path("p.aiff");
    Bytes samples = Pattern(4000);
    CZylAiffFile w(path.c_str(), 0);
    ASSERT_FALSE(WriteSound(w, 1, 22050, 16, samples));
    CZylAiffFile r(path.c_str(), 1);
    ASSERT_FALSE(r.Open());
    ASSERT_FALSE(r.OpenSound(TestYield, 0, 0xFFFFFFFF));
    ASSERT_FALSE(r.PlaySoundA());
    ASSERT_EQ(Dev().heard.size(), samples.size());
    // The first byte heard of each 16-bit pair must be the second byte in the file, which holds
    // the high byte first.
    for (size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(Dev().heard[i], samples[i + 1]) << i;
    }
}

TEST_F(PlaybackTest, VolumeGoesToTheDevice) {
    // Two 16-bit samples of 1000 (0x03E8, low byte first). At volume 0x8000 in each half they are
    // heard as 500, which is 0x01F4, or the bytes F4 01.
    auto f = Wave(Bytes{0xE8, 0x03, 0xE8, 0x03});
    uint32_t v = 7;
    f->GetSoundVolume(v);
    EXPECT_EQ(v, 7u);  // no device yet: unchanged
    ASSERT_FALSE(f->OpenSound(TestYield, 0, 0xFFFFFFFF));
    f->GetSoundVolume(v);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    f->SetSoundVolume(0x80008000);
    f->GetSoundVolume(v);
    EXPECT_EQ(v, 0x80008000u);
    ASSERT_FALSE(f->PlaySoundA());
    EXPECT_EQ(Dev().heard, (Bytes{0xF4, 0x01, 0xF4, 0x01}));
}

TEST_F(PlaybackTest, PlaybackNeedsAnOpenFileAndAnOpenDevice) {
    CZylWavFile closed(m_dir.Path("none.wav").c_str(), 0);
    CZylErr err = closed.OpenSound(TestYield, 0, 0xFFFFFFFF);
    EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_FILE);
    EXPECT_EQ(err.GetGeneralError(), ZYL_FILE_NOTOPEN);
    // The file error comes before any contact with the device, so the count of opens stays at 0.
    EXPECT_EQ(Dev().opens, 0u);
    EXPECT_EQ(closed.PlaySoundA().GetGeneralError(), ZYL_FILE_NOTOPEN);

    // A device that cannot be opened: the sound-output error, and nothing to play on.
    auto f = Wave(Pattern(100));
    Dev().openResult = ZYL_PCM_OPEN_FAILED;
    Dev().openError = ENOENT;
    err = f->OpenSound(TestYield, 0, 0xFFFFFFFF);
    EXPECT_EQ(err.GetGeneralErrorClass(), ZYL_ERRCLASS_SOUNDOUT);
    EXPECT_EQ(err.GetGeneralError(), ZYL_SOUND_NODEVICE);
    EXPECT_EQ(err.GetOSError(), static_cast<uint32_t>(ENOENT));
    err = f->PlaySoundA();
    EXPECT_EQ(err.GetGeneralError(), ZYL_SOUND_NODEVICE);

    // A file whose samples are not PCM has no format: the device refuses it.
    Dev().Reset();
    std::string path = m_dir.Path("adpcm.wav");
    // The RIFF size 40 is 4 for WAVE, 24 for the fmt chunk with its header and 12 for the data
    // chunk. Format tag 2 is ADPCM with 4 bits a sample. The header is well formed, so Open
    // succeeds and the refusal comes only from OpenSound.
    WriteAll(path, ByteWriter()
                       .Str("RIFF")
                       .LE(40, 4)
                       .Str("WAVEfmt ")
                       .LE(16, 4)
                       .LE(2, 2)
                       .LE(2, 2)
                       .LE(44100, 4)
                       .LE(44100, 4)
                       .LE(2048, 2)
                       .LE(4, 2)
                       .Str("data")
                       .LE(4, 4)
                       .Fill(4)
                       .bytes);
    CZylWavFile adpcm(path.c_str(), 1);
    ASSERT_FALSE(adpcm.Open());
    EXPECT_EQ(adpcm.OpenSound(TestYield, 0, 0xFFFFFFFF).GetGeneralError(), ZYL_SOUND_BADFORMAT);
}

}  // namespace
