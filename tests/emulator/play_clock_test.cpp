// PLAY AUDIO MSF, READ SUB-CHANNEL, pause and resume on the drive's play clock.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

std::vector<uint8_t> PlayMsf(int32_t from, int32_t to) {
    auto a = Msf(from), b = Msf(to);
    return {0x47, 0, 0, a[0], a[1], a[2], b[0], b[1], b[2], 0};
}
const std::vector<uint8_t> kPause = {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const std::vector<uint8_t> kResume = {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0};

struct Position {
    uint8_t status;
    int32_t block;
    uint8_t track;
};

Position Where(Drive& d) {
    Result r = d.In(SubChannel(1, 16), 16);
    EXPECT_TRUE(r.Good()) << r.Sense();
    if (r.data.size() < 16)
        return {0, -1, 0};
    return {r.data[1], static_cast<int32_t>(Be32(r.data.data() + 8)), r.data[6]};
}

TEST(PlayClock, AdvancesSeventyFiveBlocksASecondAndPausesAndResumes) {
    Drive d("sony561:demo");
    EXPECT_EQ(Where(d).status, 0x15);  // no current audio status
    ASSERT_TRUE(d.None(PlayMsf(0, 4500)).Good());
    EXPECT_EQ(Where(d).status, 0x11);
    EXPECT_EQ(Where(d).block, 0);
    d.Clock().Advance(2'000'000);
    Position p = Where(d);
    EXPECT_EQ(p.status, 0x11);
    EXPECT_EQ(p.block, 150);
    EXPECT_EQ(p.track, 1);

    ASSERT_TRUE(d.None(kPause).Good());
    d.Clock().Advance(10'000'000);
    p = Where(d);
    EXPECT_EQ(p.status, 0x12);
    EXPECT_EQ(p.block, 150);
    // The two-byte poll a driver makes sees the status too.
    EXPECT_EQ(d.In(SubChannel(1, 2), 2).data, (std::vector<uint8_t>{0, 0x12}));

    ASSERT_TRUE(d.None(kResume).Good());
    d.Clock().Advance(1'000'000);
    EXPECT_EQ(Where(d).block, 225);

    // The end of the range: completed, reported once, then no current status.
    d.Clock().Advance(60'000'000);
    p = Where(d);
    EXPECT_EQ(p.status, 0x13);
    EXPECT_EQ(p.block, 4500);
    EXPECT_EQ(Where(d).status, 0x15);
    EXPECT_EQ(d.None(kPause).Sense(), "5/2C");  // nothing to pause
}

TEST(PlayClock, StopEjectAndBadRanges) {
    Drive d("sony561:demo-mixed");
    int32_t audio = emu::MakeDemoDisc(emu::DemoKind::Mixed)->Layout().tracks[1].start;
    EXPECT_EQ(d.None(PlayMsf(0, 100)).Sense(), "5/64");  // data track
    EXPECT_EQ(d.None(PlayMsf(audio + 10, audio)).Sense(), "5/24");
    EXPECT_EQ(d.None(PlayMsf(audio, 100000)).Sense(), "5/21");
    EXPECT_TRUE(d.None(PlayMsf(audio, audio)).Good());
    EXPECT_EQ(Where(d).status, 0x15);  // an empty range plays nothing

    ASSERT_TRUE(d.None(PlayMsf(audio, audio + 7500)).Good());
    d.Clock().Advance(4'000'000);
    EXPECT_EQ(Where(d).block, audio + 300);
    EXPECT_TRUE(d.None(StartStop(0x00)).Good());  // stop the spindle
    Position p = Where(d);
    EXPECT_EQ(p.status, 0x15);
    EXPECT_EQ(p.block, audio + 300);

    ASSERT_TRUE(d.None(PlayMsf(audio, audio + 7500)).Good());
    EXPECT_TRUE(d.None(StartStop(0x02)).Good());
    EXPECT_EQ(d.In(SubChannel(1, 16), 16).Sense(), "2/3A");
}

TEST(PlayClock, AReadInterruptsThePlay) {
    Drive d("sony561:demo");
    ASSERT_TRUE(d.None(PlayMsf(1000, 5000)).Good());
    d.Clock().Advance(1'000'000);
    ASSERT_TRUE(d.In(SonyRead(3000, 1), 2352).Good());
    EXPECT_EQ(Where(d).status, 0x15);
}

}  // namespace

namespace {

// With the sound output on (ALSA's null device needs no sound card), the commands that start
// and stop the sound stay prompt and the drive shuts down cleanly mid-play.
TEST(PlayClock, SoundOutputFollowsPlayPauseAndReads) {
    Drive d("sony561:demo,sound=null");
    ASSERT_TRUE(d.None(PlayMsf(0, 7500)).Good());
    ASSERT_TRUE(d.None(kPause).Good());
    ASSERT_TRUE(d.None(kResume).Good());
    ASSERT_TRUE(d.In(SonyRead(100, 4), 4 * 2352).Good());
    ASSERT_TRUE(d.None(PlayMsf(1000, 9000)).Good());
    EXPECT_EQ(Where(d).status, 0x11);
}

}  // namespace

namespace {

TEST(PlayClock, WithoutTheImmedBitPlayReturnsWhenThePlayHasEnded) {
    Drive d("sony561:demo");
    Result page = d.In(ModeSense6(0x0E, 28), 28);
    ASSERT_TRUE(page.Good());
    EXPECT_EQ(page.data[14] & 0x04, 0x04);  // immediate by default
    std::vector<uint8_t> sel = page.data;
    sel[0] = 0;
    sel[14] &= ~0x04;
    ASSERT_TRUE(d.Out(ModeSelect6(28, 0x10), sel).Good());
    ASSERT_TRUE(d.None(PlayMsf(300, 450)).Good());
    EXPECT_EQ(d.Clock().NowMicros(), 2'000'000);
    Position p = Where(d);
    EXPECT_EQ(p.status, 0x13);
    EXPECT_EQ(p.block, 450);
}

}  // namespace

namespace {

// What the sound output plays, captured by ALSA's file plugin: the played range, with port 0
// taking the disc's right channel at half volume and port 1 the left one at full volume.
TEST(PlayClock, SoundOutputPlaysTheRangeThroughTheAudioPagePorts) {
    std::string path =
        ::testing::TempDir() + "trell-emu-sound-" + std::to_string(::getpid()) + ".raw";
    std::remove(path.c_str());
    Drive d("sony561:demo,sound=file:FILE=" + path);
    Result page = d.In(ModeSense6(0x0E, 28), 28);
    ASSERT_TRUE(page.Good());
    std::vector<uint8_t> sel = page.data;
    sel[0] = 0;
    sel[12 + 8] = 0x02;  // port 0: right
    sel[12 + 9] = 128;
    sel[12 + 10] = 0x01;  // port 1: left
    sel[12 + 11] = 255;
    ASSERT_TRUE(d.Out(ModeSelect6(28, 0x10), sel).Good());
    ASSERT_TRUE(d.None(PlayMsf(6000, 6020)).Good());

    const size_t bytes = 20 * 2352;
    std::vector<uint8_t> heard;
    for (int i = 0; i < 500 && heard.size() < bytes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream f(path, std::ios::binary);
        heard.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::remove(path.c_str());
    ASSERT_EQ(heard.size(), bytes);
    auto disc = DiscBytes(*emu::MakeDemoDisc(emu::DemoKind::Audio), 6000 * 588LL, 20 * 588);
    auto s16 = [](const std::vector<uint8_t>& v, size_t i) {
        return static_cast<int16_t>(v[2 * i] | v[2 * i + 1] << 8);
    };
    for (size_t k = 0; k < 20 * 588; k += 7) {
        ASSERT_EQ(s16(heard, 2 * k), s16(disc, 2 * k + 1) * 128 / 255) << k;
        ASSERT_EQ(s16(heard, 2 * k + 1), s16(disc, 2 * k)) << k;
    }
}

}  // namespace
