// The real driver modules through the device interface, as the program uses it: zyldrv32 with
// the machine's drives, and zyldrvemu with the emulated drives of TRELL_EMULATE after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/disc/CDToc.h"
#include "engine/interface/CDBuffer.h"
#include "engine/interface/SCSIInterface.h"

namespace {

// A name starting with "sr", such as sr0, counts as an optical drive; failing that, the mere
// existence of the scsi_generic class folder counts, even if it is empty. Tests that depend on
// exact drive IDs or on an empty list skip when this is true. Passing the error code keeps a
// missing /sys/block from throwing: the loop then has no entries.
bool MachineHasCdDrives() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
        if (entry.path().filename().string().rfind("sr", 0) == 0) {
            return true;
        }
    }
    return std::filesystem::exists("/sys/class/scsi_generic", ec);
}

// Environment variables belong to the whole process, so a value left by one test would steer the
// next. The module choice is cleared before each test and the emulation setting after it.
class RealModule : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv(CSCSIInterface::MODULE_VARIABLE); }
    void TearDown() override { unsetenv("TRELL_EMULATE"); }
};

TEST_F(RealModule, WithoutDrivesEnumerationReportsNoRecognizedDrives) {
    if (MachineHasCdDrives()) {
        GTEST_SKIP() << "this machine has SCSI or CD devices";
    }
    // SetUp clears only the module variable, so a setting inherited from the shell has to be
    // removed here.
    unsetenv("TRELL_EMULATE");
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    ASSERT_FALSE(result);
    CDriveInf info{};
    EXPECT_EQ(iface.GetFirstDrive(info).GetGeneralError(), uint32_t{ZYLDRV_NO_DRIVES});
    // With no drives listed, even ID 0 is unknown, which is a different error from a known drive
    // that is not open.
    EXPECT_EQ(iface.OpenDrive(0).GetGeneralError(), uint32_t{ZYLDRV_BAD_ID});
}

TEST_F(RealModule, AMalformedEmulationSettingFailsInitialisationWithItsReason) {
    setenv("TRELL_EMULATE", "no-such-model:;;,=", 1);
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    EXPECT_EQ(result.GetGeneralError(), uint32_t{ZYLDRV_OS_ERROR});
    const std::string text = iface.GetLastErrorText();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The size check below then demands that a reason follows the prefix.
    EXPECT_EQ(text.rfind("TRELL_EMULATE: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("TRELL_EMULATE: ").size());
    CDriveInf info{};
    // The object outlives its failed initialisation: later calls return the same error, and the
    // text still gives the first reason.
    EXPECT_EQ(iface.GetFirstDrive(info).GetGeneralError(), uint32_t{ZYLDRV_OS_ERROR});
    EXPECT_EQ(std::string(iface.GetLastErrorText()), text);
}

// The shipped module is the pass-through alone: named explicitly, it lists no emulated drive
// whatever the environment asks for, and it does not even load the sound library the emulator
// plays through.
TEST_F(RealModule, ThePassThroughModuleCarriesNoEmulator) {
    if (MachineHasCdDrives()) {
        GTEST_SKIP() << "this machine has SCSI or CD devices";
    }
    setenv(CSCSIInterface::MODULE_VARIABLE, "zyldrv32", 1);
    setenv("TRELL_EMULATE", "sony561", 1);
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    // Cleared before the first assertion that can leave the test early, because TearDown does not
    // remove this variable.
    unsetenv(CSCSIInterface::MODULE_VARIABLE);
    ASSERT_FALSE(result) << iface.GetLastErrorText();
    CDriveInf info{};
    EXPECT_EQ(iface.GetFirstDrive(info).GetGeneralError(), uint32_t{ZYLDRV_NO_DRIVES});

    std::ifstream in(iface.ModulePath(), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as an empty string, in which the search below would
    // find nothing and pass without proof.
    ASSERT_FALSE(image.empty());
    // A module linked against a shared library carries that library's file name as plain text in
    // its image, so a byte search is enough to show the dependency.
    EXPECT_EQ(image.find("libasound.so"), std::string::npos);
}

// Emulated drives only: the tests need to know every drive's ID.
class EmulatedDrives : public RealModule {
  protected:
    // A skip here also keeps the test body from running. The probe is built only to learn whether
    // emulation is supported: ENOTSUP skips, while any other error is left for the test itself to
    // report. The setting stays in place, and the tests overwrite it with their own.
    void SetUp() override {
        RealModule::SetUp();
        if (MachineHasCdDrives()) {
            GTEST_SKIP() << "this machine has SCSI or CD devices";
        }
        setenv("TRELL_EMULATE", "sony561", 1);
        CZylOSAPIErr result;
        CSCSIInterface probe(result);
        if (result.GetOSError() == ENOTSUP) {
            GTEST_SKIP() << probe.GetLastErrorText();
        }
    }
    // An interface over the drives of `spec`, with drive 0 open.
    std::unique_ptr<CSCSIInterface> Open(const char* spec) {
        // Must come before the interface is constructed, since the constructor is what reports a
        // bad setting.
        setenv("TRELL_EMULATE", spec, 1);
        CZylOSAPIErr result;
        auto iface = std::make_unique<CSCSIInterface>(result);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_FALSE(result) << iface->GetLastErrorText();
        EXPECT_FALSE(iface->OpenDrive(0));
        return iface;
    }
};

TEST_F(EmulatedDrives, AreListedInOrderByTheirInquiryIdentity) {
    // Semicolons separate the drives, and IDs follow that order from 0. The second drive holds no
    // disc and is still listed.
    setenv("TRELL_EMULATE", "sony561;toshiba3401:none;mmc", 1);
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    ASSERT_FALSE(result) << iface.GetLastErrorText();
    // Each name is the INQUIRY vendor, product and revision run together at their fixed widths of
    // 8, 16 and 4 characters, so the padding spaces are part of the expected text.
    const char* names[] = {
        "SONY    CD-ROM CDU-561  1.8k",
        "TOSHIBA CD-ROM XM-3401TA3593",
        "TRELL   EMU MMC CD-RW   1.00",
    };
    CDriveInf info;
    for (uint32_t id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        // Wiped on each pass so that values from the previous drive cannot satisfy the checks.
        std::memset(&info, 0, sizeof info);
        ASSERT_FALSE(id == 0 ? iface.GetFirstDrive(info) : iface.GetNextDrive(info));
        EXPECT_STREQ(info.name, names[id]);
        EXPECT_EQ(info.driveId, id);
        EXPECT_EQ(info.present, 1);
        EXPECT_EQ(info.adapter, 0);
        EXPECT_EQ(info.target, id);
    }
    // The end of the list gives the same code as a list with no drives at all, so a caller's loop
    // has one condition to stop on.
    EXPECT_EQ(iface.GetNextDrive(info).GetGeneralError(), uint32_t{ZYLDRV_NO_DRIVES});
    // IDs run from 0 to 2, so 3 is a bad ID, while drive 1 exists but was never opened and gives
    // the not-open error instead.
    EXPECT_EQ(iface.OpenDrive(3).GetGeneralError(), uint32_t{ZYLDRV_BAD_ID});
    EXPECT_EQ(iface.CloseDrive(1).GetGeneralError(), uint32_t{ZYLDRV_NOT_OPEN});
    uint32_t status;
    EXPECT_EQ(iface.GetDriveStatus(1, status).GetGeneralError(), uint32_t{ZYLDRV_NOT_OPEN});
}

TEST_F(EmulatedDrives, TableOfContentsAndCatalogueNumberOnEveryKindOfDrive) {
    for (const char* spec : {"sony561", "toshiba3401", "nec400", "yamaha100", "mmc"}) {
        SCOPED_TRACE(spec);
        auto iface = Open(spec);
        CCDToc toc;
        EXPECT_FALSE(iface->GetTOC(0, toc));
        ASSERT_TRUE(toc.TocValid());
        EXPECT_EQ(toc.FirstTrack(), 1);
        EXPECT_EQ(toc.NumTracks(), 7);
        EXPECT_EQ(toc.NumAudioTracks(), 7);
        EXPECT_EQ(toc.TrackBlock(1), 0u);
        EXPECT_GT(toc.TrackBlock(2), 0u);
        EXPECT_STREQ(toc.GetUpcId(), "1234567890128");
    }
    // The same model with a disc whose first track is data, to show that the track type comes from
    // the disc.
    auto withData = Open("sony561:demo-data");
    CCDToc toc;
    EXPECT_FALSE(withData->GetTOC(0, toc));
    EXPECT_EQ(toc.NumDataTracks(), 1);
    EXPECT_TRUE(toc.IsDataTrack(1));
}

TEST_F(EmulatedDrives, AnEmptyDriveIsNotReadyWithItsSenseData) {
    auto iface = Open("sony561:none");
    uint32_t status = 0;
    // The status is written even though the call returns an error, so both are checked.
    const CZylOSAPIErr error = iface->GetDriveStatus(0, status);
    EXPECT_EQ(status, uint32_t{ZYL_STATUS_CHECK_CONDITION});
    EXPECT_EQ(error.GetGeneralError(), uint32_t{ZYLDRV_NOT_READY});
    ASSERT_TRUE(error.HasExtendedInfo());
    // The low four bits of sense byte 2 are the sense key, and 2 means NOT READY; the mask drops
    // the flag bits above it.
    EXPECT_EQ(error.GetExtendedInfo()[2] & 0x0F, 2);
    CCDToc toc;
    // Reading the table of contents of an empty drive returns no error, so callers have to ask
    // TocValid before they use the result.
    EXPECT_FALSE(iface->GetTOC(0, toc));
    EXPECT_FALSE(toc.TocValid());
}

TEST_F(EmulatedDrives, PlayPauseResumeShowInTheStatusAndPosition) {
    auto iface = Open("sony561");
    CCDToc toc;
    ASSERT_FALSE(iface->GetTOC(0, toc));
    const uint32_t start = toc.TrackBlock(2);
    // At 75 blocks a second this asks for 75 * 60 = 4500 blocks, one minute, which leaves the
    // drive playing while the checks run.
    ASSERT_FALSE(iface->PlayAudio(0, start, start + 75 * 60));
    uint32_t status = 0;
    ASSERT_FALSE(iface->GetDriveStatus(0, status));
    EXPECT_EQ(status, uint32_t{ZYL_STATUS_PLAYING});
    uint32_t position = 0;
    ASSERT_FALSE(iface->GetPlaybackPosition(0, position));
    EXPECT_GE(position, start);
    // The position moves while the test runs, so up to five seconds, 375 blocks, are allowed
    // between the start and this reading.
    EXPECT_LT(position, start + 75 * 5);

    ASSERT_FALSE(iface->Pause(0));
    ASSERT_FALSE(iface->GetDriveStatus(0, status));
    EXPECT_EQ(status, uint32_t{ZYL_STATUS_PAUSED});
    ASSERT_FALSE(iface->Resume(0));
    ASSERT_FALSE(iface->GetDriveStatus(0, status));
    EXPECT_EQ(status, uint32_t{ZYL_STATUS_PLAYING});
    ASSERT_FALSE(iface->Stop(0));
    ASSERT_FALSE(iface->GetDriveStatus(0, status));
    // Only the playing bit has to be gone; the rest of the status after a stop is left open.
    EXPECT_EQ(status & ZYL_STATUS_PLAYING, 0u);
}

TEST_F(EmulatedDrives, VolumeRoundTripOnOlderAndCurrentDrives) {
    for (const char* spec : {"sony561", "mmc"}) {
        SCOPED_TRACE(spec);
        auto iface = Open(spec);
        uint16_t volume = 0;
        ASSERT_FALSE(iface->GetCDVolume(0, volume)) << iface->GetLastErrorText();
        EXPECT_EQ(volume, 0xFFFF);
        // The two bytes differ, so swapped or merged halves would show when the value is read
        // back.
        ASSERT_FALSE(iface->SetCDVolume(0, 0x40C0));
        ASSERT_FALSE(iface->GetCDVolume(0, volume));
        EXPECT_EQ(volume, 0x40C0);
    }
}

TEST_F(EmulatedDrives, BlockSizeIsSetAndReadBack) {
    auto iface = Open("toshiba3401");
    uint32_t size = 0;
    ASSERT_FALSE(iface->GetDeviceBlockSize(0, size));
    EXPECT_EQ(size, 2048u);
    ASSERT_FALSE(iface->SetDeviceBlockSize(0, 2352));
    ASSERT_FALSE(iface->GetDeviceBlockSize(0, size));
    EXPECT_EQ(size, 2352u);
    // A size the drive does not take is refused with its sense data.
    const CZylOSAPIErr refused = iface->SetDeviceBlockSize(0, 1000);
    EXPECT_EQ(refused.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
    EXPECT_TRUE(refused.HasExtendedInfo());
    // The refused size must leave the earlier one in force.
    ASSERT_FALSE(iface->GetDeviceBlockSize(0, size));
    EXPECT_EQ(size, 2352u);
}

TEST_F(EmulatedDrives, CheckConditionOfAPassedThroughCommandCarriesItsSense) {
    auto iface = Open("sony561");
    uint8_t sense[32] = {};
    CSCSICommand command;
    GenericScsi& record = command.Record();
    record.cdb[0] = 0xFF;  // no drive knows it
    record.cdbLength = 10;
    // The caller's own buffer receives the sense data too, and the comparison below requires all
    // 32 bytes to match the copy in the error object.
    record.sense = sense;
    record.senseLength = 32;
    const CZylOSAPIErr error = iface->Ioctl(0, ZYL_IOCTL_PASSTHROUGH, &record);
    EXPECT_EQ(error.GetGeneralError(), uint32_t{ZYLDRV_CHECK_CONDITION});
    EXPECT_EQ(error.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_OSAPI});
    ASSERT_TRUE(error.HasExtendedInfo());
    EXPECT_EQ(error.GetExtendedInfoType(), 1u);
    EXPECT_EQ(error.GetExtendedInfo()[2] & 0x0F, 5);  // ILLEGAL REQUEST
    EXPECT_EQ(error.GetExtendedInfo()[12], 0x20);     // invalid command operation code
    EXPECT_EQ(0, std::memcmp(sense, error.GetExtendedInfo(), 32));

    EXPECT_EQ(iface->Ioctl(0, ZYL_IOCTL_SETREADLENGTH, nullptr).GetGeneralError(),
              uint32_t{ZYLDRV_BAD_IOCTL});
    // Keep-alive takes no argument block, so null is accepted.
    EXPECT_FALSE(iface->Ioctl(0, ZYL_IOCTL_KEEPALIVE, nullptr));
}

TEST_F(EmulatedDrives, AudioIsReadIntoTheModulesBuffer) {
    // The limit of 20 blocks set here has to come back from the read buffer length, the buffer
    // information and the capacity of the filled buffer.
    auto iface = Open("mmc,maxblocks=20");
    uint16_t blocks = 0;
    ASSERT_FALSE(iface->GetReadBufferLength(0, blocks));
    EXPECT_EQ(blocks, 20);
    ZylModuleStatus status{};
    // The module fills the status through this pointer, so the status object has to live at least
    // as long as the call.
    ZylBufferInfo info{0, 0, &status};
    ASSERT_FALSE(iface->Ioctl(0, ZYL_IOCTL_BUFFERINFO, &info));
    EXPECT_EQ(info.blocks, 20);
    EXPECT_EQ(status.initialised, 1);

    // READ CD of CD-DA sectors, user data only, from 2 seconds into track 1.
    const uint32_t start = 150, count = 10;
    CSCSICommand command;
    GenericScsi& record = command.Record();
    // The start address is big-endian in bytes 2 to 5 and the count ends in byte 8. Only the low
    // two address bytes and one count byte are filled, so this block works for starts up to 65535
    // and counts up to 255; 150 gives 0x00, 0x96.
    const uint8_t cdb[12] = {0xBE,           0x04, 0, 0, uint8_t(start >> 8), uint8_t(start), 0, 0,
                             uint8_t(count), 0x10, 0, 0};
    std::memcpy(record.cdb, cdb, sizeof cdb);
    record.cdbLength = 12;
    record.dataLength = count * 2352;
    CCDBuffer buffer;
    // Start and count are passed beside the command, which already encodes them, so the two must
    // agree.
    ASSERT_FALSE(iface->ReadAudioData(0, command, buffer, start, count));
    EXPECT_EQ(buffer.TransferLen(), count);
    EXPECT_EQ(buffer.GetRecord()->capacity, 20u);
    const uint8_t* audio = buffer.ReadBuffer();
    ASSERT_NE(audio, nullptr);
    // One nonzero byte shows that audio arrived and not just a cleared buffer; the check would
    // fail on a silent passage.
    EXPECT_TRUE(std::any_of(audio, audio + count * 2352, [](uint8_t b) { return b != 0; }));

    // More than the drive takes in one transfer is refused before it is sent.
    record.dataLength = 21 * 2352;
    // One block over the limit of 20. The command block still asks for 10, so the refusal follows
    // from the data length and the count argument.
    EXPECT_EQ(iface->ReadAudioData(0, command, buffer, start, 21).GetGeneralError(),
              uint32_t{ZYLDRV_TRANSFER_TOO_LARGE});
}

}  // namespace
