// The request decoder of trell-drvd and the peer check: malformed or oversized requests are
// refused with a reason before anything reaches the module, and only the allowed users connect.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "drivers/forward/Peer.h"
#include "tests/drivers/forward/Mirror.h"

namespace {

using zyltk::RequestFault;

// Builds requests as bytes, damages some of them, and checks what the decoder, the server and the
// socket reader make of each. Message encodes a whole request from a function number, its
// arguments and its data, while Command makes the record that pass-through and read requests carry
// as their data. The server runs over a recording module, so the tests can show that a refused
// request caused no call. The peer check is tested first with made-up identities and then with the
// one the kernel reports for a real socket.
std::vector<uint8_t> Message(uint32_t function, std::vector<uint64_t> args,
                             std::vector<uint8_t> data = {}) {
    return zyltk::EncodeRequest(function, args.data(), static_cast<uint32_t>(args.size()), data);
}

// Returns the record alone, even with `hasData` set. The bytes it announces have to be appended by
// the caller, and leaving them out is how the missing-data case is made.
std::vector<uint8_t> Command(uint32_t dataLength, uint8_t hasData, uint8_t cdbLength = 12) {
    zyltk::WireScsi wire{};
    wire.dataLength = dataLength;
    wire.hasData = hasData;
    wire.cdbLength = cdbLength;
    std::vector<uint8_t> out(sizeof wire);
    std::memcpy(out.data(), &wire, sizeof wire);
    return out;
}

TEST(RequestDecoder, RefusesWhatDoesNotFitTheFunction) {
    std::vector<uint8_t> withData = Command(16, 1);
    // The 16 bytes appended match the dataLength of 16 in the record, which makes this the valid
    // counterpart of the case whose data is missing.
    withData.resize(withData.size() + 16);
    std::vector<uint8_t> badMagic = Message(3, {0});
    badMagic[0] ^= 1;
    // The request is encoded whole and then loses its last byte, so its header still announces 804
    // bytes where 803 follow. That makes it Short, whereas a complete message whose data has the
    // wrong size for its function is DataLength.
    std::vector<uint8_t> truncated = Message(7, {0, 1}, std::vector<uint8_t>(804));
    truncated.pop_back();
    std::vector<uint8_t> countLies = Message(3, {0});
    countLies[12] = 9;  // dataBytes says 9 more bytes follow

    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        RequestFault fault;
    };
    // Many cases sit one step past a limit: drive 43 after 42, 256 for 8 bits, 65536 for 16 bits,
    // 1 << 32 for 32 bits, and 131073, which is 128 × 1024 + 1. The accepted cases show that the
    // refusals come from the limit and not from the form of the request. When a limit changes,
    // both sides of it need changing here.
    const Case cases[] = {
        {"OpenDrive", Message(3, {2}), RequestFault::Ok},
        {"GetTOC with its table", Message(7, {0, 1}, std::vector<uint8_t>(804)), RequestFault::Ok},
        {"GetTOC with a null table", Message(7, {0, 0}), RequestFault::Ok},
        {"pass-through with its data", Message(12, {0, 1, 1}, withData), RequestFault::Ok},
        {"empty", {}, RequestFault::Short},
        {"half a header", std::vector<uint8_t>(10), RequestFault::Short},
        {"not a request", badMagic, RequestFault::Magic},
        {"function 0", Message(0, {}), RequestFault::Function},
        {"function 26", Message(26, {}), RequestFault::Function},
        {"GetDriveModel is not forwarded", Message(10, {0, 1}), RequestFault::Function},
        {"ReleaseBuffer is not forwarded", Message(15, {}), RequestFault::Function},
        {"too few arguments", Message(17, {0, 1}), RequestFault::ArgumentCount},
        {"too many arguments", Message(1, {0}), RequestFault::ArgumentCount},
        {"drive 42 is the last possible", Message(3, {42}), RequestFault::Ok},
        {"drive 43 is beyond every table", Message(3, {43}), RequestFault::DriveId},
        {"an 8-bit argument of 256", Message(8, {0, 256, 0, 0}), RequestFault::ArgumentRange},
        {"a 16-bit volume of 65536", Message(23, {0, 65536}), RequestFault::ArgumentRange},
        {"a 32-bit block beyond 32 bits", Message(17, {0, 1ull << 32, 0}),
         RequestFault::ArgumentRange},
        {"a pointer flag of 2", Message(11, {0, 2}, std::vector<uint8_t>(4)),
         RequestFault::ArgumentRange},
        {"the data shorter than the table", truncated, RequestFault::Short},
        {"the header's data count lies", countLies, RequestFault::Short},
        {"data for a null pointer", Message(11, {0, 0}, std::vector<uint8_t>(4)),
         RequestFault::DataLength},
        {"a status of 3 bytes", Message(11, {0, 1}, std::vector<uint8_t>(3)),
         RequestFault::DataLength},
        {"MODE SENSE longer than a read", Message(9, {0, 0, 0, 1, 131073}),
         RequestFault::DataLength},
        {"MODE SELECT data short of its length",
         Message(8, {0, 0, 1, 12}, std::vector<uint8_t>(11)), RequestFault::DataLength},
        {"a pass-through without its record", Message(12, {0, 1, 1}), RequestFault::DataLength},
        {"a pass-through larger than a read", Message(12, {0, 1, 1}, Command(131073, 0)),
         RequestFault::DataLength},
        {"a pass-through's data missing", Message(12, {0, 1, 1}, Command(16, 1)),
         RequestFault::DataLength},
        {"a CDB longer than the record", Message(12, {0, 1, 1}, Command(0, 0, 33)),
         RequestFault::DataLength},
        {"a read larger than the buffer", Message(14, {0, 1, 1, 0, 56}, Command(131073, 0)),
         RequestFault::DataLength},
        {"buffer information of 11 bytes", Message(12, {0, 2, 1}, std::vector<uint8_t>(11)),
         RequestFault::DataLength},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh request, so nothing decoded earlier can carry over. For the empty
        // message data() may be null, so the decoder has to go by the size before it looks at a
        // byte.
        zyltk::Request request;
        EXPECT_EQ(zyltk::DecodeRequest(c.message.data(), c.message.size(), request), c.fault);
    }
}

TEST(RequestDecoder, AMalformedRequestGetsAnErrorAndNeverReachesTheModule) {
    // The recorded calls are shared by the tests in this program, so they are cleared first.
    // Otherwise the zero counts checked at the end could fail because of an earlier test.
    mirror::Reset();
    zyltk::CRequestServer server(mirror::Functions());
    struct Case {
        std::vector<uint8_t> message;
        uint16_t code;
    };
    // A drive number out of range has an error code of its own, while the other three faults share
    // ZYLDRV_BAD_REQUEST. Even three bytes, too few for a header, must get a full reply, so that
    // the client isn't left waiting.
    const Case cases[] = {
        {Message(3, {43}), ZYLDRV_BAD_ID},
        {Message(7, {0, 1}, std::vector<uint8_t>(100)), ZYLDRV_BAD_REQUEST},
        {Message(99, {}), ZYLDRV_BAD_REQUEST},
        {std::vector<uint8_t>(3), ZYLDRV_BAD_REQUEST},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> reply;
        server.Answer(c.message.data(), c.message.size(), reply);
        zyltk::ReplyHeader header;
        ASSERT_GE(reply.size(), sizeof header);
        std::memcpy(&header, reply.data(), sizeof header);
        EXPECT_EQ(header.magic, zyltk::kReplyMagic);
        EXPECT_TRUE(header.flags & zyltk::kReplyError);
        EXPECT_EQ(header.generalError, c.code);
        EXPECT_EQ(header.dataBytes, 0u);
        // The text follows the header directly and has no terminating null to rely on, so its
        // length is taken from messageBytes. With dataBytes at 0 nothing stands between or after
        // them.
        const std::string text(reinterpret_cast<const char*>(reply.data()) + sizeof header,
                               header.messageBytes);
        EXPECT_NE(text.find("malformed request"), std::string::npos) << text;
    }
    // Ordinals count from 1, so the loop includes ZYLDRV_FUNCTION_COUNT itself and leaves out slot
    // 0.
    for (int ordinal = 1; ordinal <= ZYLDRV_FUNCTION_COUNT; ++ordinal) {
        EXPECT_EQ(mirror::g_seen.calls[ordinal], 0) << ordinal;
    }
}

TEST(RequestDecoder, AnOversizedMessageIsNotRead) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Each message starts with a 4-byte length. One more than the maximum must be refused on that
    // length alone: no body is ever sent, so a reader that tried to fetch it would block here.
    const uint32_t length = zyltk::kMaxMessage + 1;
    ASSERT_EQ(write(pair[0], &length, 4), 4);
    std::vector<uint8_t> body;
    // errno is cleared so that the EMSGSIZE checked below must come from this call.
    errno = 0;
    EXPECT_FALSE(zyltk::ReceiveMessage(pair[1], body));
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_TRUE(body.empty());
    // A stream that ends inside a message is the end of the connection.
    const uint32_t shortLength = 100;
    // The length promises 100 bytes and only 3 follow. The writing end has to be closed before the
    // read, because with it open the reader would wait for the other 97.
    ASSERT_EQ(write(pair[0], &shortLength, 4), 4);
    ASSERT_EQ(write(pair[0], "abc", 3), 3);
    close(pair[0]);
    EXPECT_FALSE(zyltk::ReceiveMessage(pair[1], body));
    EXPECT_EQ(errno, ECONNRESET);
    close(pair[1]);
}

TEST(PeerCheck, OwnUserRootAndTheNamedGroupOnly) {
    // The own user is a fixed number passed to the check, so the results don't depend on who runs
    // the tests, root included.
    constexpr uid_t self = 1000;
    struct Case {
        const char* who;
        zyltk::PeerIdentity peer;
        std::optional<gid_t> group;
        bool allowed;
    };
    // An identity lists process, user, primary group and supplementary groups. Belonging to group
    // 24 helps only when 24 is the group named: with none named, the same member is refused.
    const Case cases[] = {
        {"the same user", {1, 1000, 1000, {}}, std::nullopt, true},
        {"root", {1, 0, 0, {}}, std::nullopt, true},
        {"another user", {1, 1001, 1001, {}}, std::nullopt, false},
        {"another user, no group named", {1, 1001, 24, {24}}, std::nullopt, false},
        {"another user in the named group (primary)", {1, 1001, 24, {}}, gid_t{24}, true},
        {"another user in the named group (supplementary)",
         {1, 1001, 1001, {5, 24}},
         gid_t{24},
         true},
        {"another user outside the named group", {1, 1001, 1001, {5, 25}}, gid_t{24}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(zyltk::PeerAllowed(c.peer, self, c.group), c.allowed);
    }
}

TEST(PeerCheck, ReadsTheKernelsRecordOfThePeer) {
    int pair[2];
    // This process makes both ends of the pair, so the peer the kernel reports for one end is the
    // process itself, and its own ids are the expected values.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    zyltk::PeerIdentity peer;
    ASSERT_TRUE(zyltk::ReadPeer(pair[0], peer));
    EXPECT_EQ(peer.pid, getpid());
    EXPECT_EQ(peer.uid, getuid());
    EXPECT_EQ(peer.gid, getgid());
    close(pair[0]);
    close(pair[1]);
}

}  // namespace
