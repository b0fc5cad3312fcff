/*
 * Turns calls into length-prefixed byte messages, moves them over a stream socket, and decides
 * whether received bytes may be used as a call. On the receiving side ReceiveMessage yields a
 * whole body, DecodeRequest checks it against the argument table, and RequestDataBytes works out
 * how much data those arguments imply. The two checks depend on each other: a request passes only
 * when the computed data length equals the length in its header. The greeting travels through the
 * same framing, with CReader walking its body. Nothing is kept between calls, so the order of
 * messages on a connection is up to the callers. I/O failures are reported as false with the
 * reason in errno.
 */
#include "drivers/forward/Wire.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>

#include <cerrno>
#include <cstring>

namespace zyltk {

namespace {

// The arguments of each forwarded function, by ordinal: d drive ID, b 8 bits, w 16 bits,
// l 32 bits, p a pointer (its presence). Null for the two that are answered without a request.
const char* const kArguments[ZYLDRV_FUNCTION_COUNT + 1] = {
    nullptr,
    "",       // 1 ScsiInit
    "",       // 2 ScsiDeinit
    "d",      // 3 OpenDrive
    "d",      // 4 CloseDrive
    "p",      // 5 GetFirstDrive
    "p",      // 6 GetNextDrive
    "dp",     // 7 GetTOC
    "dbpl",   // 8 ModeSelect
    "dbbpl",  // 9 ModeSense
    nullptr,  // 10 GetDriveModel
    "dp",     // 11 GetDriveStatus
    "dlp",    // 12 Ioctl
    "dp",     // 13 GetReadBufferLength
    "dpplw",  // 14 ReadAudioData
    nullptr,  // 15 ReleaseBuffer
    "dp",     // 16 CheckReadStatus
    "dll",    // 17 PlayAudio
    "d",      // 18 Pause
    "d",      // 19 Resume
    "d",      // 20 Stop
    "d",      // 21 Eject
    "dp",     // 22 GetCDVolume
    "dw",     // 23 SetCDVolume
    "dp",     // 24 GetPlaybackPosition
    "dp",     // 25 GetUPCId
};

// The wire form of a command record at the start of `data`, or false when it is not there or
// names a CDB longer than the record or a transfer larger than a read.
bool CommandAt(const uint8_t* data, uint32_t dataBytes, WireScsi& command) {
    // The size test comes before the copy, so a short buffer is never read past its end. Copying
    // into a local record also avoids any alignment demand on the received bytes.
    if (dataBytes < sizeof(WireScsi)) {
        return false;
    }
    std::memcpy(&command, data, sizeof command);
    // After this check a CDB length is at most 32 and the flags are exactly 0 or 1. The data
    // length is limited even when hasData is 0.
    return command.cdbLength <= sizeof command.cdb && command.dataLength <= kMaxData &&
           command.hasData <= 1 && command.hasSense <= 1;
}

}  // namespace

// The result depends on the pointer flags as well as the function: GetCDVolume with its pointer
// present expects 2 bytes, with a null pointer 0. Space for values the call fills is counted too,
// so the data section has the same layout in either direction. The argument indexes used here
// follow the letters in kArguments, and the two must change together.
bool RequestDataBytes(uint32_t function, const uint64_t* args, const uint8_t* data,
                      uint32_t dataBytes, uint32_t& expected) {
    expected = 0;
    auto present = [&](int i) { return args[i] != 0; };
    switch (function) {
        case 5:
        case 6:
            expected = present(0) ? sizeof(CDriveInf) : 0;
            return true;
        case 7:
            expected = present(1) ? sizeof(CDToc) : 0;
            return true;
        case 8:
            // The limit is tested on the 64-bit value before it is narrowed, and applies even when
            // the pointer is null.
            if (args[3] > kMaxData) {
                return false;
            }
            expected = present(2) ? static_cast<uint32_t>(args[3]) : 0;
            return true;
        case 9:
            if (args[4] > kMaxData) {
                return false;
            }
            expected = present(3) ? static_cast<uint32_t>(args[4]) : 0;
            return true;
        case 11:
        case 16:
        case 24:
            expected = present(1) ? 4 : 0;
            return true;
        case 13:
        case 22:
            expected = present(1) ? 2 : 0;
            return true;
        case 25:
            expected = present(1) ? 16 : 0;
            return true;
        case 12: {
            if (!present(2)) {
                return true;
            }
            switch (args[1]) {
                case ZYL_IOCTL_PASSTHROUGH: {
                    WireScsi command;
                    if (!CommandAt(data, dataBytes, command)) {
                        return false;
                    }
                    // The length comes from the record inside the data, which is why CommandAt
                    // must succeed first. A record with hasData 1 and dataLength 2352 expects 40 +
                    // 2352 = 2392 bytes; with hasData 0 it expects 40, whatever dataLength says.
                    expected = sizeof command + (command.hasData ? command.dataLength : 0);
                    return true;
                }
                case ZYL_IOCTL_BUFFERINFO:
                    expected = sizeof(WireBufferInfo);
                    return true;
                case ZYL_IOCTL_SETREADLENGTH:
                    expected = 2;
                    return true;
                case ZYL_IOCTL_CLIPBOARDPUT:
                case ZYL_IOCTL_CLIPBOARDGET:
                    expected = 4;
                    return true;
                // With any other code a present pointer carries no bytes, so a request that does
                // bring data fails the length comparison in DecodeRequest.
                default:
                    return true;
            }
        }
        case 14: {
            if (!present(1)) {
                return true;
            }
            WireScsi command;
            if (!CommandAt(data, dataBytes, command)) {
                return false;
            }
            // Only the command record travels with a read request. Its dataLength adds nothing
            // here, and neither does the second pointer flag.
            expected = sizeof command;
            return true;
        }
        default:
            return true;
    }
}

// Checks run from the outside in, each relying on the one before. On success the request's data
// points into `message`, so that buffer must outlive the request and stay unchanged. After a fault
// the request may be partly filled and must not be used.
RequestFault DecodeRequest(const uint8_t* message, size_t size, Request& request) {
    request = Request{};
    RequestHeader header;
    if (size < sizeof header) {
        return RequestFault::Short;
    }
    std::memcpy(&header, message, sizeof header);
    if (header.magic != kRequestMagic) {
        return RequestFault::Magic;
    }
    // The range test has to come first because the number indexes kArguments; a null entry there
    // marks a function that is not forwarded.
    if (header.function < 1 || header.function > ZYLDRV_FUNCTION_COUNT ||
        !kArguments[header.function]) {
        return RequestFault::Function;
    }
    const char* kinds = kArguments[header.function];
    const size_t count = std::strlen(kinds);
    if (header.argCount != count) {
        return RequestFault::ArgumentCount;
    }
    const size_t argBytes = count * sizeof(uint64_t);
    // Subtracting from the size already known to cover the header avoids overflow in a sum. The
    // message must match exactly: GetCDVolume with its pointer has a 16-byte header, 16 bytes of
    // arguments and 2 of data, 34 in all, and 33 or 35 is refused.
    if (size - sizeof header < argBytes || size - sizeof header - argBytes != header.dataBytes) {
        return RequestFault::Short;
    }
    request.function = header.function;
    request.argCount = header.argCount;
    // The copy fits because no layout in kArguments has more than kMaxArgs letters. A longer
    // layout needs a larger kMaxArgs.
    std::memcpy(request.args, message + sizeof header, argBytes);
    for (size_t i = 0; i < count; ++i) {
        const uint64_t value = request.args[i];
        switch (kinds[i]) {
            case 'd':
                if (value >= kMaxDrives) {
                    return RequestFault::DriveId;
                }
                break;
            case 'p':
                if (value > 1) {
                    return RequestFault::ArgumentRange;
                }
                break;
            case 'b':
                if (value > UINT8_MAX) {
                    return RequestFault::ArgumentRange;
                }
                break;
            case 'w':
                if (value > UINT16_MAX) {
                    return RequestFault::ArgumentRange;
                }
                break;
            default:
                if (value > UINT32_MAX) {
                    return RequestFault::ArgumentRange;
                }
                break;
        }
    }
    request.data = message + sizeof header + argBytes;
    request.dataBytes = header.dataBytes;
    uint32_t expected = 0;
    // This runs after the argument loop, so pointer flags are already known to be 0 or 1.
    if (!RequestDataBytes(request.function, request.args, request.data, request.dataBytes,
                          expected) ||
        expected != request.dataBytes) {
        return RequestFault::DataLength;
    }
    return RequestFault::Ok;
}

const char* FaultText(RequestFault fault) {
    switch (fault) {
        case RequestFault::Ok:
            return "";
        case RequestFault::Short:
            return "the request is shorter or longer than its header says";
        case RequestFault::Magic:
            return "the message is not a request";
        case RequestFault::Function:
            return "no such forwarded function";
        case RequestFault::ArgumentCount:
            return "wrong number of arguments";
        case RequestFault::ArgumentRange:
            return "an argument is out of range";
        case RequestFault::DriveId:
            return "the drive ID is beyond the drive table";
        case RequestFault::DataLength:
            return "the data does not match the arguments";
    }
    return "";
}

// Nothing is validated here: the caller supplies arguments and data that fit the function's
// layout, or DecodeRequest refuses the result.
std::vector<uint8_t> EncodeRequest(uint32_t function, const uint64_t* args, uint32_t argCount,
                                   const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    out.reserve(sizeof(RequestHeader) + argCount * sizeof(uint64_t) + data.size());
    const RequestHeader header{kRequestMagic, function, argCount,
                               static_cast<uint32_t>(data.size())};
    Append(out, &header, sizeof header);
    Append(out, args, argCount * sizeof(uint64_t));
    Append(out, data.data(), data.size());
    return out;
}

namespace {

// MSG_WAITALL can still return early, for instance after a signal, so the loop continues from
// where it stopped. A size of 0 succeeds without touching the socket.
bool ReadAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, MSG_WAITALL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            // recv does not set errno at the end of the stream, so it is set here for callers that
            // report it.
            errno = ECONNRESET;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SendMessage(int fd, const uint8_t* body, size_t size) {
    if (size > kMaxMessage) {
        errno = EMSGSIZE;
        return false;
    }
    // The prefix and the body in one call: the reader then wakes once, to a whole message.
    uint32_t length = static_cast<uint32_t>(size);
    iovec parts[2] = {{&length, 4}, {const_cast<uint8_t*>(body), size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    size_t left = 4 + size;
    while (left > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE signal.
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        left -= static_cast<size_t>(n);
        // Move past what was sent.
        size_t done = static_cast<size_t>(n);
        // A partial send can end inside either part. With a 100-byte body, 104 bytes are due; if
        // 10 go out, the 4-byte prefix is used up and dropped, the body part advances by 6, and 94
        // bytes remain for the next call.
        while (done > 0 && message.msg_iovlen > 0) {
            iovec& first = message.msg_iov[0];
            const size_t step = std::min(done, first.iov_len);
            first.iov_base = static_cast<uint8_t*>(first.iov_base) + step;
            first.iov_len -= step;
            done -= step;
            if (first.iov_len == 0) {
                ++message.msg_iov;
                --message.msg_iovlen;
            }
        }
    }
    return true;
}

bool ReceiveMessage(int fd, std::vector<uint8_t>& body) {
    uint32_t length = 0;
    if (!ReadAll(fd, reinterpret_cast<uint8_t*>(&length), 4)) {
        return false;
    }
    // The limit is checked before the buffer is sized, so a peer's length cannot force a huge
    // allocation. The body is left unread in that case, so the stream is no longer at a message
    // boundary.
    if (length > kMaxMessage) {
        errno = EMSGSIZE;
        return false;
    }
    body.resize(length);
    return ReadAll(fd, body.data(), length);
}

bool CReader::Take(void* out, size_t bytes) {
    const uint8_t* from = Skip(bytes);
    if (!from) {
        return false;
    }
    if (bytes > 0) {
        std::memcpy(out, from, bytes);
    }
    return true;
}

const uint8_t* CReader::Skip(size_t bytes) {
    // Comparing with what is left, rather than adding to the position, cannot overflow. A failed
    // skip leaves the position where it was.
    if (Left() < bytes) {
        return nullptr;
    }
    const uint8_t* at = m_data + m_pos;
    m_pos += bytes;
    return at;
}

void Append(std::vector<uint8_t>& out, const void* data, size_t bytes) {
    // An empty source may have a null pointer, which is never used then. The source must not lie
    // inside `out`, since inserting can move its storage.
    if (bytes > 0) {
        const auto* from = static_cast<const uint8_t*>(data);
        out.insert(out.end(), from, from + bytes);
    }
}

bool SendHello(int fd, bool accepted, const std::string& text) {
    const std::string cut = text.substr(0, kMaxMessageText);
    const Hello hello{kHelloMagic, kProtocolVersion, accepted ? 1u : 0u,
                      static_cast<uint32_t>(cut.size())};
    std::vector<uint8_t> body;
    Append(body, &hello, sizeof hello);
    Append(body, cut.data(), cut.size());
    return SendMessage(fd, body.data(), body.size());
}

bool ReceiveHello(int fd, bool& accepted, std::string& text) {
    std::vector<uint8_t> body;
    if (!ReceiveMessage(fd, body)) {
        return false;
    }
    CReader in(body.data(), body.size());
    Hello hello{};
    // Take must run first: it advances past the header, so Left then counts only the text. The
    // outputs stay untouched unless every test passes.
    if (!in.Take(&hello, sizeof hello) || hello.magic != kHelloMagic ||
        hello.version != kProtocolVersion || hello.textBytes != in.Left()) {
        errno = EPROTO;
        return false;
    }
    accepted = hello.accepted != 0;
    text.assign(reinterpret_cast<const char*>(in.Skip(hello.textBytes)), hello.textBytes);
    return true;
}

}  // namespace zyltk
