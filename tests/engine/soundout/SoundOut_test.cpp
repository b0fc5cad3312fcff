/*
 * Drives CSoundOut against an in-memory device that records what it is given and what has been
 * heard. The fixture resets that shared device and installs its factory before each test, so this
 * has to come before OpenSoundDevice. A test then opens the output, writes PCM and moves playback
 * on through Play, which alternates SoundDeviceBusy calls with steps of the device. Results are
 * judged by the bytes heard, the position in milliseconds and the general and OS error codes.
 */
#include "engine/soundout/SoundOut.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "tests/support/TestSoundBackend.h"

namespace {

using Bytes = std::vector<uint8_t>;

ZylTestSoundDevice& Dev() {
    return CTestSoundBackend::Device();
}

class SoundOutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Dev().Reset();
        ZylSetSoundBackendFactory(CTestSoundBackend::Factory);
    }
    // Takes the test factory out again, so that it does not stay installed for tests outside this
    // fixture.
    void TearDown() override { ZylSetSoundBackendFactory(nullptr); }

    // Lets the device play frames, feeding it as it goes.
    void Play(CSoundOut& out, uint64_t frames) {
        // Each pass feeds first and then advances by no more than the device holds, so a count
        // larger than the queued audio ends at the empty device. That is what lets PlayAll pass
        // UINT64_MAX.
        while (frames > 0) {
            out.SoundDeviceBusy();  // feeds the device
            uint64_t pending = Dev().PendingFrames();
            if (pending == 0) {
                return;
            }
            uint64_t n = pending < frames ? pending : frames;
            Dev().Advance(n);
            frames -= n;
        }
        // The last step may have used up a buffer; this call lets the output notice it before the
        // test goes on.
        out.SoundDeviceBusy();
    }
    void PlayAll(CSoundOut& out) { Play(out, UINT64_MAX); }
};

Bytes Counting(size_t n, uint8_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // i * 13 alone repeats every 256 bytes. The i >> 9 term shifts the pattern by one every
        // 512 bytes, b[0] being 0 and b[512] being 1, so exchanged or repeated buffers show up in
        // a comparison.
        b[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 9));
    }
    return b;
}

TEST(SoundTime, MillisecondsOfBytes) {
    struct Case {
        uint64_t bytes;
        uint32_t perSecond, ms;
    };
    // The values fit whole seconds times 1000 plus the remaining bytes divided by the integer
    // perSecond / 1000. 88200 / 176 gives 501, and 176399 bytes give 1002 while a full 176400 give
    // exactly 1000. A rate of 0 yields 0, and a result beyond 32 bits is capped at UINT32_MAX.
    for (const Case& c :
         {Case{88200, 176400, 501}, Case{176400, 176400, 1000}, Case{176399, 176400, 1002},
          Case{170000, 176400, 965}, Case{7000, 11025, 636}, Case{1000, 500, 2000}, Case{5, 0, 0},
          Case{uint64_t{1} << 40, 2, UINT32_MAX}}) {
        EXPECT_EQ(ZylBytesToMilliseconds(c.bytes, c.perSecond), c.ms)
            << c.bytes << "/" << c.perSecond;
    }
}

TEST_F(SoundOutTest, BuffersHoldHalfASecondOfWholeFrames) {
    struct Case {
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t bufferBytes;
    };
    // Half of the bytes per second, rounded up to a whole frame: 11025 Hz in 16-bit stereo is
    // 44100 / 2 = 22050, which is not a multiple of 4 and becomes 22052. In 8-bit mono a frame is
    // one byte, so 11025 / 2 stays at 5512.
    for (const Case& c :
         {Case{1, 44100, 16, 88200}, Case{1, 22050, 16, 44100}, Case{1, 11025, 16, 22052},
          Case{0, 11025, 16, 11026}, Case{0, 11025, 8, 5512}}) {
        CSoundOut out;
        uint32_t bufferBytes = 0;
        // The returned error object tests true on failure, so ASSERT_FALSE demands success
        // throughout these tests.
        ASSERT_FALSE(out.OpenSoundDevice(c.stereo, c.rate, c.bits, 1, bufferBytes));
        EXPECT_EQ(bufferBytes, c.bufferBytes) << c.rate;
        EXPECT_EQ(Dev().format.channels, c.stereo ? 2 : 1);
        EXPECT_EQ(Dev().format.sampleRate, c.rate);
        EXPECT_EQ(Dev().format.sampleBits, c.bits);
        EXPECT_FALSE(out.CloseSoundDevice());
        EXPECT_FALSE(Dev().open);
    }
}

TEST_F(SoundOutTest, FourthWriteWaitsForAFreeBuffer) {
    CSoundOut out;
    uint32_t bufferBytes = 0;
    ASSERT_FALSE(out.OpenSoundDevice(1, 44100, 16, 1, bufferBytes));
    Bytes data = Counting(4 * bufferBytes);
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(out.WriteToSoundDevice(data.data() + i * bufferBytes, bufferBytes));
    }
    EXPECT_TRUE(out.SoundDeviceBusy());
    // Taken after the feeding call above, so any growth could only come from the refused write.
    uint64_t written = Dev().writtenBytes;
    CZylSoundOutErr busy = out.WriteToSoundDevice(data.data() + 3 * bufferBytes, bufferBytes);
    EXPECT_EQ(busy.GetGeneralError(), ZYL_SOUND_BUSY);
    EXPECT_EQ(busy.GetGeneralErrorClass(), ZYL_ERRCLASS_SOUNDOUT);
    EXPECT_EQ(Dev().writtenBytes, written);

    Play(out, bufferBytes / 4 - 1);  // one frame short of the first buffer
    EXPECT_EQ(out.WriteToSoundDevice(data.data() + 3 * bufferBytes, bufferBytes).GetGeneralError(),
              ZYL_SOUND_BUSY);
    // The 22050th frame completes the first buffer of 88200 bytes, and only then is the fourth
    // write accepted.
    Play(out, 1);
    ASSERT_FALSE(out.WriteToSoundDevice(data.data() + 3 * bufferBytes, bufferBytes));
    PlayAll(out);
    EXPECT_FALSE(out.SoundDeviceBusy());
    // Equality also shows that the two refused writes left nothing in the queue.
    EXPECT_EQ(Dev().heard, data);
    uint32_t ms = 0;
    out.GetBytePosition(ms);
    EXPECT_EQ(ms, 2000u);
}

TEST_F(SoundOutTest, PauseResumeAndStop) {
    CSoundOut out;
    uint32_t bufferBytes = 0;
    ASSERT_FALSE(out.OpenSoundDevice(1, 44100, 16, 1, bufferBytes));
    Bytes data = Counting(2 * bufferBytes);
    ASSERT_FALSE(out.WriteToSoundDevice(data.data(), bufferBytes));
    Play(out, 1000);
    uint32_t ms = 0;
    out.GetBytePosition(ms);
    EXPECT_EQ(ms, 22u);  // 4000 bytes

    // Paused: nothing more is heard and writes are refused; what the device held is played
    // again after the resume, so nothing is lost or heard twice.
    ASSERT_FALSE(out.Pause());
    EXPECT_EQ(out.WriteToSoundDevice(data.data() + bufferBytes, bufferBytes).GetGeneralError(),
              ZYL_SOUND_PAUSED);
    // Pausing empties the device, and the busy call that follows must not feed it again. The
    // output still counts as busy because its queued audio is unheard.
    EXPECT_EQ(Dev().PendingFrames(), 0u);
    out.SoundDeviceBusy();
    EXPECT_EQ(Dev().PendingFrames(), 0u);
    EXPECT_TRUE(out.SoundDeviceBusy());
    ASSERT_FALSE(out.Resume());
    ASSERT_FALSE(out.WriteToSoundDevice(data.data() + bufferBytes, bufferBytes));
    PlayAll(out);
    EXPECT_EQ(Dev().heard, data);

    // Stopped: everything queued is thrown away and every write fails from then on.
    ASSERT_FALSE(out.WriteToSoundDevice(data.data(), bufferBytes));
    Play(out, 10);
    ASSERT_FALSE(out.Stop());
    EXPECT_FALSE(out.SoundDeviceBusy());
    EXPECT_EQ(out.WriteToSoundDevice(data.data(), 4).GetGeneralError(), ZYL_SOUND_STOPPED);
    // Resume succeeds after Stop but does not undo it; the next write is still refused as stopped.
    ASSERT_FALSE(out.Resume());
    EXPECT_EQ(out.WriteToSoundDevice(data.data(), 4).GetGeneralError(), ZYL_SOUND_STOPPED);
    // Two full buffers make 176400 bytes, or 1000 ms, and the remaining 40 bytes divided by 176
    // add 0.
    out.GetBytePosition(ms);
    EXPECT_EQ(ms, 1000u);  // the 10 frames heard after the second write count 40 bytes
}

TEST_F(SoundOutTest, SamplesReachTheDeviceInItsEncoding) {
    struct Case {
        const char* what;
        uint16_t flags, bits;
        Bytes in, out;
    };
    // The same flags value acts differently by sample size: 2 swaps bytes at 16 bits and flips the
    // top bit at 8 bits, where 0x00 becomes 0x80 and 0xFF becomes 0x7F.
    const Case cases[] = {
        {"16-bit big-endian is swapped", 2, 16, {0x12, 0x34, 0xAB, 0xCD}, {0x34, 0x12, 0xCD, 0xAB}},
        {"16-bit little-endian is copied",
         1,
         16,
         {0x12, 0x34, 0xAB, 0xCD},
         {0x12, 0x34, 0xAB, 0xCD}},
        {"8-bit signed becomes unsigned", 2, 8, {0x00, 0xFF, 0x80, 0x7F}, {0x80, 0x7F, 0x00, 0xFF}},
        {"8-bit unsigned is copied", 3, 8, {0x00, 0xFF, 0x80, 0x7F}, {0x00, 0xFF, 0x80, 0x7F}},
    };
    for (const Case& c : cases) {
        // The device is shared by all rows, so it starts afresh for each and heard holds only the
        // bytes of this one.
        Dev().Reset();
        CSoundOut out;
        uint32_t bufferBytes = 0;
        ASSERT_FALSE(out.OpenSoundDevice(0, 11025, c.bits, c.flags, bufferBytes));
        ASSERT_FALSE(out.WriteToSoundDevice(c.in.data(), static_cast<uint32_t>(c.in.size())));
        PlayAll(out);
        EXPECT_EQ(Dev().heard, c.out) << c.what;
    }
}

TEST_F(SoundOutTest, OddByteOfASwappedCopyStaysInsideTheCount) {
    CSoundOut out;
    uint32_t bufferBytes = 0;
    ASSERT_FALSE(out.OpenSoundDevice(0, 11025, 16, 2, bufferBytes));
    // A damaged length: the last byte is not half of a sample and is not played.
    Bytes in = {0x12, 0x34, 0x56};
    // The vector holds exactly three bytes, so swapping a second pair would read past its end.
    ASSERT_FALSE(out.WriteToSoundDevice(in.data(), 3));
    PlayAll(out);
    EXPECT_EQ(Dev().heard, (Bytes{0x34, 0x12}));
    // The dropped byte must not count as unplayed audio, or the output would stay busy for good.
    EXPECT_FALSE(out.SoundDeviceBusy());
}

TEST_F(SoundOutTest, VolumeSetBeforeTheFirstWriteIsApplied) {
    CSoundOut out;
    uint32_t bufferBytes = 0;
    ASSERT_FALSE(out.OpenSoundDevice(1, 44100, 16, 1, bufferBytes));
    // The low 16 bits scale the left channel and the high 16 bits the right. 1000 * 0x8000 /
    // 0x10000 is 500, stored as F4 01.
    ASSERT_FALSE(out.SetVolume(0x00008000));  // left half, right silent
    uint32_t v = 0;
    out.GetVolume(v);
    EXPECT_EQ(v, 0x00008000u);
    Bytes in = {0xE8, 0x03, 0xE8, 0x03, 0x18, 0xFC, 0x18, 0xFC};  // 1000, 1000, -1000, -1000
    ASSERT_FALSE(out.WriteToSoundDevice(in.data(), 8));
    PlayAll(out);
    EXPECT_EQ(Dev().heard, (Bytes{0xF4, 0x01, 0, 0, 0x0C, 0xFE, 0, 0}));  // 500, 0, -500, 0
}

TEST_F(SoundOutTest, OpenFailuresAreReportedAndAllocateNothing) {
    struct Case {
        ZylPcmOpenResult result;
        uint32_t os;
        uint8_t stereo;
        uint32_t rate;
        uint16_t bits;
        uint32_t code, codeOs;
        bool asked;  // the device was asked at all
    };
    // The last two rows have a device that would open, yet 12-bit samples and a rate of 0 are
    // turned down before it is asked. Their EINVAL therefore comes from the output itself, as the
    // device's own error is 0.
    for (const Case& c : {Case{ZYL_PCM_OPEN_FAILED, ENOENT, 1, 44100, 16, 4, ENOENT, true},
                          Case{ZYL_PCM_OPEN_FAILED, EBUSY, 1, 44100, 16, 4, EBUSY, true},
                          Case{ZYL_PCM_BAD_FORMAT, EINVAL, 1, 44100, 16, 6, EINVAL, true},
                          Case{ZYL_PCM_OPEN_OK, 0, 1, 44100, 12, 6, EINVAL, false},
                          Case{ZYL_PCM_OPEN_OK, 0, 0, 0, 16, 6, EINVAL, false}}) {
        Dev().Reset();
        Dev().openResult = c.result;
        Dev().openError = c.os;
        CSoundOut out;
        uint32_t bufferBytes = 7;
        CZylSoundOutErr err = out.OpenSoundDevice(c.stereo, c.rate, c.bits, 1, bufferBytes);
        EXPECT_EQ(err.GetGeneralError(), c.code) << c.os << "/" << c.bits;
        EXPECT_EQ(err.GetOSError(), c.codeOs);
        EXPECT_EQ(Dev().opens, c.asked ? 1u : 0u);
        // After a failed open the output is idle and refuses writes, so a caller waiting for it to
        // finish does not wait forever.
        EXPECT_FALSE(out.SoundDeviceBusy());
        uint8_t b[4] = {};
        EXPECT_TRUE(out.WriteToSoundDevice(b, 4));
    }
}

TEST_F(SoundOutTest, FailedDeviceEndsPlaybackInsteadOfHanging) {
    CSoundOut out;
    uint32_t bufferBytes = 0;
    ASSERT_FALSE(out.OpenSoundDevice(1, 44100, 16, 1, bufferBytes));
    Bytes data = Counting(bufferBytes);
    ASSERT_FALSE(out.WriteToSoundDevice(data.data(), bufferBytes));
    EXPECT_TRUE(out.SoundDeviceBusy());
    Dev().failWithErrno = EIO;  // unplugged
    // The buffer was never played to its end, but a caller polling until the output is idle must
    // still get out of its loop.
    EXPECT_FALSE(out.SoundDeviceBusy());
    // Writing after the failure reports success and leaves the output idle, so a loop of writes
    // also runs to its end.
    EXPECT_FALSE(out.WriteToSoundDevice(data.data(), bufferBytes));
    EXPECT_FALSE(out.SoundDeviceBusy());
}

}  // namespace
