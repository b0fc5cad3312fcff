// The commands every emulated drive answers, driven with raw CDBs.
#include <cstring>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

// The CDB allows 96 bytes, yet the reply must stop at 36. The additional length of 31 agrees with
// this, as it counts what follows the first five bytes.
TEST(Inquiry, IdentitiesMatchTheKnownDriveRowsAndReportACdRom) {
    struct Case {
        const char* model;
        const char* identity;  // bytes 8 to 35: vendor, product, revision
    } cases[] = {
        {"sony561", "SONY    CD-ROM CDU-561  1.8k"},
        {"sony8003", "SONY    CD-ROM CDU-8003 1.9a"},
        {"sony55s", "SONY    CD-ROM CDU-55S  1.0u"},
        {"matshita8004", "MATSHITACD-ROM CR-8004  1.1d"},
        {"plextor4x", "PLEXTOR CD-ROM PX-4XCH  1.01"},
        {"toshiba3401", "TOSHIBA CD-ROM XM-3401TA3593"},
        {"toshiba4101", "TOSHIBA CD-ROM XM-4101TA1096"},
        {"toshiba3501", "TOSHIBA CD-ROM XM-3501TA1875"},
        {"nec400", "NEC     CD-ROM DRIVE:4001.0 "},
        {"nec500", "NEC     CD-ROM DRIVE:5002.0 "},
        {"yamaha100", "YAMAHA  CDR100          1.11"},
    };
    for (const Case& c : cases) {
        Drive d(c.model);
        Result r = d.In({0x12, 0, 0, 0, 96, 0}, 96);
        ASSERT_TRUE(r.Good()) << c.model;
        ASSERT_EQ(r.data.size(), 36u) << c.model;
        EXPECT_EQ(r.data[0], 0x05) << c.model;  // CD-ROM
        EXPECT_EQ(r.data[4], 31) << c.model;
        EXPECT_EQ(std::string(r.data.begin() + 8, r.data.begin() + 36), c.identity) << c.model;
    }
}

// Each row is compared as a prefix of the 28 identity characters, so a revision at the end could
// not hide a match.
TEST(Inquiry, MmcAndUnknownDrivesMatchNoKnownRow) {
    const char* rows[] = {"SONY    CD-ROM CDU-561",
                          "SONY    CD-ROM CDU-8003",
                          "MATSHITACD-ROM CR-8004",
                          "PLEXTOR CD-ROM PX-4XCH",
                          "SONY    CD-ROM CDU-55S",
                          "TOSHIBA CD-ROM XM-3401TA",
                          "TOSHIBA CD-ROM XM-4101TA",
                          "NEC     CD-ROM DRIVE:400",
                          "NEC     CD-ROM DRIVE:500",
                          "TOSHIBA CD-ROM XM-3501TA",
                          "YAMAHA  CDR100"};
    for (const char* model : {"mmc", "unknown"}) {
        Drive d(model);
        Result r = d.In({0x12, 0, 0, 0, 36, 0}, 36);
        ASSERT_TRUE(r.Good());
        std::string id(r.data.begin() + 8, r.data.begin() + 36);
        for (const char* row : rows)
            EXPECT_NE(id.compare(0, std::strlen(row), row), 0) << model << " " << row;
    }
}

TEST(Inquiry, ShortAllocationTruncatesAndBadFieldsFail) {
    Drive d("sony561");
    // The buffer holds 96 bytes, but the allocation length in the CDB is 5 and sets the limit.
    Result r = d.In({0x12, 0, 0, 0, 5, 0}, 96);
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(r.data.size(), 5u);
    EXPECT_EQ(d.In({0x12, 1, 0, 0, 36, 0}, 36).Sense(), "5/24");     // EVPD
    EXPECT_EQ(d.In({0x12, 0, 0, 0, 36, 1}, 36).Sense(), "5/24");     // link bit
    EXPECT_EQ(d.In({0x12, 0, 0, 0, 36}, 36).Sense(), "5/24");        // CDB too short
    EXPECT_EQ(d.In({0x12, 0x20, 0, 0, 36, 0}, 36).Sense(), "5/25");  // LUN 1
}

// An unsupported opcode is used to provoke the error. The additional length of 10 follows 8
// leading bytes, making 18 bytes of sense data in total.
TEST(Sense, IsFixedFormatWithKeyCodesAndLength) {
    Drive d("sony561");
    Result r = d.In({0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    ASSERT_EQ(r.status, emu::SCSI_CHECK_CONDITION);
    EXPECT_EQ(r.sense[0], 0x70);
    EXPECT_EQ(r.sense[2], 0x05);
    EXPECT_EQ(r.sense[7], 10);
    EXPECT_EQ(r.sense[12], 0x20);
    EXPECT_EQ(r.sense[13], 0x00);
}

// The order of commands matters: an attention is raised by loading a disc, waits through INQUIRY,
// is reported once by the next command and is then gone. A disc present when the drive is created
// raises none.
TEST(TestUnitReady, NoDiscIsNotReadyAndALoadedDiscGivesOneUnitAttention) {
    Drive empty("sony561:none");
    EXPECT_EQ(empty.None(kTestUnitReady).Sense(), "2/3A");

    Drive d("sony561:demo");
    EXPECT_TRUE(d.None(kTestUnitReady).Good());
    EXPECT_TRUE(d.None(StartStop(0x02)).Good());  // eject
    EXPECT_EQ(d.None(kTestUnitReady).Sense(), "2/3A");
    EXPECT_EQ(d.In(ReadToc(4), 4).Sense(), "2/3A");
    EXPECT_TRUE(d.None(StartStop(0x03)).Good());           // load
    EXPECT_TRUE(d.In({0x12, 0, 0, 0, 36, 0}, 36).Good());  // INQUIRY does not see the attention
    EXPECT_EQ(d.None(kTestUnitReady).Sense(), "6/28");
    EXPECT_TRUE(d.None(kTestUnitReady).Good());

    // A disc put in by hand, and REQUEST SENSE reporting the attention in place of a command.
    d->InsertDisc(emu::MakeDemoDisc(emu::DemoKind::Data, 1));
    // The attention arrives as data with good status, and fetching it clears it, so the following
    // TEST UNIT READY succeeds.
    Result s = d.In({0x03, 0, 0, 0, 18, 0}, 18);
    ASSERT_TRUE(s.Good());
    EXPECT_EQ(s.data[2], 0x06);
    EXPECT_EQ(s.data[12], 0x28);
    EXPECT_TRUE(d.None(kTestUnitReady).Good());
}

TEST(StartStopUnit, PreventedRemovalRefusesEject) {
    Drive d("sony561:demo");
    // Byte 4 of this command sets or lifts the lock: 1 prevents removal and 0 allows it again.
    EXPECT_TRUE(d.None({0x1E, 0, 0, 0, 1, 0}).Good());
    Result r = d.None(StartStop(0x02));
    EXPECT_EQ(r.Sense(), "5/53");
    // The qualifier 0x02 tells prevented removal from the other causes that share code 0x53.
    EXPECT_EQ(r.ascq, 0x02);
    EXPECT_TRUE(d.None({0x1E, 0, 0, 0, 0, 0}).Good());
    EXPECT_TRUE(d.None(StartStop(0x02)).Good());
}

// The table is read in two steps, as a driver does: four header bytes give the first and last
// track, and the full length is worked out from them.
TEST(ReadToc, DemoDiscInLbaFormWithTheAllocationLengthsSent) {
    Drive d("sony561:demo");
    Result head = d.In(ReadToc(4), 4);
    ASSERT_TRUE(head.Good());
    ASSERT_EQ(head.data.size(), 4u);
    uint8_t first = head.data[2], last = head.data[3];
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 7);
    // With tracks 1 to 7 this is 6 * 8 + 20 = 68: a 4-byte header, seven 8-byte track entries and
    // one for the lead-out.
    uint16_t length = static_cast<uint16_t>((last - first) * 8 + 20);
    Result toc = d.In(ReadToc(length), length);
    ASSERT_TRUE(toc.Good());
    ASSERT_EQ(toc.data.size(), length);
    EXPECT_EQ((toc.data[0] << 8 | toc.data[1]) + 2, length);
    auto disc = emu::MakeDemoDisc(emu::DemoKind::Audio);
    const emu::DiscLayout& l = disc->Layout();
    for (int i = 0; i <= last - first; ++i) {
        const uint8_t* e = toc.data.data() + 4 + 8 * i;
        EXPECT_EQ(e[1], 0x10);  // ADR 1, audio
        EXPECT_EQ(e[2], first + i);
        EXPECT_EQ(static_cast<int32_t>(Be32(e + 4)), l.tracks[i].start);
    }
    // The lead-out entry comes straight after the last track, here at byte 4 + 7 * 8 = 60.
    const uint8_t* out = toc.data.data() + 4 + 8 * (last - first + 1);
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(static_cast<int32_t>(Be32(out + 4)), l.leadOut);
    // At 75 blocks a second the bounds are 40500 and 49500 blocks.
    EXPECT_GE(l.leadOut, 9 * 60 * 75);  // about ten minutes
    EXPECT_LE(l.leadOut, 11 * 60 * 75);
}

TEST(ReadToc, StartingTrackMsfFormAndErrors) {
    Drive d("sony561:demo-mixed");
    Result r = d.In(ReadToc(804, 0xAA), 804);
    ASSERT_TRUE(r.Good());
    ASSERT_EQ(r.data.size(), 12u);  // header and lead-out only
    EXPECT_EQ(r.data[6], 0xAA);
    r = d.In(ReadToc(804, 0, true), 804);
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(r.data[5], 0x14);  // data track
    // The address field is a zero byte, then minute, second and frame: block 0 is 00:02:00 in this
    // form.
    EXPECT_EQ(std::vector<uint8_t>(r.data.begin() + 8, r.data.begin() + 12),
              (std::vector<uint8_t>{0, 0, 2, 0}));
    EXPECT_EQ(d.In(ReadToc(804, 9), 804).Sense(), "5/24");  // beyond the last track
}

TEST(ReadSubChannel, CatalogueNumberWithMcvalOnlyWhenTheDiscHasOne) {
    Drive d("sony561:demo");
    Result r = d.In(SubChannel(0, 48, 1), 48);
    ASSERT_TRUE(r.Good());
    ASSERT_EQ(r.data.size(), 48u);
    // The count excludes the 4-byte header: 44 + 4 = 48. Format 0 puts the catalogue number behind
    // the position data, with its valid bit at the top of byte 16 and the digits from byte 17.
    EXPECT_EQ(r.data[3], 44);
    EXPECT_EQ(r.data[16] & 0x80, 0x80);
    EXPECT_EQ(std::string(r.data.begin() + 17, r.data.begin() + 30), "1234567890128");
    EXPECT_EQ(r.data[30], 0);  // the 13 digits end there

    Drive data("sony561:demo-data");
    r = data.In(SubChannel(0, 48, 1), 48);
    ASSERT_TRUE(r.Good());
    EXPECT_EQ(r.data[16] & 0x80, 0);

    Drive none("sony561:none");
    EXPECT_EQ(none.In(SubChannel(0, 48, 1), 48).Sense(), "2/3A");
}

// In these replies a 4-byte header and an 8-byte block descriptor come before the page, so the
// page starts at byte 12. The volumes of ports 0 and 1, page bytes 9 and 11, are thus at 21 and
// 23.
TEST(ModeSense, BlockDescriptorAndAudioPageVolumesRoundTripThroughModeSelect) {
    Drive d("sony561:demo");
    Result bd = d.In(ModeSense6(0x00, 12), 12);
    ASSERT_TRUE(bd.Good());
    ASSERT_EQ(bd.data.size(), 12u);
    EXPECT_EQ(bd.data[3], 8);
    EXPECT_EQ(bd.data[9] << 16 | bd.data[10] << 8 | bd.data[11], 2048);

    // Volume as a driver sets it: sense the audio page, change ports 0 and 1, select it back.
    Result page = d.In(ModeSense6(0x0E, 28), 28);
    ASSERT_TRUE(page.Good());
    ASSERT_EQ(page.data.size(), 28u);
    EXPECT_EQ(page.data[12] & 0x3F, 0x0E);
    std::vector<uint8_t> sel = page.data;
    // What was sensed cannot be sent back unchanged: the mode data length and the top bit of the
    // page code are reserved in a mode select, so both are cleared.
    sel[0] = 0;
    sel[12] &= 0x7F;
    sel[21] = 0x40;
    sel[23] = 0x90;
    ASSERT_TRUE(d.Out(ModeSelect6(28, 0x10), sel).Good());
    page = d.In(ModeSense6(0x0E, 28), 28);
    EXPECT_EQ(page.data[21], 0x40);
    EXPECT_EQ(page.data[23], 0x90);

    // A field that cannot change, or an unknown page, is refused and changes nothing.
    std::vector<uint8_t> bad = sel;
    // This volume change would be valid by itself. Finding 0x40 still in place afterwards shows
    // that the list is checked as a whole before any of it is applied.
    bad[21] = 0x11;
    bad[12 + 6] = 0x55;  // blocks per second: not changeable
    EXPECT_EQ(d.Out(ModeSelect6(28, 0x10), bad).Sense(), "5/26");
    EXPECT_EQ(d.In(ModeSense6(0x0E, 28), 28).data[21], 0x40);
    EXPECT_EQ(d.In(ModeSense6(0x2A, 40), 40).Sense(), "5/24");
    // The top two bits of 0xCE ask for saved values; the low six are page 0x0E, which the drive
    // does have.
    EXPECT_EQ(d.In(ModeSense6(0xCE, 28), 28).Sense(), "5/39");  // saved values
    // The CDB announces 28 bytes but only 10 are supplied.
    EXPECT_EQ(d.Out(ModeSelect6(28, 0x10), std::vector<uint8_t>(10)).Sense(), "5/1A");

    Result shortReply = d.In(ModeSense6(0x0E, 6), 28);
    EXPECT_EQ(shortReply.data.size(), 6u);
}

TEST(ReadTen, DataBlocksOfAMixedDiscAndRefusalOfAudioBlocks) {
    Drive d("unknown:demo-mixed");
    Result r = d.In(LbaCdb(0x28, 16, 2), 4096);
    ASSERT_TRUE(r.Good());
    ASSERT_EQ(r.data.size(), 4096u);
    EXPECT_EQ(std::string(r.data.begin(), r.data.begin() + 34),
              "TRELL DEMO DISC DATA BLOCK 0000016");
    EXPECT_EQ(std::string(r.data.begin() + 2048, r.data.begin() + 2082),
              "TRELL DEMO DISC DATA BLOCK 0000017");
    Result a = d.In(LbaCdb(0x28, 5000, 1), 2048);
    EXPECT_EQ(a.Sense(), "5/64");
    // This is the first block past the end: READ CAPACITY below reports the last block's address,
    // 48149, not a count.
    EXPECT_EQ(d.In(LbaCdb(0x28, 48150, 1), 2048).Sense(), "5/21");
    Result cap = d.In({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
    ASSERT_TRUE(cap.Good());
    EXPECT_EQ(Be32(cap.data.data()), 48149u);
    EXPECT_EQ(Be32(cap.data.data() + 4), 2048u);
}

// A disc is loaded and the buffer holds a full audio block, so that code 20 reflects the opcode
// alone. ModeSelect6(0) is even sent with a data-in phase, and the opcode is still what gets
// reported.
TEST(UnknownOpcodes, EachDriveRefusesTheAudioReadsItLacks) {
    struct Case {
        const char* model;
        std::vector<uint8_t> cdb;
    } cases[] = {
        {"unknown", SonyRead(0, 1)},     {"unknown", LbaCdb(0xD4, 0, 1)},
        {"unknown", ReadCd(0, 1)},       {"sony561", LbaCdb(0xD4, 0, 1)},
        {"toshiba3401", SonyRead(0, 1)}, {"nec500", SonyRead(0, 1)},
        {"mmc", SonyRead(0, 1)},         {"mmc", ModeSense6(0x0E, 28)},
        {"mmc", ModeSelect6(0)},         {"sony561", ReadCd(0, 1)},
    };
    for (const Case& c : cases) {
        Drive d(std::string(c.model) + ":demo");
        EXPECT_EQ(d.In(c.cdb, 2352).Sense(), "5/20") << c.model << " opcode " << int(c.cdb[0]);
    }
}

}  // namespace
