// The forwarding module against a request server inside the test: every translated pointer's data
// reaches the module behind the process and comes back into the caller's memory, records with
// pointers come back unchanged, errors and their sense data and texts cross, reads run in the
// background.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/drivers/forward/Mirror.h"

namespace {

using mirror::g_seen;
using mirror::Pattern;

// Pattern(i) is i * 7 + 3 cut to a byte, so a filled buffer starts 3, 10, 17. Neighbouring bytes
// differ, which lets this check catch data that is shifted by a byte as well as data that is
// missing. Zero bytes count as a match.
bool IsPattern(const void* data, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        if (static_cast<const uint8_t*>(data)[i] != Pattern(i)) {
            return false;
        }
    }
    return true;
}

// Used in both directions: to show that a caller's 0xEE fill arrived in g_seen.in, and that bytes
// past a given length were left alone.
bool AllBytes(const void* data, size_t bytes, uint8_t value) {
    for (size_t i = 0; i < bytes; ++i) {
        if (static_cast<const uint8_t*>(data)[i] != value) {
            return false;
        }
    }
    return true;
}

// GoogleTest builds a fresh fixture for each test without arguments, so the server's read grace
// has to be a template argument. Each test therefore gets its own server and a cleared g_seen.
template <int GraceMilliseconds>
class ForwardingWith : public ::testing::Test {
  protected:
    // The process member is constructed before SetUp runs, so TRELL_DRIVER_SOCKET is set and the
    // socket is listening by the time ScsiInit is called. A failed assertion here skips the test
    // body. The call also leaves function 1 counted once in g_seen.
    void SetUp() override { ASSERT_EQ(tk.ScsiInit(), nullptr) << tk.LastMessage(); }
    // Runs before the process member is destroyed. That destructor joins the server thread, which
    // gets back to accept, and so to its exit, only once Serve has returned for the current
    // connection.
    void TearDown() override { tk.ScsiDeinit(); }

    // Its constructor calls Reset, so call counts and failure codes start at zero in each test.
    mirror::CLocalProcess process{std::chrono::milliseconds(GraceMilliseconds)};
    // The module is loaded once and shared by the tests in this program; only the server behind it
    // is new for each test.
    const zyltk::ModuleFunctions& tk = mirror::Forwarding();
};
// Reads that are not held end within the server's wait: each comes back with its request.
using Forwarding = ForwardingWith<30000>;
// The server reports every read that has not ended at once as running.
using BackgroundReads = ForwardingWith<0>;

TEST_F(Forwarding, EachTranslatedPointerIsSentAndFilledInPlace) {
    struct Row {
        const char* function;
        int ordinal;
        // Makes the call through the forwarding module and checks what the caller got back and
        // what reached the module behind the process.
        std::function<void(const zyltk::ModuleFunctions&)> check;
    };
    // The rows run in order on one connection, and the CheckReadStatus row depends on the
    // ReadAudioData row before it.
    const Row rows[] = {
        {"GetFirstDrive", 5,
         [](const auto& tk) {
             CDriveInf info;
             std::memset(&info, 0xEE, sizeof info);
             EXPECT_EQ(tk.GetFirstDrive(&info), nullptr);
             EXPECT_EQ(g_seen.inBytes, sizeof info);
             EXPECT_TRUE(AllBytes(g_seen.in, 41, 0xEE));
             EXPECT_TRUE(IsPattern(&info, sizeof info));
         }},
        {"GetNextDrive", 6,
         [](const auto& tk) {
             CDriveInf info;
             std::memset(&info, 0xEE, sizeof info);
             EXPECT_EQ(tk.GetNextDrive(&info), nullptr);
             EXPECT_TRUE(AllBytes(g_seen.in, 41, 0xEE));
             EXPECT_TRUE(IsPattern(&info, sizeof info));
         }},
        {"GetTOC", 7,
         [](const auto& tk) {
             CDToc toc;
             std::memset(&toc, 0xEE, sizeof toc);
             // Differs from the 0xEE fill so that a single byte, found at offset 2 on arrival, can
             // be recognised.
             toc.firstTrack = 0;
             EXPECT_EQ(tk.GetTOC(3, &toc), nullptr);
             EXPECT_EQ(g_seen.driveId, 3u);
             EXPECT_EQ(g_seen.inBytes, sizeof toc);
             EXPECT_EQ(g_seen.in[2], 0) << "the caller's first track byte arrives";
             EXPECT_TRUE(IsPattern(&toc, sizeof toc));
         }},
        {"ModeSelect", 8,
         [](const auto& tk) {
             uint8_t list[12];
             mirror::Fill(list, sizeof list);
             EXPECT_EQ(tk.ModeSelect(2, 0x10, list, sizeof list), nullptr);
             EXPECT_EQ(g_seen.values[0], 0x10u);
             EXPECT_EQ(g_seen.values[1], 12u);
             EXPECT_EQ(g_seen.inBytes, 12u);
             EXPECT_TRUE(IsPattern(g_seen.in, 12));
         }},
        {"ModeSense", 9,
         [](const auto& tk) {
             uint8_t reply[30];
             std::memset(reply, 0xEE, sizeof reply);
             // The length is 28 although the buffer holds 30, which leaves two guard bytes behind
             // the reply.
             EXPECT_EQ(tk.ModeSense(2, 0x08, 0x0E, reply, 28), nullptr);
             EXPECT_EQ(g_seen.values[0], 0x08u);
             EXPECT_EQ(g_seen.values[1], 0x0Eu);
             EXPECT_EQ(g_seen.values[2], 28u);
             EXPECT_TRUE(IsPattern(reply, 28));
             EXPECT_EQ(reply[28], 0xEE) << "nothing beyond the length";
         }},
        {"GetDriveStatus", 11,
         [](const auto& tk) {
             uint32_t status = 0x55;
             EXPECT_EQ(tk.GetDriveStatus(1, &status), nullptr);
             EXPECT_EQ(g_seen.in[0], 0x55);
             EXPECT_EQ(status, 0x1234u);
         }},
        {"Ioctl 1 (GenericScsi with its data and sense buffers)", 12,
         [](const auto& tk) {
             uint8_t data[36];
             uint8_t sense[32];
             std::memset(data, 0xEE, sizeof data);
             std::memset(sense, 0xEE, sizeof sense);
             GenericScsi command{};
             command.cdb[0] = 0x12;
             command.cdb[4] = 36;
             command.cdbLength = 6;
             command.data = data;
             command.dataLength = sizeof data;
             command.sense = sense;
             command.senseLength = 18;
             const GenericScsi before = command;
             EXPECT_EQ(tk.Ioctl(0, ZYL_IOCTL_PASSTHROUGH, &command), nullptr);
             EXPECT_EQ(std::memcmp(&command, &before, sizeof command), 0)
                 << "the caller's record keeps its pointers";
             EXPECT_EQ(g_seen.command.cdb[0], 0x12);
             EXPECT_EQ(g_seen.command.cdbLength, 6);
             EXPECT_EQ(g_seen.command.dataLength, 36u);
             EXPECT_EQ(g_seen.command.senseLength, 18);
             EXPECT_TRUE(AllBytes(g_seen.in, 36, 0xEE)) << "the data buffer is sent";
             EXPECT_TRUE(IsPattern(data, sizeof data));
             EXPECT_TRUE(IsPattern(sense, 18));
             // senseLength is 18 of 32 bytes, so the last 14 must keep their fill.
             EXPECT_TRUE(AllBytes(sense + 18, sizeof sense - 18, 0xEE));
         }},
        {"Ioctl 2 (buffer information with its status record)", 12,
         [](const auto& tk) {
             ZylModuleStatus status;
             std::memset(&status, 0xEE, sizeof status);
             ZylBufferInfo info{0, 0, &status};
             EXPECT_EQ(tk.Ioctl(0, ZYL_IOCTL_BUFFERINFO, &info), nullptr);
             EXPECT_EQ(info.status, &status) << "the caller's record keeps its pointer";
             EXPECT_EQ(info.blocks, 27);
             EXPECT_EQ(info.buffers, 1);
             EXPECT_EQ(status.initialised, 1);
             EXPECT_EQ(status.aspiFound, 1) << "the driver process was found";
             EXPECT_EQ(status.aspiInit, 1) << "it initialised";
             EXPECT_EQ(status.reserved, 0);
             EXPECT_EQ(status.aspiFailure, 0);
         }},
        {"GetReadBufferLength", 13,
         [](const auto& tk) {
             uint16_t blocks = 0;
             EXPECT_EQ(tk.GetReadBufferLength(4, &blocks), nullptr);
             EXPECT_EQ(g_seen.driveId, 4u);
             EXPECT_EQ(blocks, 40);
         }},
        {"ReadAudioData (GenericScsi and the CDBuffer pointer)", 14,
         [](const auto& tk) {
             // Only 16 bytes although dataLength asks for ten blocks: the audio is expected in
             // buffer->data, and this array merely gives command.data a recognisable address.
             // Nothing may be written through it.
             uint8_t mine[16];
             uint8_t sense[8] = {};
             GenericScsi command{};
             command.cdb[0] = 0xD9;
             command.cdbLength = 12;
             command.data = mine;
             command.sense = sense;
             command.senseLength = 6;
             command.dataLength = 10 * CD_BLOCK_BYTES;
             const GenericScsi before = command;
             CDBuffer* buffer = nullptr;
             // The read is not held and the fixture's grace is 30 seconds, so the call returns
             // with the read complete and the buffer can be examined without polling.
             EXPECT_EQ(tk.ReadAudioData(5, &command, &buffer, 1000, 10), nullptr);
             EXPECT_EQ(std::memcmp(&command, &before, sizeof command), 0)
                 << "the caller's record keeps its data pointer";
             EXPECT_EQ(g_seen.driveId, 5u);
             EXPECT_EQ(g_seen.values[0], 1000u);
             EXPECT_EQ(g_seen.values[1], 10u);
             EXPECT_EQ(g_seen.command.cdb[0], 0xD9);
             EXPECT_EQ(g_seen.command.dataLength, 10 * CD_BLOCK_BYTES);
             // A failure here leaves only this lambda; the count check and the remaining rows
             // still run.
             ASSERT_NE(buffer, nullptr);
             EXPECT_NE(buffer, &mirror::g_buffer) << "the record belongs to zyldrvtk";
             EXPECT_EQ(buffer->capacity, 55u);
             EXPECT_EQ(buffer->delivered, 10u);
             EXPECT_TRUE(IsPattern(buffer->data, 10 * CD_BLOCK_BYTES));
             EXPECT_TRUE(IsPattern(sense, 6)) << "the command's sense bytes";
             EXPECT_EQ(sense[6], 0);
             // The read came back finished: its status is known without another request.
             uint32_t status = 1;
             EXPECT_EQ(tk.CheckReadStatus(5, &status), nullptr);
             EXPECT_EQ(status, 0u);
             EXPECT_EQ(g_seen.calls[16], 0);
         }},
        {"CheckReadStatus", 16,
         [](const auto& tk) {
             uint32_t status = 7;
             // The check in the previous row already took the finished read's status for drive 5,
             // so this one does go to the module. Run before that row's check, it would not prove
             // a request.
             EXPECT_EQ(tk.CheckReadStatus(5, &status), nullptr);
             EXPECT_EQ(g_seen.driveId, 5u);
             EXPECT_EQ(g_seen.in[0], 7);
         }},
        {"GetCDVolume", 22,
         [](const auto& tk) {
             uint16_t volume = 0;
             EXPECT_EQ(tk.GetCDVolume(6, &volume), nullptr);
             EXPECT_EQ(volume, 0xA05F);
         }},
        {"GetPlaybackPosition", 24,
         [](const auto& tk) {
             uint32_t block = 0;
             EXPECT_EQ(tk.GetPlaybackPosition(6, &block), nullptr);
             EXPECT_EQ(block, 4500u);
         }},
        {"GetUPCId", 25,
         [](const auto& tk) {
             char upc[17];
             std::memset(upc, 'x', sizeof upc);
             EXPECT_EQ(tk.GetUPCId(6, upc), nullptr);
             EXPECT_STREQ(upc, "1234567890128");
             EXPECT_EQ(upc[16], 'x') << "16 characters, no more";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        // A difference is compared, not a total, because both Ioctl rows count under function 12.
        const int before = g_seen.calls[row.ordinal];
        row.check(tk);
        EXPECT_EQ(g_seen.calls[row.ordinal], before + 1) << "one request, function " << row.ordinal;
    }
}

TEST_F(Forwarding, ValueArgumentsAndFunctionNumbers) {
    EXPECT_EQ(g_seen.calls[1], 1) << "ScsiInit arrives as function 1";
    EXPECT_EQ(tk.OpenDrive(3), nullptr);
    EXPECT_EQ(g_seen.calls[3], 1);
    EXPECT_EQ(g_seen.driveId, 3u);
    EXPECT_EQ(tk.PlayAudio(1, 100, 4500), nullptr);
    EXPECT_EQ(g_seen.driveId, 1u);
    EXPECT_EQ(g_seen.values[0], 100u);
    EXPECT_EQ(g_seen.values[1], 4500u);
    EXPECT_EQ(tk.SetCDVolume(2, 0x8040), nullptr);
    EXPECT_EQ(g_seen.values[0], 0x8040u);
    for (auto call : {tk.CloseDrive, tk.Pause, tk.Resume, tk.Stop, tk.Eject}) {
        EXPECT_EQ(call(4), nullptr);
    }
    // The step visits 4, then 4 + 14 = 18, then 19, 20 and 21: the ordinals of the five calls in
    // the loop above.
    for (int ordinal = 4; ordinal <= 21; ordinal += ordinal == 4 ? 14 : 1) {
        EXPECT_EQ(g_seen.calls[ordinal], 1) << ordinal;
    }

    // Answered at once, without a request.
    char model[8] = "";
    EXPECT_EQ(tk.GetDriveModel(0, model), nullptr);
    EXPECT_EQ(tk.ReleaseBuffer(), nullptr);
    EXPECT_EQ(g_seen.calls[10], 0);
    EXPECT_EQ(g_seen.calls[15], 0);

    // A null pointer arrives as null and gets the module's own answer.
    EXPECT_EQ(tk.GetDriveStatus(1, nullptr), nullptr);
    // The calls without a pointer pass a non-null dummy to Record, so Eject left this flag false
    // and only the null argument can have set it.
    EXPECT_TRUE(g_seen.nullPointer);

    // TearDown calls ScsiDeinit again after this test, so a second call has to be tolerated.
    EXPECT_EQ(tk.ScsiDeinit(), nullptr);
    EXPECT_EQ(g_seen.calls[2], 1) << "ScsiDeinit arrives as function 2";
    // After ScsiDeinit the process is no longer reached.
    const OSAPIErr* after = tk.OpenDrive(0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->generalError, ZYLDRV_OS_ERROR);
    EXPECT_EQ(g_seen.calls[3], 1);
}

TEST_F(Forwarding, ErrorsCrossWithTheirSenseDataAndText) {
    // g_seen is plain memory that the server thread also uses. It is changed only between calls,
    // when no request is being answered.
    g_seen.failWith = ZYLDRV_CHECK_CONDITION;
    uint32_t status = 0;
    const OSAPIErr* error = tk.GetDriveStatus(0, &status);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->generalError, ZYLDRV_CHECK_CONDITION);
    ASSERT_NE(error->senseData, nullptr);
    EXPECT_NE(error->senseData, mirror::g_sense) << "a copy that belongs to zyldrvtk";
    EXPECT_EQ(std::memcmp(error->senseData, mirror::g_sense, ZYLDRV_SENSE_LENGTH), 0);
    EXPECT_STREQ(tk.LastMessage(), "the stand-in failed");

    // Answer attaches sense data only for the check-condition and not-ready codes. This error must
    // therefore come back with a null pointer and not with the sense data of the previous failure.
    g_seen.failWith = ZYLDRV_BAD_ID;
    error = tk.OpenDrive(9);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->generalError, ZYLDRV_BAD_ID);
    EXPECT_EQ(error->senseData, nullptr);

    g_seen.failWith = 0;
    EXPECT_EQ(tk.OpenDrive(0), nullptr);
    EXPECT_STREQ(tk.LastMessage(), "");
}

TEST_F(Forwarding, IoctlCodes) {
    // 3: a smaller read length, which the process applies to what it reports and allows.
    uint16_t length = 20;
    EXPECT_EQ(tk.Ioctl(0, ZYL_IOCTL_SETREADLENGTH, &length), nullptr);
    uint16_t blocks = 0;
    EXPECT_EQ(tk.GetReadBufferLength(0, &blocks), nullptr);
    EXPECT_EQ(blocks, 20);
    ZylBufferInfo info{};
    EXPECT_EQ(tk.Ioctl(0, ZYL_IOCTL_BUFFERINFO, &info), nullptr);
    EXPECT_EQ(info.blocks, 20);
    GenericScsi command{};
    command.cdbLength = 12;
    command.dataLength = 27 * CD_BLOCK_BYTES;
    CDBuffer* buffer = nullptr;
    const OSAPIErr* tooLong = tk.ReadAudioData(0, &command, &buffer, 0, 27);
    ASSERT_NE(tooLong, nullptr);
    EXPECT_EQ(tooLong->generalError, ZYLDRV_TRANSFER_TOO_LARGE);
    EXPECT_EQ(g_seen.calls[14], 0);
    length = 0;
    ASSERT_NE(tk.Ioctl(0, ZYL_IOCTL_SETREADLENGTH, &length), nullptr);

    // 4 and 5, the clipboard route, are not there; 6 is forwarded; unknown codes too.
    for (uint32_t code : {4u, 5u, 7u}) {  // clipboard put and get, an unknown code
        SCOPED_TRACE(code);
        uint32_t handle = 0x1234;
        const OSAPIErr* error = tk.Ioctl(0, code, &handle);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->generalError, ZYLDRV_BAD_IOCTL);
        EXPECT_EQ(handle, 0x1234u);
    }
    EXPECT_EQ(g_seen.calls[12], 2) << "BUFFERINFO and code 7 reached the module";
    EXPECT_EQ(tk.Ioctl(0, ZYL_IOCTL_KEEPALIVE, nullptr), nullptr);
    EXPECT_EQ(g_seen.calls[12], 3);
}

// With a grace of 0 a held read is reported as running at once. The test then follows it to its
// end, once with success and once with a failure.
TEST_F(BackgroundReads, AReadRunsInTheBackgroundUntilItEnds) {
    struct Case {
        uint16_t failsWith;
    };
    for (const Case c : {Case{0}, Case{ZYLDRV_NOT_READY}}) {
        SCOPED_TRACE(c.failsWith);
        g_seen.readFailsWith = c.failsWith;
        mirror::g_holdRead = true;
        uint8_t sense[32] = {};
        GenericScsi command{};
        command.cdbLength = 12;
        command.dataLength = 27 * CD_BLOCK_BYTES;
        command.sense = sense;
        command.senseLength = 14;
        CDBuffer* buffer = nullptr;
        // Starting succeeds even in the case that will fail; that error is delivered later by
        // CheckReadStatus.
        EXPECT_EQ(tk.ReadAudioData(0, &command, &buffer, 300, 27), nullptr) << "started";
        uint32_t status = 0;
        EXPECT_EQ(tk.CheckReadStatus(0, &status), nullptr);
        EXPECT_EQ(status, 1u) << "still running";
        mirror::g_holdRead = false;
        const OSAPIErr* result = nullptr;
        int polls = 0;
        do {
            // Cleared before each poll, so a check that returns an error without writing the
            // status ends the loop instead of repeating on an old 1. The poll limit keeps a read
            // that never ends from hanging the test; the assertion after the loop then reports it.
            status = 0;
            result = tk.CheckReadStatus(0, &status);
        } while (status == 1 && ++polls < 100000);
        ASSERT_NE(status, 1u);
        if (c.failsWith) {
            // The read's own failure, with its sense data.
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->generalError, c.failsWith);
            ASSERT_NE(result->senseData, nullptr);
            EXPECT_EQ(result->senseData[0], 0x70);
        } else {
            EXPECT_EQ(result, nullptr);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->delivered, 27u);
            EXPECT_TRUE(IsPattern(buffer->data, 27 * CD_BLOCK_BYTES));
            // The caller's record may be gone when a background read ends (the engine's is):
            // nothing is written through it then.
            EXPECT_EQ(command.sense, sense);
            EXPECT_TRUE(AllBytes(sense, sizeof sense, 0));
        }
    }

    // Another call while a read runs waits for it and is then answered.
    mirror::g_holdRead = true;
    // readFailsWith still holds the code of the last case, so this read ends in an error. That
    // does not matter here: only the answer to the other call is checked.
    GenericScsi command{};
    command.cdbLength = 12;
    command.dataLength = CD_BLOCK_BYTES;
    CDBuffer* buffer = nullptr;
    EXPECT_EQ(tk.ReadAudioData(0, &command, &buffer, 300, 1), nullptr);
    // The hold has to be lifted from another thread because this one blocks in GetCDVolume until
    // the read ends. The delay of 20 ms gives that call time to start while the read is still
    // running.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mirror::g_holdRead = false;
    });
    uint16_t volume = 0;
    EXPECT_EQ(tk.GetCDVolume(0, &volume), nullptr);
    EXPECT_EQ(volume, 0xA05F);
    // Destroying a thread that was not joined ends the program, so the checks between its start
    // and this line are EXPECTs, which do not return early.
    release.join();
}

}  // namespace
