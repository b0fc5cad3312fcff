// The SG_IO transport without a drive: how a request is filled, how the kernel's answer becomes
// an outcome, and what an open that fails tells the user.
#include "drivers/sgio/SgDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace zyldrv;

namespace {

// Each direction is run through FillSgRequest with the same 2352-byte command, so the expected
// length differs only by direction: None must give 0 even though the command still carries a data
// pointer and length.
TEST(SgRequest, IsFilledFromTheCommandRecord) {
    struct Case {
        Direction direction;
        int sgDirection;
        uint32_t expectedLength;
    };
    const Case cases[] = {
        {Direction::In, SG_DXFER_FROM_DEV, 2352},
        {Direction::Out, SG_DXFER_TO_DEV, 2352},
        {Direction::None, SG_DXFER_NONE, 0},
    };
    uint8_t data[2352];
    uint8_t sense[32];
    for (const Case& c : cases) {
        GenericScsi command{};
        command.cdb[0] = 0xBE;
        command.cdb[11] = 0x77;
        command.cdbLength = 12;
        command.data = data;
        command.dataLength = sizeof data;
        command.senseLength = 18;  // the caller's own copy; the request always asks for 32
        sg_io_hdr_t request;
        // The 0xFF fill makes a field that FillSgRequest leaves untouched stand out. Without it
        // the checks for zero iovec_count and flags could pass on memory that merely happened to
        // be clear.
        std::memset(&request, 0xFF, sizeof request);
        FillSgRequest(command, c.direction, sense, request);
        EXPECT_EQ(request.interface_id, 'S');
        EXPECT_EQ(request.dxfer_direction, c.sgDirection);
        EXPECT_EQ(request.cmd_len, 12);
        EXPECT_EQ(request.cmdp, command.cdb);
        EXPECT_EQ(request.mx_sb_len, 32);
        EXPECT_EQ(request.sbp, sense);
        EXPECT_EQ(request.dxfer_len, c.expectedLength);
        // SG_IO counts its timeout in milliseconds, so this is ten seconds.
        EXPECT_EQ(request.timeout, 10000u);
        EXPECT_EQ(request.iovec_count, 0);
        EXPECT_EQ(request.flags, 0u);
    }
}

// The rows fall into three groups: an answer from the device, whose status is passed on, a timeout
// reported by either the host or the driver byte, and other transport errors, which become
// osFailed. Driver byte 0x08 only announces sense data, so that row remains an ordinary check
// condition.
TEST(SgOutcome, MapsStatusHostAndDriverResults) {
    struct Case {
        const char* what;
        uint8_t status;
        uint16_t host, driver;
        uint8_t senseWritten;
        bool osFailed, timedOut;
        uint8_t expectedStatus;
    };
    const Case cases[] = {
        {"good", 0x00, 0, 0, 0, false, false, 0x00},
        {"check condition with sense", 0x02, 0, 0x08, 18, false, false, 0x02},
        {"busy", 0x08, 0, 0, 0, false, false, 0x08},
        {"host timeout", 0x00, 0x03, 0, 0, false, true, 0},
        {"driver timeout", 0x00, 0, 0x06, 0, false, true, 0},
        {"no connection", 0x00, 0x01, 0, 0, true, false, 0},
        {"driver error", 0x00, 0, 0x04, 0, true, false, 0},
    };
    uint8_t sense[32];
    // The bytes run from 1 to 32, none of them zero, so a byte copied past sb_len_wr cannot be
    // mistaken for a cleared one.
    for (int i = 0; i < 32; ++i) {
        sense[i] = uint8_t(i + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sg_io_hdr_t request{};
        request.status = c.status;
        request.host_status = c.host;
        request.driver_status = c.driver;
        request.sb_len_wr = c.senseWritten;
        const ScsiOutcome outcome = SgOutcome(request, sense);
        EXPECT_EQ(outcome.osFailed, c.osFailed);
        EXPECT_EQ(outcome.timedOut, c.timedOut);
        if (c.osFailed) {
            EXPECT_EQ(outcome.osError, uint32_t{EIO});
        }
        // A status means something only when the device answered, so expectedStatus is not looked
        // at in the timeout and failure rows.
        if (!c.osFailed && !c.timedOut) {
            EXPECT_EQ(outcome.status, c.expectedStatus);
            // Only the sense bytes the kernel wrote count.
            for (int i = 0; i < 32; ++i) {
                // In the row with 18 bytes written, index 17 must hold 18 while index 18 must be
                // 0, although the buffer has 19 there.
                EXPECT_EQ(outcome.sense[i], i < c.senseWritten ? sense[i] : 0) << i;
            }
        }
    }
}

TEST(SgOpen, FailureNamesTheDeviceAndForMissingRightsTheGroup) {
    const std::string denied = OpenFailureText("/dev/sg3", EACCES, "cdrom");
    EXPECT_NE(denied.find("/dev/sg3"), std::string::npos) << denied;
    EXPECT_NE(denied.find("'cdrom'"), std::string::npos) << denied;
    EXPECT_NE(denied.find("usermod -aG cdrom"), std::string::npos) << denied;
    EXPECT_NE(OpenFailureText("/dev/sg3", EPERM, "optical").find("'optical'"), std::string::npos);

    // Joining a group cannot help when the node does not exist, so the group passed in must not
    // appear in the text.
    const std::string missing = OpenFailureText("/dev/sg9", ENOENT, "cdrom");
    EXPECT_NE(missing.find("/dev/sg9"), std::string::npos);
    EXPECT_EQ(missing.find("cdrom"), std::string::npos);

    // This one goes through a real open of a path that does not exist: Open returns the errno
    // value and fills the message.
    CSgDevice device("/nonexistent/sg0", 65536, false);
    std::string message;
    EXPECT_EQ(device.Open(message), uint32_t{ENOENT});
    EXPECT_FALSE(device.IsOpen());
    EXPECT_NE(message.find("/nonexistent/sg0"), std::string::npos);
}

}  // namespace
