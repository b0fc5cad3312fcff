// The request decoder of trell-drvd and the peer check: malformed or oversized requests are
// refused with a reason before anything reaches the module, and only the allowed users connect.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/forward/Peer.h"
#include "tests/drivers/forward/Mirror.h"

namespace {

using zyltk::RequestFault;

std::vector<uint8_t> Message(uint32_t function, std::vector<uint64_t> args,
                             std::vector<uint8_t> data = {}) {
    return zyltk::EncodeRequest(function, args.data(), static_cast<uint32_t>(args.size()), data);
}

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
    withData.resize(withData.size() + 16);
    std::vector<uint8_t> badMagic = Message(3, {0});
    badMagic[0] ^= 1;
    std::vector<uint8_t> truncated = Message(7, {0, 1}, std::vector<uint8_t>(804));
    truncated.pop_back();
    std::vector<uint8_t> countLies = Message(3, {0});
    countLies[12] = 9;  // dataBytes says 9 more bytes follow

    struct Case {
        const char* what;
        std::vector<uint8_t> message;
        RequestFault fault;
    };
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
        {"the shared buffer's size", Message(zyltk::kShareFunction, {zyltk::kSharedBytes}),
         RequestFault::Ok},
        {"the shared buffer without its size", Message(zyltk::kShareFunction, {}),
         RequestFault::ArgumentCount},
        {"a shared buffer beyond 32 bits", Message(zyltk::kShareFunction, {1ull << 32}),
         RequestFault::ArgumentRange},
        {"the shared buffer with data", Message(zyltk::kShareFunction, {16}, {1}),
         RequestFault::DataLength},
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
        zyltk::Request request;
        EXPECT_EQ(zyltk::DecodeRequest(c.message.data(), c.message.size(), request), c.fault);
    }
}

TEST(RequestDecoder, AMalformedRequestGetsAnErrorAndNeverReachesTheModule) {
    mirror::Reset();
    zyltk::CRequestServer server(mirror::Functions());
    struct Case {
        std::vector<uint8_t> message;
        uint16_t code;
    };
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
        const std::string text(reinterpret_cast<const char*>(reply.data()) + sizeof header,
                               header.messageBytes);
        EXPECT_NE(text.find("malformed request"), std::string::npos) << text;
    }
    for (int ordinal = 1; ordinal <= ZYLDRV_FUNCTION_COUNT; ++ordinal) {
        EXPECT_EQ(mirror::g_seen.calls[ordinal], 0) << ordinal;
    }
}

zyltk::ReplyHeader HeaderOf(const std::vector<uint8_t>& reply) {
    zyltk::ReplyHeader header{};
    if (reply.size() >= sizeof header) {
        std::memcpy(&header, reply.data(), sizeof header);
    }
    return header;
}

// A memory file of `bytes`, with the seals given.
int MemoryFile(size_t bytes, unsigned seals) {
    const int fd = memfd_create("test-read", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd >= 0 && (ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
                    (seals && fcntl(fd, F_ADD_SEALS, seals) != 0))) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST(SharedReadBuffer, OnlyASealedMemoryFileOfAReadsSizeIsTaken) {
    mirror::Reset();
    zyltk::CRequestServer server(mirror::Functions());
    const std::vector<uint8_t> read =
        Message(14, {0, 1, 1, 300, 27}, Command(27 * CD_BLOCK_BYTES, 0));
    const size_t audioBytes = 27 * CD_BLOCK_BYTES;
    const unsigned sealed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[1]);

    struct Case {
        const char* what;
        int fd;
        uint64_t bytes;
        bool taken;
    };
    const Case cases[] = {
        {"no descriptor", -1, zyltk::kSharedBytes, false},
        {"a pipe", pipeEnds[0], zyltk::kSharedBytes, false},
        {"not sealed: it could shrink under the mapping",
         MemoryFile(zyltk::kSharedBytes, F_SEAL_GROW), zyltk::kSharedBytes, false},
        {"smaller than it says", MemoryFile(zyltk::kMaxData, sealed), zyltk::kSharedBytes, false},
        {"smaller than a read", MemoryFile(zyltk::kMaxData, sealed), zyltk::kMaxData, false},
        {"sealed and of a read's size", MemoryFile(zyltk::kSharedBytes, sealed),
         zyltk::kSharedBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the client sees of the file, to find the read's audio in it.
        void* view = MAP_FAILED;
        if (c.fd >= 0 && c.bytes <= zyltk::kSharedBytes && c.fd != pipeEnds[0]) {
            view = mmap(nullptr, zyltk::kMaxData, PROT_READ, MAP_SHARED, c.fd, 0);
        }
        const std::vector<uint8_t> share = Message(zyltk::kShareFunction, {c.bytes});
        std::vector<uint8_t> reply;
        server.Answer(share.data(), share.size(), reply, c.fd);
        zyltk::ReplyHeader header = HeaderOf(reply);
        EXPECT_EQ(header.magic, zyltk::kReplyMagic);
        EXPECT_EQ((header.flags & zyltk::kReplyError) == 0, c.taken);
        if (!c.taken) {
            EXPECT_EQ(header.generalError, ZYLDRV_BAD_REQUEST);
            const std::string text(reinterpret_cast<const char*>(reply.data()) + sizeof header,
                                   header.messageBytes);
            EXPECT_NE(text.find("shared read buffer"), std::string::npos) << text;
        }

        // A read's audio goes to the buffer once it is taken, and into the reply before.
        server.Answer(read.data(), read.size(), reply);
        header = HeaderOf(reply);
        ASSERT_TRUE(header.flags & zyltk::kReplyReadDone);
        EXPECT_EQ((header.flags & zyltk::kReplyShared) != 0, c.taken);
        EXPECT_EQ(header.dataBytes, sizeof(zyltk::WireReadResult) + (c.taken ? 0 : audioBytes));
        if (c.taken) {
            ASSERT_NE(view, MAP_FAILED);
            const auto* audio = static_cast<const uint8_t*>(view);
            bool same = true;
            for (size_t i = 0; i < audioBytes && same; ++i) {
                same = audio[i] == mirror::Pattern(i);
            }
            EXPECT_TRUE(same) << "the read's audio is in the shared buffer";
        }
        if (view != MAP_FAILED) {
            munmap(view, zyltk::kMaxData);
        }
    }
    // The server closed every descriptor it was given, taken or not.
    for (const Case& c : cases) {
        if (c.fd >= 0) {
            EXPECT_EQ(fcntl(c.fd, F_GETFD), -1) << c.what;
        }
    }
}

TEST(SharedReadBuffer, ADescriptorComesWithItsMessageAndStraysAreClosed) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int file = MemoryFile(16, 0);
    ASSERT_GE(file, 0);
    const std::vector<uint8_t> body = Message(zyltk::kShareFunction, {16});
    std::vector<uint8_t> got;
    int passed = -1;
    // Asked for: it arrives, a new descriptor of the same file.
    ASSERT_TRUE(zyltk::SendMessage(pair[0], body.data(), body.size(), file));
    ASSERT_TRUE(zyltk::ReceiveMessage(pair[1], got, &passed));
    EXPECT_EQ(got, body);
    ASSERT_GE(passed, 0);
    EXPECT_NE(passed, file);
    struct stat mine;
    struct stat theirs;
    ASSERT_EQ(fstat(file, &mine), 0);
    ASSERT_EQ(fstat(passed, &theirs), 0);
    EXPECT_EQ(mine.st_ino, theirs.st_ino);
    close(passed);
    // Not asked for: the receiver does not keep it open.
    auto openDescriptors = [] {
        std::vector<int> open;
        for (int fd = 0; fd < 1024; ++fd) {
            if (fcntl(fd, F_GETFD) != -1) {
                open.push_back(fd);
            }
        }
        return open;
    };
    const std::vector<int> before = openDescriptors();
    ASSERT_TRUE(zyltk::SendMessage(pair[0], body.data(), body.size(), file));
    ASSERT_TRUE(zyltk::ReceiveMessage(pair[1], got));
    EXPECT_EQ(got, body);
    EXPECT_EQ(openDescriptors(), before) << "a stray descriptor is open";
    close(file);
    close(pair[0]);
    close(pair[1]);
}

TEST(RequestDecoder, AnOversizedMessageIsNotRead) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const uint32_t length = zyltk::kMaxMessage + 1;
    ASSERT_EQ(write(pair[0], &length, 4), 4);
    std::vector<uint8_t> body;
    errno = 0;
    EXPECT_FALSE(zyltk::ReceiveMessage(pair[1], body));
    EXPECT_EQ(errno, EMSGSIZE);
    EXPECT_TRUE(body.empty());
    // A stream that ends inside a message is the end of the connection.
    const uint32_t shortLength = 100;
    ASSERT_EQ(write(pair[0], &shortLength, 4), 4);
    ASSERT_EQ(write(pair[0], "abc", 3), 3);
    close(pair[0]);
    EXPECT_FALSE(zyltk::ReceiveMessage(pair[1], body));
    EXPECT_EQ(errno, ECONNRESET);
    close(pair[1]);

    // A peer that sends a second message before the answer to its first breaks the exchange:
    // what arrived beyond the first is not taken for part of it.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const uint8_t twice[] = {3, 0, 0, 0, 'a', 'b', 'c', 3, 0, 0, 0, 'd', 'e', 'f'};
    ASSERT_EQ(write(pair[0], twice, sizeof twice), static_cast<ssize_t>(sizeof twice));
    errno = 0;
    EXPECT_FALSE(zyltk::ReceiveMessage(pair[1], body));
    EXPECT_EQ(errno, EPROTO);
    // One message alone, however it is split, arrives whole.
    ASSERT_EQ(write(pair[0], twice, 2), 2);
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(write(pair[0], twice + 2, 5), 5);
    });
    EXPECT_TRUE(zyltk::ReceiveMessage(pair[1], body));
    rest.join();
    EXPECT_EQ(std::string(body.begin(), body.end()), "abc");
    close(pair[0]);
    close(pair[1]);
}

TEST(PeerCheck, OwnUserRootAndTheNamedGroupOnly) {
    constexpr uid_t self = 1000;
    struct Case {
        const char* who;
        zyltk::PeerIdentity peer;
        std::optional<gid_t> group;
        bool allowed;
    };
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
