// The sound output on real ALSA devices that need no sound card: "null" (discards the samples)
// and the "file" plugin (writes what it is given to a file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/soundout/SoundOut.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The backend factory, the device name and the environment variable belong to the whole process.
// They are cleared before each test, so that neither an earlier test nor the user's own
// TRELL_SOUND_DEVICE picks the device, and the two names are cleared again afterwards.
class AlsaSoundOutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZylSetSoundBackendFactory(nullptr);
        ZylSetSoundDeviceName(nullptr);
        unsetenv("TRELL_SOUND_DEVICE");
    }
    void TearDown() override {
        ZylSetSoundDeviceName(nullptr);
        unsetenv("TRELL_SOUND_DEVICE");
    }
};

// Plays data through out as a sound file's playback does; false if it did not finish within a
// generous bound (a hang).
bool PlayThrough(CSoundOut& out, const Bytes& data, uint32_t bufferBytes) {
    // One deadline covers both the writing and the wait for the end.
    auto deadline = Clock::now() + std::chrono::seconds(30);
    for (size_t at = 0; at < data.size();) {
        // The last piece may be shorter than a buffer.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(bufferBytes, data.size() - at));
        CZylSoundOutErr err = out.WriteToSoundDevice(data.data() + at, n);
        if (!err) {
            // The position moves only after a write that was taken, so a busy device is offered
            // the same bytes again. An error other than busy ends the playback at once.
            at += n;
        } else if (err.GetGeneralError() != ZYL_SOUND_BUSY || Clock::now() > deadline) {
            ADD_FAILURE() << "write failed with " << err.GetGeneralError();
            return false;
        } else {
            usleep(1000);
        }
    }
    // The last write returns while sound may still be queued, so the device is busy for a while
    // longer.
    while (out.SoundDeviceBusy()) {
        if (Clock::now() > deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

TEST_F(AlsaSoundOutTest, NullDevicePlaysEveryFormat) {
    ZylSetSoundDeviceName("null");
    for (uint32_t rate : {11025u, 22050u, 44100u}) {
        for (uint16_t bits : {8, 16}) {
            for (uint8_t stereo : {0, 1}) {
                CSoundOut out;
                uint32_t bufferBytes = 0;
                CZylSoundOutErr err = out.OpenSoundDevice(stereo, rate, bits, 1, bufferBytes);
                ASSERT_FALSE(err) << rate << " " << bits << " " << int{stereo} << ": code "
                                  << err.GetGeneralError() << " os " << err.GetOSError();
                // Four full buffers and two bytes, so that the last write is a short one. In
                // 16-bit stereo those two bytes are only half a frame.
                Bytes data(bufferBytes * 4 + 2, 0x80);
                EXPECT_TRUE(PlayThrough(out, data, bufferBytes)) << rate;
                uint32_t ms = 0;
                out.GetBytePosition(ms);
                // Twice the buffer size serves as the bytes per second, so a buffer must hold half
                // a second. At 44100 Hz in 16-bit stereo that is 88200 bytes, and the 352802 bytes
                // played come to about 2000 ms.
                EXPECT_EQ(ms, ZylBytesToMilliseconds(data.size(), bufferBytes * 2)) << rate;
                EXPECT_FALSE(out.CloseSoundDevice());
            }
        }
    }
}

TEST_F(AlsaSoundOutTest, FileDeviceReceivesTheConvertedSamples) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
    char dir[] = "/tmp/trell-alsa-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/out.raw";
    // The device is named by the environment this time.
    setenv("TRELL_SOUND_DEVICE", ("file:FILE=" + path + ",FORMAT=raw").c_str(), 1);
    Bytes data;
    // Counting up gives neighbouring samples different values, so a lost or moved sample is
    // noticed as well as a wrong byte order.
    for (int i = 0; i < 30000; ++i) {
        data.push_back(static_cast<uint8_t>(i >> 8));  // big-endian 16-bit samples
        data.push_back(static_cast<uint8_t>(i));
    }
    {
        // The block closes the device and destroys the output before the file is read back.
        CSoundOut out;
        uint32_t bufferBytes = 0;
        ASSERT_FALSE(out.OpenSoundDevice(1, 22050, 16, 2, bufferBytes));
        EXPECT_TRUE(PlayThrough(out, data, bufferBytes));
        out.CloseSoundDevice();
    }
    Bytes got;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, so that a byte of 0xFF is not taken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            got.push_back(static_cast<uint8_t>(c));
        }
        std::fclose(f);
    }
    // The device may have been given more than the data; only the part that matches it in length
    // is compared. A file that could not be opened leaves got empty and fails here.
    ASSERT_GE(got.size(), data.size());
    for (size_t i = 0; i < data.size(); i += 2) {
        // Each pair of bytes arrives swapped, low byte first: sample 258 goes in as 01 02 and
        // comes out as 02 01.
        ASSERT_EQ(got[i], data[i + 1]) << i;
        ASSERT_EQ(got[i + 1], data[i]) << i;
    }
    std::remove(path.c_str());
    rmdir(dir);
}

// One name is not defined and the other names a card that is not there. Both must give the same
// code with a system error beside it, without a long wait, and the output must still answer
// SoundDeviceBusy after the failed open.
TEST_F(AlsaSoundOutTest, MissingDeviceIsCodeFourAtOnce) {
    for (const char* name : {"trell_no_such_device", "hw:97,0"}) {
        ZylSetSoundDeviceName(name);
        auto start = Clock::now();
        CSoundOut out;
        uint32_t bufferBytes = 0;
        CZylSoundOutErr err = out.OpenSoundDevice(1, 44100, 16, 1, bufferBytes);
        EXPECT_EQ(err.GetGeneralError(), ZYL_SOUND_NODEVICE) << name;
        EXPECT_NE(err.GetOSError(), 0u) << name;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << name;
        EXPECT_FALSE(out.SoundDeviceBusy());
    }
}

// SetUp has cleared both sources, so the first answer is the fallback. The variable is still set
// when the setting is made, which shows that the setting wins. No device is opened, so the names
// need not exist.
TEST_F(AlsaSoundOutTest, DeviceNameComesFromTheSettingThenTheEnvironment) {
    EXPECT_STREQ(ZylSoundDeviceName(), "default");
    setenv("TRELL_SOUND_DEVICE", "null", 1);
    EXPECT_STREQ(ZylSoundDeviceName(), "null");
    ZylSetSoundDeviceName("plughw:0,0");
    EXPECT_STREQ(ZylSoundDeviceName(), "plughw:0,0");
}

}  // namespace
