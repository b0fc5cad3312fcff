// The pass-through module's logic over scripted drives: enumeration, the checks every function
// makes, the commands it builds, how status and sense become driver errors, and the retry with
// the 10-byte mode commands for drives that refuse the 6-byte ones.
#include "drivers/common/DriverModule.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tests/drivers/common/FakeDevice.h"

using namespace zyldrv;
using Bytes = std::vector<uint8_t>;

namespace {

// Describes one scripted drive; its position in the list given to Init becomes its drive id. The
// default maxTransfer of 65536 bytes has room for 27 whole audio blocks of 2352 bytes.
struct Drive {
    std::string name;
    uint8_t adapter, target;
    uint32_t maxTransfer = 65536;
};

// Holds one module under test together with what its devices record. The devices belong to the
// module's drive table, and fakes keeps plain pointers to them, so an entry is usable only while
// the table it came from exists. m_module is declared last and so destroyed first, while log,
// which the devices were constructed with, is still there.
class DriverModuleTest : public ::testing::Test {
  protected:
    // A module over scripted drives; ScsiInit has run.
    void Init(std::vector<Drive> drives) {
        // Replacing m_module discards the previous module, which lets a test call InitOpen once
        // per case in a loop. The list of drives is captured by value because the module can run
        // this source again long after Init has returned.
        m_module = std::make_unique<CDriverModule>(
            [this, drives](std::vector<DriveEntry>& table, InitFailure&) {
                ++enumerations;
                // Each enumeration makes new devices, so the pointers from the last one are
                // dropped and fakes[i] stays the device of drive id i.
                fakes.clear();
                for (const Drive& d : drives) {
                    auto device = std::make_unique<FakeDevice>(log, d.maxTransfer);
                    // The plain pointer has to be taken before the move below empties the
                    // unique_ptr.
                    fakes.push_back(device.get());
                    DriveEntry entry;
                    entry.name = d.name;
                    entry.adapter = d.adapter;
                    entry.target = d.target;
                    entry.device = std::move(device);
                    table.push_back(std::move(entry));
                }
                return true;
            });
        ASSERT_EQ(m_module->ScsiInit(), nullptr);
    }
    // One drive, open, answering through `handler`.
    void InitOpen(FakeDevice::Handler handler = nullptr, uint32_t maxTransfer = 65536) {
        Init({{"VENDOR  PRODUCT         1.00", 0, 3, maxTransfer}});
        // The handler is in place before OpenDrive, so it would also answer anything the module
        // sent while opening.
        fakes[0]->handler = std::move(handler);
        ASSERT_EQ(module().OpenDrive(0), nullptr);
    }
    CDriverModule& module() { return *m_module; }
    // Maps success, a null error, to 0, so one comparison can cover both outcomes without
    // dereferencing a null pointer.
    static uint16_t Code(const OSAPIErr* error) { return error ? error->generalError : 0; }

    std::vector<SentCommand> log;
    std::vector<FakeDevice*> fakes;
    int enumerations = 0;  // times the module asked for its drives

  private:
    std::unique_ptr<CDriverModule> m_module;
};

TEST_F(DriverModuleTest, EnumeratesTheTableInOrderAndStaysAtTheEnd) {
    Init({{"SONY    CD-ROM CDU-561    1.8k", 1, 4}, {"TOSHIBA CD-ROM XM-3401TA 0283", 0, 2}});
    CDriveInf info;
    // The 0xEE fill shows that the module writes the checked fields itself, including the
    // terminator of the name, since a zeroed record would hide a missing one.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_EQ(module().GetFirstDrive(&info), nullptr);
    EXPECT_STREQ(info.name, "SONY    CD-ROM CDU-561    1.8k");
    EXPECT_EQ(info.driveId, 0u);
    EXPECT_EQ(info.present, 1);
    EXPECT_EQ(info.adapter, 1);
    EXPECT_EQ(info.target, 4);
    ASSERT_EQ(module().GetNextDrive(&info), nullptr);
    EXPECT_STREQ(info.name, "TOSHIBA CD-ROM XM-3401TA 0283");
    EXPECT_EQ(info.driveId, 1u);
    EXPECT_EQ(info.target, 2);
    EXPECT_EQ(Code(module().GetNextDrive(&info)), ZYLDRV_NO_DRIVES);
    // Asking again past the end must give the same answer: the position neither wraps to the first
    // drive nor runs further.
    EXPECT_EQ(Code(module().GetNextDrive(&info)), ZYLDRV_NO_DRIVES);
    // GetFirstDrive restarts.
    ASSERT_EQ(module().GetFirstDrive(&info), nullptr);
    EXPECT_EQ(info.driveId, 0u);
}

TEST_F(DriverModuleTest, NoDrivesIsCodeFiveAndAFailingSourceFailsInit) {
    Init({});
    CDriveInf info{};
    EXPECT_EQ(Code(module().GetFirstDrive(&info)), ZYLDRV_NO_DRIVES);

    // The source reports failure by filling in the InitFailure and returning false. ScsiInit has
    // to carry all three parts on: the general code and the OS error in the returned record, the
    // text through LastMessage.
    CDriverModule failing([](std::vector<DriveEntry>&, InitFailure& failure) {
        failure = {ZYLDRV_OS_ERROR, EINVAL, "TRELL_EMULATE: bad model"};
        return false;
    });
    const OSAPIErr* error = failing.ScsiInit();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->generalError, ZYLDRV_OS_ERROR);
    EXPECT_EQ(error->osError, uint32_t{EINVAL});
    EXPECT_STREQ(failing.LastMessage(), "TRELL_EMULATE: bad model");
}

TEST_F(DriverModuleTest, IdsBeyondTheTableAndClosedDrivesAreRefused) {
    Init({{"A", 0, 0}, {"B", 0, 1}});
    uint32_t status;
    uint16_t value16;
    CDToc toc;
    char upc[16];
    GenericScsi command{};
    CDBuffer* buffer;
    // Every call is reduced to a function of the drive id, so the same list can be run with an id
    // outside the table and with the id of a closed drive. With two drives the ids are 0 and 1,
    // which makes 2 the first bad one.
    const std::vector<std::pair<const char*, std::function<const OSAPIErr*(uint32_t)>>> calls = {
        {"OpenDrive", [&](uint32_t id) { return module().OpenDrive(id); }},
        {"CloseDrive", [&](uint32_t id) { return module().CloseDrive(id); }},
        {"GetTOC", [&](uint32_t id) { return module().GetTOC(id, &toc); }},
        {"GetDriveStatus", [&](uint32_t id) { return module().GetDriveStatus(id, &status); }},
        {"GetReadBufferLength",
         [&](uint32_t id) { return module().GetReadBufferLength(id, &value16); }},
        {"ReadAudioData",
         [&](uint32_t id) { return module().ReadAudioData(id, &command, &buffer, 0, 1); }},
        {"PlayAudio", [&](uint32_t id) { return module().PlayAudio(id, 0, 100); }},
        {"Eject", [&](uint32_t id) { return module().Eject(id); }},
        {"GetCDVolume", [&](uint32_t id) { return module().GetCDVolume(id, &value16); }},
        {"GetUPCId", [&](uint32_t id) { return module().GetUPCId(id, upc); }},
        {"Ioctl 1", [&](uint32_t id) { return module().Ioctl(id, 1, &command); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Code(call(2)), ZYLDRV_BAD_ID);
    }
    // Drive 1 was never opened: everything that talks to it says so.
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        const uint16_t code = Code(call(1));
        // These two succeed on a closed drive: one opens it, and the buffer length can be had
        // without opening. OpenDrive comes first in the list, so the drive must be closed again at
        // once or the later calls would find it open and not be refused.
        if (std::string(name) == "OpenDrive" || std::string(name) == "GetReadBufferLength") {
            EXPECT_EQ(code, 0);
            module().CloseDrive(1);
        } else {
            EXPECT_EQ(code, ZYLDRV_NOT_OPEN);
        }
    }
    // Refusals happen before any command is built, and neither the successful open nor the buffer
    // length query sends one.
    EXPECT_TRUE(log.empty());
}

TEST_F(DriverModuleTest, AnOpenFailureIsCodeNineWithTheOsErrorAndText) {
    Init({{"A", 0, 0}});
    fakes[0]->openError = EACCES;
    const OSAPIErr* error = module().OpenDrive(0);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->generalError, ZYLDRV_CANNOT_ACCESS);
    EXPECT_EQ(error->osError, uint32_t{EACCES});
    EXPECT_STREQ(module().LastMessage(), "cannot open fake");
    EXPECT_FALSE(fakes[0]->IsOpen());
}

TEST_F(DriverModuleTest, StatusAndSenseBecomeDriverErrors) {
    // One scripted outcome and the error expected from it; a code of 0 stands for a null error.
    struct Case {
        const char* what;
        ScsiOutcome outcome;
        uint16_t code;
        uint32_t osError;
        bool hasSense;
    };
    ScsiOutcome busy;
    busy.status = 0x08;
    ScsiOutcome osFailure;
    osFailure.osFailed = true;
    osFailure.osError = ENODEV;
    ScsiOutcome timeout;
    timeout.timedOut = true;
    // Such a status is passed over as success: the row named "other status" expects no error at
    // all.
    ScsiOutcome conflict;  // neither CHECK CONDITION nor BUSY
    conflict.status = 0x18;
    const Case cases[] = {
        {"good", ScsiOutcome{}, 0, 0, false},
        {"not ready", CheckCondition(2, 0x3A), ZYLDRV_NOT_READY, 0, true},
        {"unit attention", CheckCondition(6, 0x28), ZYLDRV_CHECK_CONDITION, 0, true},
        {"illegal request", CheckCondition(5, 0x24), ZYLDRV_CHECK_CONDITION, 0, true},
        {"busy", busy, ZYLDRV_BUSY, 0, false},
        {"transport failure", osFailure, ZYLDRV_OS_ERROR, ENODEV, false},
        {"timeout", timeout, ZYLDRV_TIMEOUT, 0, false},
        {"other status", conflict, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        InitOpen([&](const GenericScsi&, uint8_t*) { return c.outcome; });
        uint8_t sense[40];
        // The fill marks bytes the module leaves alone. After a copy of 32 bytes, index 31 holds
        // sense data and index 32 still holds 0xAA, even though the caller offered 40.
        std::memset(sense, 0xAA, sizeof sense);
        GenericScsi command{};
        command.cdb[0] = 0x00;
        command.cdbLength = 6;
        command.sense = sense;
        command.senseLength = 40;  // more than there is: 32 are copied
        const OSAPIErr* error = module().Ioctl(0, ZYL_IOCTL_PASSTHROUGH, &command);
        EXPECT_EQ(Code(error), c.code);
        // A null error has no fields to look at, so the checks below apply to the failing
        // outcomes.
        if (c.code == 0) {
            continue;
        }
        EXPECT_EQ(error->osError, c.osError);
        // senseData is set for CHECK CONDITION and null for busy, timeout and transport failures,
        // so a caller can tell from the pointer whether there is sense to read.
        ASSERT_EQ(error->senseData != nullptr, c.hasSense);
        if (c.hasSense) {
            EXPECT_EQ(0, std::memcmp(error->senseData, c.outcome.sense, 32));
            EXPECT_EQ(0, std::memcmp(sense, c.outcome.sense, 32));
            EXPECT_EQ(sense[32], 0xAA);
        }
    }
}

TEST_F(DriverModuleTest, BuildsTheCommandsOfTheTransportFunctions) {
    struct Case {
        const char* what;
        std::function<const OSAPIErr*(CDriverModule&)> call;
        Bytes cdb;
        Direction direction;
    };
    uint8_t page[12] = {1, 2, 3, 4};
    // PLAY AUDIO MSF takes minute, second and frame, with 75 frames to a second and an offset of
    // 150. Block 4349 gives 4499, which is 59 seconds and 74 frames; block 449849 gives 449999,
    // which is 99:59:74. For 0xFFFFFFF0 a 32-bit sum would wrap to 134, or 00:01:59, so the
    // expected end is the largest time the bytes can hold, 255:59:74. Pause and Stop expect
    // identical bytes, since both send PAUSE/RESUME with the resume bit clear.
    const Case cases[] = {
        // Block 0 is 00:02:00 and block 4500 01:02:00.
        {"PlayAudio",
         [](CDriverModule& m) { return m.PlayAudio(0, 0, 4500); },
         {0x47, 0, 0, 0, 2, 0, 1, 2, 0, 0},
         Direction::None},
        {"PlayAudio at the last frame of a minute",
         [](CDriverModule& m) { return m.PlayAudio(0, 4349, 449849); },
         {0x47, 0, 0, 0, 59, 74, 99, 59, 74, 0},
         Direction::None},
        {"PlayAudio beyond what the bytes hold",
         [](CDriverModule& m) { return m.PlayAudio(0, 0, 0xFFFFFFF0); },
         {0x47, 0, 0, 0, 2, 0, 255, 59, 74, 0},
         Direction::None},
        {"Pause",
         [](CDriverModule& m) { return m.Pause(0); },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Direction::None},
        {"Resume",
         [](CDriverModule& m) { return m.Resume(0); },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0},
         Direction::None},
        {"Stop",
         [](CDriverModule& m) { return m.Stop(0); },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Direction::None},
        {"Eject",
         [](CDriverModule& m) { return m.Eject(0); },
         {0x1B, 1, 0, 0, 2, 0},
         Direction::None},
        {"ModeSense",
         [&](CDriverModule& m) { return m.ModeSense(0, 0x08, 0x0E, page, 12); },
         {0x1A, 0x08, 0x0E, 0, 12, 0},
         Direction::In},
        {"ModeSelect",
         [&](CDriverModule& m) { return m.ModeSelect(0, 0x10, page, 12); },
         {0x15, 0x10, 0, 0, 12, 0},
         Direction::Out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        InitOpen();
        EXPECT_EQ(c.call(module()), nullptr);
        // Exactly one command per call: these functions neither probe the drive first nor repeat
        // themselves.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].cdb, c.cdb);
        EXPECT_EQ(log[0].direction, c.direction);
    }
    // The log is cleared at the start of each round, so after the loop it still holds the last
    // case. This check therefore depends on ModeSelect staying at the end of the table.
    EXPECT_EQ(log[0].dataOut, Bytes(page, page + 12));
}

TEST_F(DriverModuleTest, PassThroughDirectionFollowsTheOpcode) {
    struct Case {
        uint8_t opcode;
        uint32_t length;
        Direction direction;
    };
    // With data present, 0x15, 0x55 and 0xC5 send to the drive and the other opcodes here read
    // from it. A length of zero overrides the opcode: 0x15 with 12 bytes is Out, with 0 bytes
    // None.
    const Case cases[] = {
        {0x15, 12, Direction::Out},  {0x55, 16, Direction::Out},  {0xC5, 10, Direction::Out},
        {0xD4, 2352, Direction::In}, {0x28, 2048, Direction::In}, {0x15, 0, Direction::None},
        {0x00, 0, Direction::None},
    };
    InitOpen();
    uint8_t data[2352] = {};
    for (const Case& c : cases) {
        log.clear();
        GenericScsi command{};
        command.cdb[0] = c.opcode;
        // The same CDB length is used for all cases, so the direction can come only from the
        // opcode and the data length.
        command.cdbLength = 10;
        command.data = data;
        command.dataLength = c.length;
        EXPECT_EQ(module().Ioctl(0, ZYL_IOCTL_PASSTHROUGH, &command), nullptr);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].direction, c.direction) << int(c.opcode) << " " << c.length;
    }
}

// A READ TOC answer of a disc with tracks 1 to 10, addresses big-endian as drives send them.
ScsiOutcome TenTrackToc(const GenericScsi& command, uint8_t* data) {
    // Any other opcode is answered as an unknown command, so a module that used something else to
    // read the contents would fail the test.
    if (command.cdb[0] != 0x43) {
        return CheckCondition(5, 0x20);
    }
    // The length field leaves out its own two bytes: 2 bytes of track numbers plus 11 descriptors
    // of 8 bytes make 90, and the whole reply is 92.
    Bytes reply = {0, 90, 1, 10};
    for (int k = 0; k <= 10; ++k) {
        // Entry 10 is the lead-out at block 200000. Entry 3 gets 45000 + 0x01020304 = 0x0102B2CC,
        // whose four bytes all differ, so a wrong byte order cannot pass unnoticed. Entry 9 also
        // gets control bit 4, which marks a data track.
        const uint32_t block = k == 10 ? 200000 : uint32_t(k) * 15000 + 0x01020304 * (k == 3);
        reply.insert(reply.end(), {0, uint8_t(k == 10 ? 0x10 : 0x10 | (k == 9 ? 4 : 0)),
                                   uint8_t(k == 10 ? 0xAA : k + 1), 0, uint8_t(block >> 24),
                                   uint8_t(block >> 16), uint8_t(block >> 8), uint8_t(block)});
    }
    // A drive returns no more than the allocation length in CDB bytes 7 and 8. A request for 4
    // bytes gets just the header, one for 92 the full table.
    const uint32_t allocation = (uint32_t{command.cdb[7]} << 8) | command.cdb[8];
    std::memcpy(data, reply.data(), std::min<size_t>(allocation, reply.size()));
    return {};
}

TEST_F(DriverModuleTest, TableOfContentsIsReadInTwoStepsAndConvertedToLittleEndian) {
    InitOpen(TenTrackToc);
    CDToc toc;
    std::memset(&toc, 0x55, sizeof toc);
    ASSERT_EQ(module().GetTOC(0, &toc), nullptr);
    ASSERT_EQ(log.size(), 2u);
    // The first read fetches the 4-byte header alone. Its length of 90, plus the 2 bytes of the
    // length field, gives the 92 requested in the second read.
    EXPECT_EQ(log[0].cdb, (Bytes{0x43, 0, 0, 0, 0, 0, 0, 0, 4, 0}));
    EXPECT_EQ(log[1].cdb, (Bytes{0x43, 0, 0, 0, 0, 0, 0, 0, 92, 0}));
    EXPECT_EQ(toc.firstTrack, 1);
    EXPECT_EQ(toc.lastTrack, 10);
    EXPECT_EQ(toc.entries[1].address, 15000u);
    EXPECT_EQ(toc.entries[3].address, 45000u + 0x01020304);
    EXPECT_EQ(toc.entries[9].adrControl, 0x14);
    EXPECT_EQ(toc.entries[10].track, 0xAA);
    EXPECT_EQ(toc.entries[10].address, 200000u);
    // Nothing beyond the lead-out descriptor was touched.
    EXPECT_EQ(toc.entries[11].reserved1, 0x55);
}

TEST_F(DriverModuleTest, TableOfContentsWithAnImpossibleHeaderStaysInsideTheRecord) {
    InitOpen([](const GenericScsi&, uint8_t* data) {
        // The header claims 65535 bytes and tracks 1 to 255. Adding the 2 length bytes would
        // overflow 16 bits, and the full amount would run past the caller's CDToc, so the second
        // read has to be limited to the size of that record.
        const uint8_t header[4] = {0xFF, 0xFF, 1, 255};
        std::memcpy(data, header, 4);
        return ScsiOutcome{};
    });
    CDToc toc{};
    EXPECT_EQ(module().GetTOC(0, &toc), nullptr);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].length, sizeof(CDToc));
}

TEST_F(DriverModuleTest, DriveStatusReportsCheckConditionPlayAndPause) {
    // The commands field counts what the module sends. When TEST UNIT READY fails, the sub-channel
    // is not read, yet the status word is still filled in alongside the returned error.
    struct Case {
        const char* what;
        ScsiOutcome testUnitReady;
        uint8_t audioStatus;
        uint32_t status;
        uint16_t code;
        size_t commands;
    };
    const Case cases[] = {
        {"idle", ScsiOutcome{}, 0x13, 0, 0, 2},
        {"playing", ScsiOutcome{}, 0x11, ZYL_STATUS_PLAYING, 0, 2},
        {"paused", ScsiOutcome{}, 0x12, ZYL_STATUS_PAUSED, 0, 2},
        {"no disc", CheckCondition(2, 0x3A), 0, ZYL_STATUS_CHECK_CONDITION, ZYLDRV_NOT_READY, 1},
        {"disc changed", CheckCondition(6, 0x28), 0, ZYL_STATUS_CHECK_CONDITION,
         ZYLDRV_CHECK_CONDITION, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        InitOpen([&](const GenericScsi& command, uint8_t* data) {
            // Opcode 0 is TEST UNIT READY; the other command expected is READ SUB-CHANNEL, which
            // carries the audio status in byte 1 of its reply.
            if (command.cdb[0] == 0x00) {
                return c.testUnitReady;
            }
            data[1] = c.audioStatus;
            return ScsiOutcome{};
        });
        // The starting value is none of the expected ones, so the idle case proves that the module
        // really writes a zero.
        uint32_t status = 0xFFFF;
        EXPECT_EQ(Code(module().GetDriveStatus(0, &status)), c.code);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(log.size(), c.commands);
        EXPECT_EQ(log[0].cdb, (Bytes{0, 0, 0, 0, 0, 0}));
        if (c.commands == 2) {
            // Two bytes are enough, because the audio status is the second byte of the reply.
            EXPECT_EQ(log[1].cdb, (Bytes{0x42, 0, 0x40, 1, 0, 0, 0, 0, 2, 0}));
        }
    }
}

TEST_F(DriverModuleTest, PlaybackPositionIsTheAbsoluteAddress) {
    InitOpen([](const GenericScsi&, uint8_t* data) {
        // Bytes 8 to 11 hold the absolute address, high byte first: 00 01 02 03 is block 0x010203,
        // or 66051. The 12-byte request ends right there, before the track-relative address.
        const uint8_t reply[12] = {0, 0x11, 0, 12, 1, 0x10, 2, 1, 0x00, 0x01, 0x02, 0x03};
        std::memcpy(data, reply, 12);
        return ScsiOutcome{};
    });
    uint32_t block = 0;
    ASSERT_EQ(module().GetPlaybackPosition(0, &block), nullptr);
    EXPECT_EQ(block, 0x010203u);
    EXPECT_EQ(log[0].cdb, (Bytes{0x42, 0, 0x40, 1, 0, 0, 0, 0, 12, 0}));
}

TEST_F(DriverModuleTest, CatalogueNumberFromTheQSubChannel) {
    struct Case {
        const char* what;
        bool fullQRefused;  // a current drive: only the separate formats
        bool valid;
        const char* upc;
    };
    const Case cases[] = {
        {"older drive", false, true, "012345678901 2"},
        {"older drive, none on the disc", false, false, ""},
        {"current drive", true, true, "123456789012345"},
        {"current drive, none on the disc", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        InitOpen([&](const GenericScsi& command, uint8_t* data) {
            const uint8_t format = command.cdb[3];
            // Sense 5/0x24, invalid field in the CDB, is how a drive refuses the full Q format.
            // The module then has to ask again with format 2, which holds the catalogue number
            // alone.
            if (format == 0 && c.fullQRefused) {
                return CheckCondition(5, 0x24);
            }
            // The valid flag follows the 4-byte header and the 12 position bytes in format 0,
            // hence 16, but comes at 8 in format 2. The fifteen characters start one byte later.
            const size_t at = format == 0 ? 16 : 8;
            // The digits are supplied even when the flag is clear, so the module must go by the
            // flag and not by whether there is text.
            data[at] = c.valid ? 0x80 : 0;
            std::memcpy(data + at + 1, "123456789012345", 15);
            if (format == 0) {
                std::memcpy(data + at + 1, "012345678901 2\0", 15);
            }
            return ScsiOutcome{};
        });
        char upc[16];
        // The fill has no terminator in it, so the string comparison holds only if the module ends
        // the string itself.
        std::memset(upc, 'x', sizeof upc);
        EXPECT_EQ(module().GetUPCId(0, upc), nullptr);
        EXPECT_STREQ(upc, c.upc);
        EXPECT_EQ(log[0].cdb, (Bytes{0x42, 0, 0x40, 0, 0, 0, 1, 0, 48, 0}));
        if (c.fullQRefused) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(log[1].cdb, (Bytes{0x42, 0, 0x40, 2, 0, 0, 0, 0, 24, 0}));
        }
    }
}

TEST_F(DriverModuleTest, CatalogueNumberFailureLeavesAnEmptyString) {
    InitOpen([](const GenericScsi&, uint8_t*) { return CheckCondition(2, 0x3A); });
    // The old text must be gone after an error as well, so a caller that ignores the error does
    // not show the number of an earlier disc.
    char upc[16] = "stale";
    EXPECT_EQ(Code(module().GetUPCId(0, upc)), ZYLDRV_NOT_READY);
    EXPECT_STREQ(upc, "");
}

// The audio control page as a drive keeps it: volumes of ports 0 and 1, in a 6-byte reply with
// one block descriptor, or in a 10-byte reply without any.
struct AudioPageDrive {
    bool tenByteOnly = false;
    uint8_t left = 0x40, right = 0xC0;

    // Answers both sizes of mode command from the same two volumes, and a select changes them, so
    // a later sense returns what was written. With tenByteOnly set, the 6-byte opcodes fail with
    // 5/0x20, invalid command.
    ScsiOutcome operator()(const GenericScsi& command, uint8_t* data) {
        const uint8_t opcode = command.cdb[0];
        if (tenByteOnly && (opcode == 0x1A || opcode == 0x15)) {
            return CheckCondition(5, 0x20);
        }
        // The page is 16 bytes: 0x8E is page code 0x0E with the "parameters savable" bit set, and
        // the length 0x0E counts the 14 bytes after it. The volumes are at offsets 9 and 11.
        uint8_t page[16] = {0x8E, 0x0E, 0x04, 0, 0, 0, 0, 0, 1, left, 2, right};
        if (opcode == 0x1A) {
            // The length byte does not count itself: 4 bytes of header, 8 of block descriptor and
            // 16 of page are 28, reported as 27.
            const uint8_t reply[12] = {27, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
            std::memcpy(data, reply, 12);
            std::memcpy(data + 12, page, 16);
        } else if (opcode == 0x5A) {
            // The length field here is two bytes and leaves both out: 8 of header and 16 of page
            // are 24, reported as 22.
            const uint8_t header[8] = {0, 22, 0, 0, 0, 0, 0, 0};
            std::memcpy(data, header, 8);
            std::memcpy(data + 8, page, 16);
        } else if (opcode == 0x15 || opcode == 0x55) {
            // Finds the page behind the header and whatever descriptors the sender declares. A
            // 6-byte select with one descriptor puts it at 4 + 8 = 12, so the left volume is read
            // from byte 21.
            const size_t at = opcode == 0x15 ? 4 + data[3] : 8 + data[7];
            left = data[at + 9];
            right = data[at + 11];
        }
        return {};
    }
};

TEST_F(DriverModuleTest, VolumeRoundTripOnOlderAndCurrentDrives) {
    for (const bool tenByteOnly : {false, true}) {
        SCOPED_TRACE(tenByteOnly ? "10-byte only" : "6-byte");
        log.clear();
        AudioPageDrive drive;
        drive.tenByteOnly = tenByteOnly;
        // Passing a reference keeps the handler and the test on the same drive object. A copy
        // would take the new volumes, and drive.left and drive.right below would never change.
        InitOpen(std::ref(drive));
        uint16_t volume = 0;
        ASSERT_EQ(module().GetCDVolume(0, &volume), nullptr);
        // Port 0 is the low byte and port 1 the high byte, so 0x40 and 0xC0 read as 0xC040.
        EXPECT_EQ(volume, 0xC040);
        ASSERT_EQ(module().SetCDVolume(0, 0x1234), nullptr);
        EXPECT_EQ(drive.left, 0x34);
        EXPECT_EQ(drive.right, 0x12);
        ASSERT_EQ(module().GetCDVolume(0, &volume), nullptr);
        EXPECT_EQ(volume, 0x1234);

        // SetCDVolume reads the page before it writes it. The 6-byte log is therefore sense,
        // sense, select, sense, with the select at 2; the one refused MODE SENSE(6) moves it to 3.
        const SentCommand& select = log[tenByteOnly ? 3 : 2];
        if (!tenByteOnly) {
            ASSERT_EQ(log.size(), 4u);
            EXPECT_EQ(select.cdb, (Bytes{0x15, 0x10, 0, 0, 28, 0}));
            ASSERT_EQ(select.dataOut.size(), 28u);
            EXPECT_EQ(select.dataOut[0], 0);      // mode data length is reserved in a select
            EXPECT_EQ(select.dataOut[12], 0x0E);  // "parameters savable" cleared
        } else {
            // Only the first of each refused command is tried: then the drive gets the 10-byte
            // forms straight away.
            std::vector<uint8_t> opcodes;
            for (const SentCommand& sent : log) {
                opcodes.push_back(sent.cdb[0]);
            }
            EXPECT_EQ(opcodes, (Bytes{0x1A, 0x5A, 0x5A, 0x55, 0x5A}));
            EXPECT_EQ(log[1].cdb, (Bytes{0x5A, 0, 0x0E, 0, 0, 0, 0, 0, 32, 0}));
            EXPECT_EQ(select.cdb, (Bytes{0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0}));
            ASSERT_EQ(select.dataOut.size(), 24u);
            EXPECT_EQ(select.dataOut[7], 0);     // no block descriptors
            EXPECT_EQ(select.dataOut[8], 0x0E);  // the page, "parameters savable" cleared
            // The page starts at byte 8, right after the header, and the left volume is 9 bytes
            // into it.
            EXPECT_EQ(select.dataOut[17], 0x34);
        }
    }
}

TEST_F(DriverModuleTest, TenByteModeReplyIsGivenTheSixByteLayout) {
    // A drive without MODE SENSE(6) that reports a block descriptor of 2352-byte blocks.
    InitOpen([](const GenericScsi& command, uint8_t* data) {
        if (command.cdb[0] == 0x1A) {
            return CheckCondition(5, 0x20);
        }
        // The data length of 14 leaves out its own two bytes of the 16. Byte 7 announces one
        // 8-byte descriptor, which ends in 0x0930, or 2352.
        const uint8_t reply[16] = {0, 14, 0x05, 0x80, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
        std::memcpy(data, reply, std::min<uint32_t>(command.dataLength, 16));
        return ScsiOutcome{};
    });
    uint8_t reply[12];
    std::memset(reply, 0xEE, sizeof reply);
    ASSERT_EQ(module().ModeSense(0, 0, 0, reply, 12), nullptr);
    // The 8-byte header shrinks to 4: the length becomes 12 - 1 = 11, medium type 0x05 and device
    // byte 0x80 move to bytes 1 and 2, and the descriptor length to byte 3. The caller never sees
    // which command was used.
    EXPECT_EQ(Bytes(reply, reply + 12), (Bytes{11, 0x05, 0x80, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30}));

    // A select of that layout reaches the drive with the 8-byte header.
    const uint8_t list[12] = {0, 0, 0x10, 8, 0, 0, 0, 0, 0, 0, 0x08, 0x00};
    ASSERT_EQ(module().ModeSelect(0, 0, const_cast<uint8_t*>(list), 12), nullptr);
    const SentCommand& select = log.back();
    // This handler refuses only 0x1A, so a 6-byte select would have succeeded. That 0x55 arrives
    // shows that the earlier refused sense is remembered for selects too. The longer header turns
    // the 12 bytes into 16.
    EXPECT_EQ(select.cdb, (Bytes{0x55, 0, 0, 0, 0, 0, 0, 0, 16, 0}));
    EXPECT_EQ(select.dataOut, (Bytes{0, 0, 0, 0x10, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x08, 0x00}));
}

TEST_F(DriverModuleTest, OtherModeSenseFailuresAreNotRetried) {
    // Sense 5/0x24 says that a field is wrong, not that the command is unknown as 5/0x20 does, so
    // the 10-byte form would not help and the error goes straight to the caller.
    InitOpen([](const GenericScsi&, uint8_t*) { return CheckCondition(5, 0x24); });
    uint8_t reply[12];
    EXPECT_EQ(Code(module().ModeSense(0, 0, 0x0E, reply, 12)), ZYLDRV_CHECK_CONDITION);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(DriverModuleTest, ReadsGoIntoTheModuleBuffer) {
    InitOpen(
        [](const GenericScsi& command, uint8_t* data) {
            std::memset(data, 0x5A, command.dataLength);
            return ScsiOutcome{};
        },
        100000);
    // The device takes 100000 bytes, which is 42 whole blocks (98784 bytes); a 43rd would need
    // 101136.
    uint16_t blocks = 0;
    ASSERT_EQ(module().GetReadBufferLength(0, &blocks), nullptr);
    EXPECT_EQ(blocks, 100000 / 2352);

    // Far too small for the 47040 bytes requested: the module must replace command.data with its
    // own buffer, and both the command and the device are checked for that pointer.
    uint8_t own[16];
    GenericScsi command{};
    command.cdb[0] = 0xD8;
    command.cdbLength = 12;
    command.data = own;
    command.dataLength = 20 * 2352;
    CDBuffer* buffer = nullptr;
    ASSERT_EQ(module().ReadAudioData(0, &command, &buffer, 1000, 20), nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->capacity, 100000u / 2352);
    EXPECT_EQ(buffer->delivered, 20u);
    EXPECT_EQ(command.data, buffer->data);
    EXPECT_EQ(log[0].data, buffer->data);
    // The last byte of the twentieth block shows that the whole transfer arrived, not just its
    // start.
    EXPECT_EQ(buffer->data[20 * 2352 - 1], 0x5A);

    // More than the buffer holds is refused before anything is sent.
    log.clear();
    command.dataLength = 43 * 2352;
    EXPECT_EQ(Code(module().ReadAudioData(0, &command, &buffer, 1000, 43)),
              ZYLDRV_TRANSFER_TOO_LARGE);
    EXPECT_TRUE(log.empty());
}

TEST_F(DriverModuleTest, TransfersAreCappedAt128KiB) {
    // The device offers 1 MiB, but the limit of 131072 bytes leaves 55 blocks. The drive is never
    // opened, so the length and the buffer information are both available for a closed one.
    Init({{"A", 0, 0, 1 << 20}});
    uint16_t blocks = 0;
    ASSERT_EQ(module().GetReadBufferLength(0, &blocks), nullptr);
    EXPECT_EQ(blocks, 131072 / 2352);
    ZylModuleStatus status{};
    ZylBufferInfo info{0, 0, &status};
    ASSERT_EQ(module().Ioctl(0, ZYL_IOCTL_BUFFERINFO, &info), nullptr);
    EXPECT_EQ(info.blocks, 131072 / 2352);
    EXPECT_EQ(info.buffers, 1);
    EXPECT_EQ(status.initialised, 1);
}

TEST_F(DriverModuleTest, IoctlCodesBeyondTheModulesAreBad) {
    InitOpen();
    ZylBufferInfo info{7, 7, nullptr};
    for (uint32_t code : {0u, 3u, 4u, 5u, 7u, 1000u}) {
        EXPECT_EQ(Code(module().Ioctl(0, code, &info)), ZYLDRV_BAD_IOCTL) << code;
    }
    // A refused code leaves the caller's record as it was.
    EXPECT_EQ(info.blocks, 7);
    // This code needs no parameter block, so null is accepted, and nothing is sent to the drive.
    EXPECT_EQ(module().Ioctl(0, ZYL_IOCTL_KEEPALIVE, nullptr), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(DriverModuleTest, DeinitClosesEveryDriveAndForgetsThem) {
    Init({{"A", 0, 0}, {"B", 0, 1}});
    // The counter lives in the test because the pointers in fakes must not be used once the module
    // has let go of its drives.
    int closes = 0;
    fakes[1]->closes = &closes;
    ASSERT_EQ(module().OpenDrive(1), nullptr);
    ASSERT_EQ(module().ScsiDeinit(), nullptr);
    EXPECT_EQ(closes, 1);
    CDriveInf info{};
    EXPECT_EQ(Code(module().GetFirstDrive(&info)), ZYLDRV_NO_DRIVES);
    // With the table gone, id 0 is outside it, so the answer is a bad id and not a closed drive.
    EXPECT_EQ(Code(module().OpenDrive(0)), ZYLDRV_BAD_ID);
}

// Two callers of one module (two device interfaces in one process): the second shares the drives
// the first found, and neither its CloseDrive nor its ScsiDeinit takes them from the first.
TEST_F(DriverModuleTest, ASecondCallerSharesTheDrivesUntilTheLastOneLeaves) {
    Init({{"A", 0, 0}, {"B", 0, 1}});
    int closes = 0;
    fakes[0]->closes = &closes;
    ASSERT_EQ(module().OpenDrive(0), nullptr);

    ASSERT_EQ(module().ScsiInit(), nullptr);
    EXPECT_EQ(enumerations, 1);
    // Opens are counted: drive 0 now has two, so the close below gives back one and leaves the
    // device open.
    ASSERT_EQ(module().OpenDrive(0), nullptr);
    CDriveInf info{};
    ASSERT_EQ(module().GetFirstDrive(&info), nullptr);
    EXPECT_STREQ(info.name, "A");
    ASSERT_EQ(module().CloseDrive(0), nullptr);
    ASSERT_EQ(module().ScsiDeinit(), nullptr);

    EXPECT_EQ(closes, 0);
    uint32_t status = 0;
    EXPECT_EQ(module().GetDriveStatus(0, &status), nullptr);
    GenericScsi command{};
    command.cdb[0] = 0xBE;
    command.cdbLength = 12;
    // No data pointer is set, since the module supplies its own buffer. The read shows that the
    // buffer also survived the second caller's ScsiDeinit.
    command.dataLength = 2 * 2352;
    CDBuffer* buffer = nullptr;
    ASSERT_EQ(module().ReadAudioData(0, &command, &buffer, 0, 2), nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->delivered, 2u);

    // The last caller's close and deinit do close and forget; a new ScsiInit looks again.
    ASSERT_EQ(module().CloseDrive(0), nullptr);
    EXPECT_EQ(closes, 1);
    // The count is back at zero, so a further close is refused instead of going below it.
    EXPECT_EQ(Code(module().CloseDrive(0)), ZYLDRV_NOT_OPEN);
    ASSERT_EQ(module().ScsiDeinit(), nullptr);
    EXPECT_EQ(Code(module().GetFirstDrive(&info)), ZYLDRV_NO_DRIVES);
    ASSERT_EQ(module().ScsiInit(), nullptr);
    // The source ran again and filled fakes with new devices; the counter set at the start
    // belonged to the old one.
    EXPECT_EQ(enumerations, 2);
}

}  // namespace
