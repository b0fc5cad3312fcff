// Playing a sound file as the front ends do: the volume during playback and put back after it, a
// stop that is no failure, and an output that cannot be opened.
#include "engine/session/PlaySound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/ZylWavFile.h"
#include "engine/soundout/SoundBackend.h"
#include "engine/soundout/SoundOut.h"
#include "tests/support/TestSoundBackend.h"

namespace {

namespace fs = std::filesystem;

// A WAVE file that records every volume it is given.
class RecordingWave : public CZylWavFile {
  public:
    using CZylWavFile::CZylWavFile;
    // The value is noted before the base class is called, so it is in the list whatever that call
    // returns. The list keeps the order of the calls, which is how a test tells the volume set for
    // playback from the one put back afterwards.
    CZylErr SetSoundVolume(uint32_t volume) override {
        volumes.push_back(volume);
        return CZylWavFile::SetSoundVolume(volume);
    }
    std::vector<uint32_t> volumes;
};

// What the yield function sees and does: the device plays on, and the test may stop playback.
RecordingWave* g_file = nullptr;
// These are globals because the playback takes Yield as a plain function. SetUp resets the counts
// for each test.
int g_yields = 0;
// Yields are counted from 1, so -1 matches none of them and playback runs to its end.
int g_stopAfter = -1;
uint32_t g_volumeSeen = 0;

// Runs inside ZylPlayOpenedFile, between its steps. The volume is read on each call, so
// g_volumeSeen ends as the one in force at the last yield. The stop is compared with ==, so it is
// asked for once, from within the running playback.
void Yield() {
    ++g_yields;
    g_file->GetSoundVolume(g_volumeSeen);
    CTestSoundBackend::Device().Advance(2205);
    if (g_yields == g_stopAfter) {
        g_file->StopSound();
    }
}

class PlaySound : public ::testing::Test {
  protected:
    void SetUp() override {
        CTestSoundBackend::Device().Reset();
        ZylSetSoundBackendFactory(CTestSoundBackend::Factory);
        // The process id keeps test programs that run at the same time from sharing a file.
        m_path = (fs::temp_directory_path() / ("trell-play-" + std::to_string(getpid()) + ".wav"))
                     .string();
        CZylWavFile wave(m_path.c_str(), 0);
        ASSERT_EQ(wave.Open(), 0);
        ASSERT_EQ(wave.SetDataFormat(1, 44100, 16), 0);
        ASSERT_EQ(wave.ClearData(), 0);
        // 44100 frames of 4 bytes (two 16-bit channels) for two seconds make 352800 bytes, the
        // count the tests compare writtenBytes with.
        const std::vector<uint8_t> samples(44100 * 4 * 2, 0x10);  // two seconds: more than the
        // output holds at once, so that playback waits for it
        ASSERT_EQ(wave.WriteSampleData(samples.data(), static_cast<uint32_t>(samples.size())), 0);
        ASSERT_EQ(wave.WriteSoundHeader(), 0);
        wave.Close();
        g_yields = 0;
        g_stopAfter = -1;
        g_volumeSeen = 0;
    }
    // The factory outlives the test, so it is taken out again here. g_file points at a local of
    // the finished test and must not be kept.
    void TearDown() override {
        ZylSetSoundBackendFactory(nullptr);
        fs::remove(m_path);
        g_file = nullptr;
    }
    // Plays the file with the playback's hooks counted.
    ZylPlayResult Play(RecordingWave& file, std::optional<uint16_t> volume) {
        // Set before playback starts, because Yield uses the pointer without a check.
        g_file = &file;
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a result.
        EXPECT_EQ(file.Open(), 0);
        ZylPlayback playback;
        playback.volume = volume;
        playback.started = [this] { ++m_started; };
        playback.ended = [this] { ++m_ended; };
        const ZylPlayResult result = ZylPlayOpenedFile(file, Yield, playback);
        file.Close();
        return result;
    }
    std::string m_path;
    int m_started = 0, m_ended = 0;
};

// The setting becomes the high byte of each 16-bit half: 128 is 0x80, so each channel gets 0x8000.
// The highest setting therefore gives 0xFF00 and not 0xFFFF.
TEST(PlayVolume, TheSettingGoesIntoBothChannels) {
    EXPECT_EQ(ZylVolumeFromSetting(128), 0x80008000u);
    EXPECT_EQ(ZylVolumeFromSetting(255), 0xFF00FF00u);
    EXPECT_EQ(ZylVolumeFromSetting(0), 0u);
    EXPECT_EQ(ZylVolumeFromSetting(1), 0x01000100u);
}

TEST_F(PlaySound, PlaysAtTheSettingsVolumeAndPutsTheOldOneBack) {
    RecordingWave file(m_path.c_str(), 1);
    const ZylPlayResult result = Play(file, 128);
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.played);
    EXPECT_FALSE(result.stopped);
    EXPECT_GT(g_yields, 0);
    EXPECT_EQ(g_volumeSeen, 0x80008000u);
    // Two calls exactly: the setting, then the volume the file had before playback.
    EXPECT_EQ(file.volumes, (std::vector<uint32_t>{0x80008000u, 0xFFFFFFFFu}));
    EXPECT_EQ(m_started, 1);
    EXPECT_EQ(m_ended, 1);
    EXPECT_EQ(CTestSoundBackend::Device().writtenBytes, 44100u * 4 * 2);
    EXPECT_FALSE(CTestSoundBackend::Device().open);

    // Without a volume in the playback nothing is set, so there is nothing to put back either.
    RecordingWave untouched(m_path.c_str(), 1);
    EXPECT_EQ(Play(untouched, std::nullopt).error, 0);
    EXPECT_TRUE(untouched.volumes.empty());
}

// Stopping at the second yield leaves part of the 352800 bytes unwritten. The ended hook still has
// to run once, as after a full playback.
TEST_F(PlaySound, AStopEndsItQuietlyAndStillPutsTheVolumeBack) {
    RecordingWave file(m_path.c_str(), 1);
    g_stopAfter = 2;
    const ZylPlayResult result = Play(file, 200);
    EXPECT_EQ(result.error, 0) << "a stop is no failure";
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(file.volumes.back(), 0xFFFFFFFFu);
    EXPECT_EQ(m_ended, 1);
    EXPECT_LT(CTestSoundBackend::Device().writtenBytes, 44100u * 4 * 2);
}

TEST_F(PlaySound, AnOutputThatCannotOpenIsTheErrorAndNothingStarts) {
    CTestSoundBackend::Device().openResult = ZYL_PCM_OPEN_FAILED;
    RecordingWave file(m_path.c_str(), 1);
    const ZylPlayResult result = Play(file, 128);
    EXPECT_NE(result.error, 0);
    EXPECT_EQ(result.error.GetGeneralErrorClass(), ZYL_ERRCLASS_SOUNDOUT);
    EXPECT_FALSE(result.played);
    EXPECT_EQ(m_started, 0);
    // The volume is touched only once the output is open: a failed open neither sets nor restores
    // it.
    EXPECT_TRUE(file.volumes.empty());
}

}  // namespace
