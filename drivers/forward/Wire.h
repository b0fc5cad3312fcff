// What crosses the socket between the forwarding module (zyldrvtk) and the driver process
// (trell-drvd): one request per module call and one reply to it.
//
// Every message is a 32-bit length followed by that many bytes, all little-endian (both ends run
// on the same machine). A request is a header, the call's arguments each widened to 64 bits
// (a pointer argument is 1 when it is present, 0 when null), then the data of the pointers that
// are translated, in argument order. A reply is a header, the sense bytes when the error carries
// them, the module's text about the failure, then the data the call filled, in argument order.
// Records that hold pointers (GenericScsi, the buffer information record) cross in a fixed wire
// form with presence flags in place of the pointers; their pointed-to data follows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"

namespace zyltk {

constexpr uint32_t kRequestMagic = 0x5154595A;  // "ZYTQ"
constexpr uint32_t kReplyMagic = 0x4154595A;    // "ZYTA"
constexpr uint32_t kHelloMagic = 0x4854595A;    // "ZYTH"
constexpr uint32_t kProtocolVersion = 1;

// The largest data one pointer may carry: the most a read transfers.
constexpr uint32_t kMaxData = 131072;
// The drive list of the program has room for 43 drives; no valid ID is larger.
constexpr uint32_t kMaxDrives = 43;
constexpr uint32_t kMaxArgs = 5;
constexpr uint32_t kMaxMessageText = 1024;
// No message is longer: a header, the arguments, a command record, a read's data and its sense.
constexpr uint32_t kMaxMessage = 256 + kMaxData + 2 * kMaxMessageText;

#pragma pack(push, 1)

struct RequestHeader {
    uint32_t magic;
    uint32_t function;   // the ordinal of the module function
    uint32_t argCount;   // 64-bit arguments that follow
    uint32_t dataBytes;  // bytes of pointed-to data after the arguments
};

// Reply flags.
enum : uint32_t {
    kReplyError = 1,     // the call failed: generalError and osError hold its record
    kReplySense = 2,     // 32 sense bytes follow the header
    kReplyPending = 4,   // a read was started and is still running
    kReplyReadDone = 8,  // the data is a finished read's result (WireReadResult and its audio)
};

struct ReplyHeader {
    uint32_t magic;
    uint32_t function;
    uint32_t flags;
    uint16_t generalError;
    uint16_t reserved;
    uint32_t osError;
    uint32_t messageBytes;
    uint32_t dataBytes;
};

// A GenericScsi record on the wire.
struct WireScsi {
    uint8_t cdb[32];
    uint32_t dataLength;
    uint8_t senseLength;
    uint8_t cdbLength;
    uint8_t hasData;   // the record's data pointer is not null
    uint8_t hasSense;  // the record's sense pointer is not null
};
static_assert(sizeof(WireScsi) == 40);

// The buffer information record of Ioctl code 2 on the wire, with its status record.
struct WireBufferInfo {
    uint16_t blocks;
    uint16_t buffers;
    uint8_t hasStatus;
    uint8_t reserved;
    ZylModuleStatus status;
};
static_assert(sizeof(WireBufferInfo) == 12);

// A finished read: its CDBuffer's counts; the sense bytes the command asked for and the delivered
// audio follow.
struct WireReadResult {
    uint32_t capacity;
    uint32_t delivered;
    uint32_t senseBytes;
    uint32_t audioBytes;
};

struct Hello {
    uint32_t magic;
    uint32_t version;
    uint32_t accepted;  // 0: refused; the reason follows as text
    uint32_t textBytes;
};

#pragma pack(pop)

// A request whose arguments and data lengths have been checked against the function's layout.
struct Request {
    uint32_t function = 0;
    uint32_t argCount = 0;
    uint64_t args[kMaxArgs] = {};
    const uint8_t* data = nullptr;  // the pointed-to data, inside the message
    uint32_t dataBytes = 0;
};

// Why a request was refused; Ok when it may be used.
enum class RequestFault {
    Ok,
    Short,          // shorter than its header, arguments or data say
    Magic,          // not a request
    Function,       // a function number outside 1 to 25, or one that is not forwarded (10, 15)
    ArgumentCount,  // not the function's number of arguments
    ArgumentRange,  // an argument wider than its type, or a pointer flag other than 0 and 1
    DriveId,        // a drive ID beyond the largest drive table
    DataLength,     // the data is not exactly what the arguments say, or larger than allowed
};

// Checks a request message (without its length prefix) and fills `request` from it.
RequestFault DecodeRequest(const uint8_t* message, size_t size, Request& request);
const char* FaultText(RequestFault fault);

// How many data bytes a request carries for its arguments; the nested records are read from
// `data` (at least `dataBytes` long). False when the arguments themselves are out of range.
bool RequestDataBytes(uint32_t function, const uint64_t* args, const uint8_t* data,
                      uint32_t dataBytes, uint32_t& expected);

// Builds a request message (without its length prefix).
std::vector<uint8_t> EncodeRequest(uint32_t function, const uint64_t* args, uint32_t argCount,
                                   const std::vector<uint8_t>& data);

// Sends one message with its length prefix; false with errno set when the peer is gone.
bool SendMessage(int fd, const uint8_t* body, size_t size);
// Receives one message; false with errno set (ECONNRESET at the end of the stream, EMSGSIZE for
// a length beyond kMaxMessage).
bool ReceiveMessage(int fd, std::vector<uint8_t>& body);

// Sends the greeting a client reads first: accepted, or refused with the reason.
bool SendHello(int fd, bool accepted, const std::string& text);
// Reads the greeting; false when none came (errno set) or it is not one; `accepted` and `text`
// say what the process answered.
bool ReceiveHello(int fd, bool& accepted, std::string& text);

// A little cursor over received bytes.
class CReader {
  public:
    CReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Take(void* out, size_t bytes);
    const uint8_t* Skip(size_t bytes);  // null when fewer remain
    size_t Left() const { return m_size - m_pos; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void Append(std::vector<uint8_t>& out, const void* data, size_t bytes);

}  // namespace zyltk
