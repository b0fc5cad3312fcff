// Each personality's own audio read, its mode switching and its failures in the wrong mode.
#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

// Being declared in this unnamed namespace, it hides the function of the same name that the using
// directive brings in from emutest. The disc is made on the first call and then kept as the
// reference that reads are compared with.
const std::shared_ptr<emu::Disc>& Demo() {
    static std::shared_ptr<emu::Disc> d = emu::MakeDemoDisc(emu::DemoKind::Audio);
    return d;
}

// A block is 588 sample frames of 4 bytes, 2352 bytes in all. Blocks(1000, 10) therefore starts at
// frame 588000 and returns 23520 bytes.
std::vector<uint8_t> Blocks(int32_t block, uint32_t count) {
    return DiscBytes(*Demo(), static_cast<int64_t>(block) * 588, count * 588);
}

TEST(SonyRead, DeliversTheBlocksBetweenTwoMsfAddresses) {
    for (const char* model :
         {"sony561", "sony8003", "sony55s", "matshita8004", "plextor4x", "yamaha100"}) {
        Drive d(std::string(model) + ":demo");
        Result r = d.In(SonyRead(1000, 10), 10 * 2352);
        ASSERT_TRUE(r.Good()) << model << " " << r.Sense();
        EXPECT_EQ(r.data, Blocks(1000, 10)) << model;
    }
    Drive d("sony561:demo");
    EXPECT_EQ(d.In(SonyRead(0, 10), 23520).data, Blocks(0, 10));
    // Both addresses are the same here; the end address is exclusive, so nothing is transferred
    // and the command still succeeds.
    EXPECT_TRUE(d.In(SonyRead(5, 0), 0).Good());  // an empty range
    // The addresses are 00:02:10 and 00:02:05, which are blocks 10 and 5.
    EXPECT_EQ(d.In({0xD9, 0, 0, 0, 2, 10, 0, 0, 2, 5, 0, 0}, 23520).Sense(),
              "5/24");  // end before start
    EXPECT_EQ(d.In({0xD9, 0, 0, 0, 61, 0, 0, 0, 62, 0, 0, 0}, 23520).Sense(),
              "5/24");                                                // seconds 61
    EXPECT_EQ(d.In(SonyRead(44990, 20), 20 * 2352).Sense(), "5/21");  // past the lead-out
    Drive mixed("sony561:demo-mixed");
    EXPECT_EQ(mixed.In(SonyRead(100, 2), 2 * 2352).Sense(), "5/64");  // data blocks
}

TEST(SonyRead, TheLeadInPregapReadsAsSilence) {
    Drive d("sony561:demo");
    // Block 0 sits at 00:02:00, or 150 blocks in, so these ten addresses are blocks -150 to -141.
    // They must succeed with zeros instead of being refused as out of range.
    Result r = d.In({0xD9, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0}, 23520);  // 00:00:00 to 00:00:10
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(r.data, std::vector<uint8_t>(23520, 0));
}

TEST(YamahaRead, FailsOnlyWhenTheBlockBeforeTheLeadOutIsIncluded) {
    Drive d("yamaha100:demo");
    int32_t leadOut = Demo()->Layout().leadOut;
    // Ten blocks from leadOut - 11 end with block leadOut - 2, just short of the one that fails.
    // Starting one block later takes in leadOut - 1, and the whole read is refused.
    EXPECT_TRUE(d.In(SonyRead(leadOut - 11, 10), 23520).Good());
    Result r = d.In(SonyRead(leadOut - 10, 10), 23520);
    EXPECT_EQ(r.Sense(), "5/63");
    EXPECT_EQ(d.In(SonyRead(leadOut - 1, 1), 2352).Sense(), "5/63");
    // The same range on another model succeeds, which ties the failure to the Yamaha personality
    // and not to the disc.
    Drive sony("sony561:demo");
    EXPECT_TRUE(sony.In(SonyRead(leadOut - 10, 10), 23520).Good());
}

// The 12-byte parameter list that selects density `density` and block length `length`.
std::vector<uint8_t> BlockDescriptor(uint8_t density, uint32_t length) {
    // The fourth header byte gives the descriptor's length, 8. The block length is big-endian in
    // the last three bytes: 2352 is 0x000930, sent as 00 09 30.
    return {0,
            0,
            0,
            8,
            density,
            0,
            0,
            0,
            0,
            static_cast<uint8_t>(length >> 16),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(length)};
}

// Each model goes through the whole cycle of refused read, mode select, matching read and restore,
// because the mode persists between commands and decides what the same READ(10) does.
TEST(ToshibaRead, AudioBlocksNeedDensity82AndBlockLength2352) {
    for (const char* model : {"toshiba3401", "toshiba4101", "toshiba3501"}) {
        Drive d(std::string(model) + ":demo");
        EXPECT_EQ(d.In(LbaCdb(0x28, 300, 27), 27 * 2352).Sense(), "5/64") << model;
        // A raw block length alone is not audio mode.
        ASSERT_TRUE(d.Out(ModeSelect6(12), BlockDescriptor(0x00, 2352)).Good());
        EXPECT_EQ(d.In(LbaCdb(0x28, 300, 27), 27 * 2352).Sense(), "5/64") << model;

        ASSERT_TRUE(d.Out(ModeSelect6(12), BlockDescriptor(0x82, 2352)).Good());
        Result bd = d.In(ModeSense6(0, 12), 12);
        EXPECT_EQ(bd.data[4], 0x82);
        EXPECT_EQ(bd.data[9] << 16 | bd.data[10] << 8 | bd.data[11], 2352);
        Result r = d.In(LbaCdb(0x28, 300, 27), 27 * 2352);
        ASSERT_TRUE(r.Good()) << r.Sense();
        EXPECT_EQ(r.data, Blocks(300, 27));

        // Back to 2048-byte data blocks as a driver restores them.
        ASSERT_TRUE(d.Out(ModeSelect6(12), BlockDescriptor(0x00, 2048)).Good());
        // 2048 is 0x000800, so the middle byte of the three-byte length is 0x08.
        EXPECT_EQ(d.In(ModeSense6(0, 12), 12).data[10], 0x08);
        EXPECT_EQ(d.In(LbaCdb(0x28, 300, 1), 2352).Sense(), "5/64");
    }
    Drive d("toshiba3401:demo");
    // Density and length are checked as a pair: 0x82 is refused with 2048, and 0x07 is refused
    // even with 2352. The Sony model refuses density 0x82 altogether.
    EXPECT_EQ(d.Out(ModeSelect6(12), BlockDescriptor(0x82, 2048)).Sense(), "5/26");
    EXPECT_EQ(d.Out(ModeSelect6(12), BlockDescriptor(0x07, 2352)).Sense(), "5/26");
    Drive sony("sony561:demo");
    EXPECT_EQ(sony.Out(ModeSelect6(12), BlockDescriptor(0x82, 2352)).Sense(), "5/26");
}

// Byte 2 names page 0x0F and byte 8 allows 12 bytes, exactly the size of the list NecPage builds
// for the matching select.
const std::vector<uint8_t> kNecSense = {0xCA, 0x08, 0x0F, 0, 0, 0, 0, 0, 12, 0};
const std::vector<uint8_t> kNecSelect = {0xC5, 0x10, 0, 0, 0, 0, 0, 0, 12, 0};
// Four header bytes with no block descriptor are followed by the page code, its length 6 and six
// bytes of page, 12 in all. The mode is therefore byte 6 both here and in the sensed reply.
std::vector<uint8_t> NecPage(uint8_t mode) {
    return {0, 0, 0, 0, 0x0F, 6, mode, 0, 0, 0, 0, 0};
}

TEST(NecRead, ReadsAudioOnlyWhileTheVendorModeByteIs20) {
    for (const char* model : {"nec400", "nec500"}) {
        Drive d(std::string(model) + ":demo");
        Result page = d.In(kNecSense, 12);
        ASSERT_TRUE(page.Good());
        ASSERT_EQ(page.data.size(), 12u);
        EXPECT_EQ(page.data[3], 0);  // no block descriptor
        EXPECT_EQ(page.data[4], 0x0F);
        EXPECT_EQ(page.data[5], 6);
        // The mode found at the start is kept and sent back after the read, and the last read of
        // the loop shows that audio is then refused again.
        uint8_t saved = page.data[6];
        EXPECT_EQ(saved, 0x00);
        EXPECT_EQ(d.In(LbaCdb(0xD4, 2000, 20), 20 * 2352).Sense(), "5/64");

        ASSERT_TRUE(d.Out(kNecSelect, NecPage(0x20)).Good());
        EXPECT_EQ(d.In(kNecSense, 12).data[6], 0x20);
        Result r = d.In(LbaCdb(0xD4, 2000, 20), 20 * 2352);
        ASSERT_TRUE(r.Good()) << r.Sense();
        EXPECT_EQ(r.data, Blocks(2000, 20));

        ASSERT_TRUE(d.Out(kNecSelect, NecPage(saved)).Good());
        EXPECT_EQ(d.In(LbaCdb(0xD4, 2000, 20), 20 * 2352).Sense(), "5/64");
    }
    Drive d("nec500:demo");
    std::vector<uint8_t> bad = NecPage(0x20);
    bad[5] = 8;  // wrong page length
    EXPECT_EQ(d.Out(kNecSelect, bad).Sense(), "5/26");
    EXPECT_EQ(d.In({0xCA, 0x08, 0x0E, 0, 0, 0, 0, 0, 12, 0}, 12).Sense(), "5/24");
    // The select is sent with a data-in phase, so the drive gets no parameter list and reports a
    // length error.
    EXPECT_EQ(d.In(kNecSelect, 12).Sense(), "5/1A");  // parameters sent the wrong way
}

TEST(MmcRead, ReadCdDeliversAudioAndChecksTheSectorType) {
    Drive d("mmc:demo-mixed");
    auto mixed = emu::MakeDemoDisc(emu::DemoKind::Mixed);
    // Track index 1 is the first audio track of the mixed disc; block 10, used below, lies in the
    // data track before it.
    int32_t audio = mixed->Layout().tracks[1].start;
    Result r = d.In(ReadCd(audio, 8), 8 * 2352);
    ASSERT_TRUE(r.Good()) << r.Sense();
    EXPECT_EQ(r.data, DiscBytes(*mixed, static_cast<int64_t>(audio) * 588, 8 * 588));
    EXPECT_TRUE(d.In(ReadCd(audio, 8, 0), 8 * 2352).Good());  // any type
    EXPECT_EQ(d.In(ReadCd(10, 1, 1), 2352).Sense(), "5/64");  // CD-DA expected, data found
    EXPECT_EQ(d.In(ReadCd(audio, 1, 2), 2352).Sense(), "5/64");
    // Type 2 is Mode 1 data, and field byte 0x10 asks for user data alone, hence 2048 bytes per
    // block.
    Result data = d.In(ReadCd(10, 1, 2, 0x10), 2048);
    ASSERT_TRUE(data.Good());
    EXPECT_EQ(std::string(data.data.begin(), data.data.begin() + 26), "TRELL DEMO DISC DATA BLOCK");
    // 0xF8 adds sync, headers and error correction to the user data, so the reply is the whole
    // 2352-byte sector as the disc stores it.
    Result raw = d.In(ReadCd(10, 1, 0, 0xF8), 2352);
    ASSERT_TRUE(raw.Good());
    EXPECT_EQ(raw.data, DiscBytes(*mixed, 10 * 588, 588));
    EXPECT_EQ(d.In(ReadCd(audio, 1, 1, 0x16), 2352).Sense(), "5/24");  // reserved error field
    // The end address is exclusive, as in the Sony read: audio + 100 to audio + 104 is four
    // blocks.
    auto from = Msf(audio + 100), to = Msf(audio + 104);
    Result msf = d.In({0xB9, 1 << 2, 0, from[0], from[1], from[2], to[0], to[1], to[2], 0x10, 0, 0},
                      4 * 2352);
    ASSERT_TRUE(msf.Good()) << msf.Sense();
    EXPECT_EQ(msf.data, DiscBytes(*mixed, (audio + 100) * 588LL, 4 * 588));
}

TEST(MmcModePages, CapabilitiesPageSaysCdDaCommandsAreSupported) {
    Drive d("mmc:demo");
    Result r = d.In({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 64, 0}, 64);
    ASSERT_TRUE(r.Good()) << r.Sense();
    // The ten-byte mode sense has an 8-byte header, and the page must supply at least 22 bytes
    // after it.
    ASSERT_GE(r.data.size(), 8u + 22u);
    EXPECT_EQ(r.data[6] << 8 | r.data[7], 0);  // no block descriptors
    const uint8_t* page = r.data.data() + 8;
    EXPECT_EQ(page[0] & 0x3F, 0x2A);
    EXPECT_EQ(page[5] & 0x01, 0x01);  // CD-DA commands supported
    // The length field does not count its own two bytes.
    EXPECT_EQ((r.data[0] << 8 | r.data[1]) + 2, static_cast<int>(r.data.size()));

    // The audio page through the 10-byte commands, as a volume change does it.
    Result a = d.In({0x5A, 0, 0x0E, 0, 0, 0, 0, 0, 24, 0}, 24);
    ASSERT_TRUE(a.Good());
    ASSERT_EQ(a.data.size(), 24u);
    std::vector<uint8_t> sel = a.data;
    // The mode data length is reserved in a mode select, so the sensed header is cleared before it
    // is sent back.
    sel[0] = sel[1] = 0;
    // Byte 9 of the audio page is the volume of port 0; behind the 8-byte header it is index 17,
    // which is read back below.
    sel[8 + 9] = 0x33;
    ASSERT_TRUE(d.Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0}, sel).Good());
    EXPECT_EQ(d.In({0x5A, 0, 0x0E, 0, 0, 0, 0, 0, 24, 0}, 24).data[17], 0x33);
    // The capabilities cannot be changed.
    std::vector<uint8_t> caps(r.data.begin(), r.data.begin() + 30);
    caps[0] = caps[1] = 0;
    // Only this one bit differs from what the drive itself reported, so the refusal must come from
    // the attempted change.
    caps[8 + 5] ^= 0x01;
    EXPECT_EQ(d.Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 30, 0}, caps).Sense(), "5/26");
}

}  // namespace
