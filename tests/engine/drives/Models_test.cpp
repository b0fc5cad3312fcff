// The drive models: their read commands, their audio mode switching, presync rules, and the table
// that picks a model for a drive.
#include <gtest/gtest.h>

#include <memory>

#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/KnownCDTypes.h"
#include "engine/drives/MMCCDRom.h"
#include "engine/drives/NEC3XCDRom.h"
#include "engine/drives/Sony561CDRom.h"
#include "engine/drives/Toshiba3401CDRom.h"
#include "tests/engine/drives/FakeCDInterface.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Types without a case of their own, CDRomTypeUnknown included, get the MMC model. The open result
// is dropped here, so a caller sees a failed open only through later calls. The drive works on the
// caller's io until it is destroyed, so declare io before the drive.
std::unique_ptr<CCDRom> MakeDrive(uint8_t type, fake::FakeCDInterface& io) {
    CZylErr result;
    switch (type) {
        case CDRomTypeSony561:
            return std::make_unique<CSony561CDRom>(0, &io, result, nullptr);
        case CDRomTypeToshiba3401:
            return std::make_unique<CToshiba3401CDRom>(0, &io, result, nullptr);
        case CDRomTypeNEC3X:
            return std::make_unique<CNEC3XCDRom>(0, &io, result, nullptr);
        default:
            return std::make_unique<CMMCCDRom>(0, &io, result, nullptr);
    }
}

TEST(DriveModels, ReadCommands) {
    struct Case {
        uint8_t type;
        uint32_t start;
        uint16_t count;
        Bytes cdb;
    };
    // Worked numbers: MSF adds 150 blocks, so 299990 becomes 300140 = 66*4500 + 41*75 + 65, giving
    // 66:41:65, and the end 300017 becomes 66:42:17. The other commands carry the block number
    // big-endian, 300000 = 0x000493E0, and the count 27 = 0x1B.
    const Case cases[] = {
        // Sony: start and end (first block not read) as MSF, block 0 = 00:02:00.
        {CDRomTypeSony561, 0, 10, {0xD9, 0, 0, 0, 2, 0, 0, 0, 2, 10, 0, 0}},
        {CDRomTypeSony561, 299990, 27, {0xD9, 0, 0, 66, 41, 65, 0, 66, 42, 17, 0, 0}},
        {CDRomTypeToshiba3401, 300000, 27, {0x28, 0, 0x00, 0x04, 0x93, 0xE0, 0, 0, 0x1B, 0}},
        {CDRomTypeNEC3X, 300000, 27, {0xD4, 0, 0x00, 0x04, 0x93, 0xE0, 0, 0, 0x1B, 0}},
        {CDRomTypeMMC, 300000, 27, {0xBE, 0x04, 0x00, 0x04, 0x93, 0xE0, 0, 0, 0x1B, 0x10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " start " << c.start);
        fake::FakeCDInterface io(fake::MakeDisc(100), 27);
        // The fake disc holds only 100 blocks; the reported lead-out is raised so that starts near
        // 300000 lie inside the audio range, since ReadAudioData refuses a start past the end.
        io.leadOut = 310000;
        auto drive = MakeDrive(c.type, io);
        CCDToc toc;
        drive->GetCDToc(toc);
        drive->SetAudioReadMode();
        CCDBuffer buffer;
        ASSERT_FALSE(drive->ReadAudioData(buffer, c.start, c.count));
        // A single read at the unshifted start, even for the NEC model with its forced presync:
        // the first piece has no earlier tail to overlap with.
        ASSERT_EQ(io.reads.size(), 1u);
        EXPECT_EQ(io.reads[0].cdb, c.cdb);
        EXPECT_EQ(io.reads[0].dataLength, c.count * CD_BLOCK_BYTES);
        EXPECT_EQ(buffer.SyncTransferLength(), c.count);
    }
}

TEST(DriveModels, ToshibaSwitchesToAudioBlocksOnceAndRestores) {
    fake::FakeCDInterface io(fake::MakeDisc(100), 27);
    io.blockSize = 2048;
    auto drive = MakeDrive(CDRomTypeToshiba3401, io);
    ASSERT_FALSE(drive->SetAudioReadMode());
    ASSERT_FALSE(drive->SetAudioReadMode());
    // Two calls but one command: the second finds audio mode already set and sends nothing.
    ASSERT_EQ(io.modeSelects.size(), 1u);
    EXPECT_EQ(io.modeSelects[0].cdb[1], 0);
    // A 4-byte header whose last byte announces an 8-byte block descriptor; the descriptor ends in
    // the new block length, 0x000930 = 2352.
    EXPECT_EQ(io.modeSelects[0].data, (Bytes{0, 0, 0, 8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30}));
    io.blockSize = 2352;  // as the drive now reports
    ASSERT_FALSE(drive->SetNormalReadMode());
    EXPECT_EQ(io.blockSize, 2048u);
    // A value neither mode uses, so a second restore would show up as 2048 overwriting it.
    io.blockSize = 512;
    ASSERT_FALSE(drive->SetNormalReadMode());
    EXPECT_EQ(io.blockSize, 512u) << "restored only once";
}

TEST(DriveModels, NecVendorModePageAndForcedPresync) {
    fake::FakeCDInterface io(fake::MakeDisc(100), 27);
    io.necMode = 0x00;
    auto drive = MakeDrive(CDRomTypeNEC3X, io);
    EXPECT_EQ(drive->AlwaysPresync(), 1);
    EXPECT_EQ(drive->IsPresyncOn(), 1);
    // Must have no effect: this model keeps presync on whatever the caller asks.
    drive->PresyncOff();
    EXPECT_EQ(drive->IsPresyncOn(), 1);

    ASSERT_FALSE(drive->SetAudioReadMode());
    ASSERT_FALSE(drive->SetNormalReadMode());
    // One query and one select on entering audio mode, then one select on leaving it.
    ASSERT_EQ(io.passthrough.size(), 3u);
    EXPECT_EQ(io.passthrough[0].cdb, (Bytes{0xCA, 0x08, 0x0F, 0, 0, 0, 0, 0, 12, 0}));
    EXPECT_EQ(io.passthrough[0].dataLength, 12u);
    const Bytes select{0xC5, 0x10, 0, 0, 0, 0, 0, 0, 12, 0};
    EXPECT_EQ(io.passthrough[1].cdb, select);
    // 4 header bytes, page code 0x0F, page length 6 and six page bytes make the 12 announced in
    // the command. Only the first page byte differs between the modes: 0x20 for audio, then back
    // to the 0x00 that io.necMode held.
    EXPECT_EQ(io.passthrough[1].data, (Bytes{0, 0, 0, 0, 0x0F, 6, 0x20, 0, 0, 0, 0, 0}));
    EXPECT_EQ(io.passthrough[2].cdb, select);
    EXPECT_EQ(io.passthrough[2].data, (Bytes{0, 0, 0, 0, 0x0F, 6, 0x00, 0, 0, 0, 0, 0}));
}

TEST(DriveModels, OnlyNecForcesPresync) {
    for (uint8_t type : {CDRomTypeSony561, CDRomTypeToshiba3401, CDRomTypeMMC}) {
        fake::FakeCDInterface io(fake::MakeDisc(10), 27);
        auto drive = MakeDrive(type, io);
        EXPECT_EQ(drive->AlwaysPresync(), 0);
        // Switched on first, so that the check after PresyncOff proves a change and not just the
        // default.
        drive->PresyncOn();
        EXPECT_EQ(drive->IsPresyncOn(), 1);
        drive->PresyncOff();
        EXPECT_EQ(drive->IsPresyncOn(), 0);
    }
}

TEST(DriveObject, PlaybackAndTableOfContents) {
    fake::FakeCDInterface io(fake::MakeDisc(1000), 27);
    auto drive = MakeDrive(CDRomTypeSony561, io);
    CCDToc toc;
    ASSERT_FALSE(drive->GetCDToc(toc));
    EXPECT_EQ(drive->GetLastAddrBlock(), 1000u);

    // A play to the lead-out stops at the block before it.
    CCDTime from;
    CCDTime to;
    from.SetTime(10);
    to.SetTime(1000);
    ASSERT_FALSE(drive->PlayAudio(from, to));
    EXPECT_EQ(io.plays.back(), std::make_pair(10u, 999u));

    CCDTime position;
    ASSERT_FALSE(drive->GetPlaybackTime(position));
    EXPECT_STREQ(position.Text(), "01:02:00");
    // A failed query has to leave the caller's position as it was, hence the same text below.
    io.failPosition = true;
    EXPECT_TRUE(drive->GetPlaybackTime(position));
    EXPECT_STREQ(position.Text(), "01:02:00");

    // No disc: success with an invalid table, the end of audio stays.
    io.hasDisc = false;
    EXPECT_FALSE(drive->GetCDToc(toc));
    EXPECT_FALSE(toc.TocValid());
    EXPECT_EQ(drive->GetLastAddrBlock(), 1000u);

    // Destroyed by hand because the close happens in the destructor, which would otherwise run
    // after the checks.
    drive.reset();
    EXPECT_EQ(io.opened, std::vector<uint32_t>{0});
    EXPECT_EQ(io.closed, std::vector<uint32_t>{0});
}

TEST(KnownCDTypes, BuiltInTableAndLaterRowsWin) {
    struct Case {
        const char* identity;
        uint8_t type;
    };
    // A row matches on the leading characters of the identity, so firmware revisions don't matter,
    // but an identity cut off before the row's text ends, such as "XM-34", stays unknown.
    const Case cases[] = {
        {"SONY    CD-ROM CDU-561 1.8k", CDRomTypeSony561},
        {"SONY    CD-ROM CDU-55E 1.0a", CDRomTypeUnknown},
        {"TOSHIBA CD-ROM XM-3401TA0283", CDRomTypeToshiba3401},
        {"TOSHIBA CD-ROM XM-3501TA1017", CDRomTypeToshiba3401},
        {"NEC     CD-ROM DRIVE:5001.0 ", CDRomTypeNEC3X},
        {"YAMAHA  CDR100          1.11", CDRomTypeSony561},
        {"TOSHIBA CD-ROM XM-34", CDRomTypeUnknown},
        {"", CDRomTypeUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCDType(c.identity, g_builtinCDTypes, g_builtinCDTypeCount), c.type)
            << c.identity;
    }
    // The number is how many leading characters are compared: 8 for the vendor alone, 19 up to
    // "XM-6".
    const KnownCDTypes rows[] = {
        {"TOSHIBA ", 8, CDRomTypeToshiba3401, 0},
        {"TOSHIBA CD-ROM XM-6", 19, CDRomTypeMMC, 0},
    };
    // Both rows match this identity and the later, more specific one decides; the XM-3401 below
    // matches only the first.
    EXPECT_EQ(FindCDType("TOSHIBA CD-ROM XM-6202B", rows, 2), CDRomTypeMMC);
    EXPECT_EQ(FindCDType("TOSHIBA CD-ROM XM-3401", rows, 2), CDRomTypeToshiba3401);
    EXPECT_EQ(CDTypeFromName("mmc"), CDRomTypeMMC);
    EXPECT_EQ(CDTypeFromName("NEC3X"), CDRomTypeNEC3X);
    // Names are accepted in lower or upper case but must be complete; a mere beginning is not
    // enough.
    EXPECT_EQ(CDTypeFromName("NEC"), CDRomTypeUnknown);
}

}  // namespace
