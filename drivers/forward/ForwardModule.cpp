// zyldrvtk: the forwarding driver module. It does no SCSI work of its own: each of the 25
// functions becomes a request to the driver process trell-drvd, which holds the rights to the
// drives and calls the real module. The pointed-to data of each call travels with the request and
// comes back into the caller's memory; records that hold pointers (GenericScsi, the buffer
// information record) cross in a wire form, so the caller's record is never changed. The error
// record and the CDBuffer live here and stay valid until the next call.
//
// The process is reached at ScsiInit: TRELL_DRIVER_SOCKET names the socket of a running one;
// otherwise trell-drvd is started from beside this module as a child on a socket pair, and ends
// when ScsiDeinit closes the connection or the program exits.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "drivers/forward/Wire.h"

extern char** environ;

ZYLDRV_DECLARE_EXPORTS()

extern "C" __attribute__((visibility("default"))) const char* ZylDrvLastMessage(void);

namespace {

using namespace zyltk;

constexpr const char* kSocketVariable = "TRELL_DRIVER_SOCKET";
constexpr const char* kProcessName = "trell-drvd";
constexpr uint32_t kBufferBlocks = kMaxData / CD_BLOCK_BYTES;
// How long a read's caller waits busily for the reply before it sleeps.
constexpr std::chrono::microseconds kReadSpin{100};

void ModuleAnchor() {}

std::string ModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0 || !info.dli_fname) {
        return ".";
    }
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// One part of a call's data: where it lives in the caller's memory, its size, and whether it is
// sent, filled by the call, or both.
struct Segment {
    void* at;
    uint32_t bytes;
    bool sent;
    bool filled;
};

struct Reply {
    std::vector<uint8_t> body;
    ReplyHeader header{};
    const uint8_t* sense = nullptr;
    std::string message;
    const uint8_t* data = nullptr;
};

class CForwarder {
  public:
    ~CForwarder() {
        Disconnect();
        if (m_shared) {
            munmap(m_shared, kSharedBytes);
            close(m_sharedFd);
        }
    }

    const OSAPIErr* ScsiInit();
    const OSAPIErr* ScsiDeinit();
    const OSAPIErr* Ioctl(uint32_t driveId, uint32_t code, void* data);
    const OSAPIErr* ReadAudioData(uint32_t driveId, GenericScsi* command, CDBuffer** buffer,
                                  uint32_t start, uint16_t count);
    const OSAPIErr* CheckReadStatus(uint32_t driveId, uint32_t* status);
    const OSAPIErr* Succeed() {
        m_message.clear();
        return nullptr;
    }
    // A call whose data are the given segments, in argument order.
    const OSAPIErr* Forward(uint32_t function, std::vector<uint64_t> args,
                            std::vector<Segment> segments);
    const char* LastMessage() const { return m_message.c_str(); }

  private:
    bool Connect(std::string& failure);
    bool Spawn(const std::string& program, std::string& failure);
    void Disconnect();
    // Hands the process the shared read buffer; without it (the process refused it, or no
    // memory file could be made) reads bring their audio in the reply.
    void ShareBuffer();
    // Where reads leave their audio for the caller.
    uint8_t* Audio() { return m_sharing ? m_shared : m_audio.get(); }
    // Sends one request and reads its reply; false with the error record set when the process
    // is gone or answers nonsense (the connection is then closed).
    bool Transact(uint32_t function, const std::vector<uint64_t>& args,
                  const std::vector<uint8_t>& data, Reply& reply, int passFd = -1);
    const OSAPIErr* Lost(uint32_t function, int error, const std::string& what);
    const OSAPIErr* Fail(uint16_t code, uint32_t osError, std::string message);
    const OSAPIErr* Result(const Reply& reply);
    // Takes a finished read's result from the reply's data; false when it does not fit.
    bool TakeRead(CReader& in, uint32_t flags, GenericScsi* command);

    int m_fd = -1;
    pid_t m_child = -1;
    std::string m_peer;  // what was reached, for messages
    // How the connection was lost, for every call that fails afterwards: the cause is what the
    // user needs to read, not that a later call found no connection.
    std::string m_lost;
    bool m_readPending = false;
    // The last read ended within its own request, and its status has not been asked for yet.
    bool m_readEnded = false;
    // What Ioctl code 2 reports beyond the real module's own flag.
    bool m_processFound = false;
    bool m_processInitialised = false;
    uint16_t m_processFailure = 0;

    OSAPIErr m_error{};
    uint8_t m_sense[ZYLDRV_SENSE_LENGTH] = {};
    std::string m_message;
    CDBuffer m_buffer{};
    // One block more than a read can hold: the engine may add a block of silence after it.
    std::unique_ptr<uint8_t[]> m_audio{new uint8_t[kSharedBytes]()};
    // The read buffer shared with the process (made once, kept for the module's life so that a
    // CDBuffer handed out never points at freed memory), and whether this connection uses it.
    int m_sharedFd = -1;
    uint8_t* m_shared = nullptr;
    bool m_sharing = false;
};

const OSAPIErr* CForwarder::Fail(uint16_t code, uint32_t osError, std::string message) {
    m_error = OSAPIErr{nullptr, osError, code};
    m_message = std::move(message);
    return &m_error;
}

const OSAPIErr* CForwarder::Lost(uint32_t function, int error, const std::string& what) {
    std::string text = "The driver process " + m_peer + " " + what + " during " +
                       ZYLDRV_FUNCTION_NAMES[function - 1];
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_child > 0) {
        // With its connection closed the process ends, if it has not already.
        int status = 0;
        pid_t reaped;
        while ((reaped = waitpid(m_child, &status, 0)) < 0 && errno == EINTR) {
        }
        if (reaped == m_child) {
            m_child = -1;
            if (WIFSIGNALED(status)) {
                text += " (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
            } else if (WIFEXITED(status)) {
                text += " (it exited with status " + std::to_string(WEXITSTATUS(status)) + ")";
            }
        }
    }
    Disconnect();
    m_lost = text;
    return Fail(ZYLDRV_OS_ERROR, static_cast<uint32_t>(error),
                text + ". Start the program again, or the driver process, to go on.");
}

bool CForwarder::Spawn(const std::string& program, std::string& failure) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        failure = "socketpair: " + std::string(std::strerror(errno));
        return false;
    }
    // The child's end becomes its descriptor 3; dup2 onto itself would keep close-on-exec.
    if (pair[1] == 3) {
        const int moved = fcntl(pair[1], F_DUPFD_CLOEXEC, 4);
        close(pair[1]);
        pair[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    // A process group of its own: Ctrl-C in the terminal stops the program's copy, and must not
    // kill the process that is reading for it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string name = program;
    char fdOption[] = "--fd";
    char fdValue[] = "3";
    char* argv[] = {name.data(), fdOption, fdValue, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (spawned != 0) {
        close(pair[0]);
        failure = program + " (" + std::strerror(spawned) + ")";
        return false;
    }
    m_fd = pair[0];
    m_child = pid;
    m_peer = program;
    return true;
}

bool CForwarder::Connect(std::string& failure) {
    const char* path = std::getenv(kSocketVariable);
    if (path && *path) {
        m_peer = std::string(kProcessName) + " at " + path;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::strlen(path) >= sizeof address.sun_path) {
            failure = std::string(kSocketVariable) + "=" + path + " (the path is too long)";
            return false;
        }
        std::strcpy(address.sun_path, path);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            failure = std::string(kSocketVariable) + "=" + path + " (" + std::strerror(errno) + ")";
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        m_fd = fd;
    } else {
        const std::string folder = ModuleFolder();
        std::string tried;
        for (const std::string& candidate :
             {folder + "/" + kProcessName, folder + "/../bin/" + kProcessName}) {
            std::string why;
            if (access(candidate.c_str(), X_OK) != 0) {
                why = candidate + " (" + std::strerror(errno) + ")";
            } else if (Spawn(candidate, why)) {
                break;
            }
            tried += (tried.empty() ? "" : ", ") + why;
        }
        if (m_fd < 0) {
            failure = "started none of " + tried + "; " + kSocketVariable + " is not set";
            return false;
        }
    }
    bool accepted = false;
    std::string text;
    if (!ReceiveHello(m_fd, accepted, text)) {
        failure = m_peer + " did not answer (" + std::strerror(errno) + ")";
        Disconnect();
        return false;
    }
    if (!accepted) {
        failure = text.empty() ? m_peer + " refused the connection" : text;
        Disconnect();
        return false;
    }
    return true;
}

void CForwarder::Disconnect() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (m_child > 0) {
        // The process ends when its connection closes (after a read it may still be doing).
        while (waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
    }
    m_readPending = false;
    m_sharing = false;
}

void CForwarder::ShareBuffer() {
    if (!m_shared) {
        const int fd = memfd_create("zyldrvtk-read", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0) {
            return;
        }
        void* mapped = MAP_FAILED;
        if (ftruncate(fd, kSharedBytes) == 0 &&
            fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0) {
            mapped = mmap(nullptr, kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        }
        if (mapped == MAP_FAILED) {
            close(fd);
            return;
        }
        m_sharedFd = fd;
        m_shared = static_cast<uint8_t*>(mapped);
    }
    const uint64_t bytes = kSharedBytes;
    Reply reply;
    if (Transact(kShareFunction, {bytes}, {}, reply, m_sharedFd)) {
        m_sharing = !(reply.header.flags & kReplyError) && reply.header.dataBytes == 0;
    }
}

bool CForwarder::Transact(uint32_t function, const std::vector<uint64_t>& args,
                          const std::vector<uint8_t>& data, Reply& reply, int passFd) {
    if (m_fd < 0) {
        Fail(ZYLDRV_OS_ERROR, ENOTCONN,
             "zyldrvtk is not connected to the driver process: " +
                 (!m_lost.empty()  ? m_lost + "."
                  : m_peer.empty() ? std::string("ScsiInit has not reached it.")
                                   : m_peer + " is no longer running."));
        return false;
    }
    const std::vector<uint8_t> request =
        EncodeRequest(function, args.data(), static_cast<uint32_t>(args.size()), data);
    if (!SendMessage(m_fd, request.data(), request.size(), passFd)) {
        Lost(function, errno, "could not be reached");
        return false;
    }
    if (function == 14 || function == 16) {
        // A read's reply comes within a moment when the read is fast.
        SpinUntilReadable(m_fd, kReadSpin);
    }
    if (!ReceiveMessage(m_fd, reply.body)) {
        Lost(function, errno, errno == ECONNRESET ? "ended" : "stopped answering");
        return false;
    }
    CReader in(reply.body.data(), reply.body.size());
    ReplyHeader& h = reply.header;
    bool fits = in.Take(&h, sizeof h) && h.magic == kReplyMagic && h.function == function &&
                h.messageBytes <= kMaxMessageText;
    if (fits && (h.flags & kReplySense)) {
        reply.sense = in.Skip(ZYLDRV_SENSE_LENGTH);
        fits = reply.sense != nullptr;
    }
    const uint8_t* text = fits ? in.Skip(h.messageBytes) : nullptr;
    fits = fits && text && in.Left() == h.dataBytes;
    if (!fits) {
        Lost(function, EPROTO, "sent a reply that does not fit the request");
        return false;
    }
    reply.message.assign(reinterpret_cast<const char*>(text), h.messageBytes);
    reply.data = in.Skip(h.dataBytes);
    return true;
}

const OSAPIErr* CForwarder::Result(const Reply& reply) {
    if (!(reply.header.flags & kReplyError)) {
        return Succeed();
    }
    m_error = OSAPIErr{nullptr, reply.header.osError, reply.header.generalError};
    if (reply.sense) {
        std::memcpy(m_sense, reply.sense, sizeof m_sense);
        m_error.senseData = m_sense;
    }
    m_message = reply.message;
    return &m_error;
}

const OSAPIErr* CForwarder::Forward(uint32_t function, std::vector<uint64_t> args,
                                    std::vector<Segment> segments) {
    m_readPending = false;
    m_readEnded = false;
    std::vector<uint8_t> data;
    uint32_t filled = 0;
    for (const Segment& s : segments) {
        if (s.sent) {
            Append(data, s.at, s.bytes);
        }
        filled += s.filled ? s.bytes : 0;
    }
    Reply reply;
    if (!Transact(function, args, data, reply)) {
        return &m_error;
    }
    // A refused request comes back with its error alone: nothing was filled.
    const bool refused = (reply.header.flags & kReplyError) && reply.header.dataBytes == 0;
    if (refused) {
        return Result(reply);
    }
    if (reply.header.dataBytes != filled) {
        return Lost(function, EPROTO, "sent back data of the wrong size");
    }
    const uint8_t* at = reply.data;
    for (const Segment& s : segments) {
        if (s.filled && s.bytes) {
            std::memcpy(s.at, at, s.bytes);
            at += s.bytes;
        }
    }
    return Result(reply);
}

const OSAPIErr* CForwarder::ScsiInit() {
    if (m_child > 0) {
        // A process of our own finds the drives of the environment it was started in; a new
        // initialisation starts a new one, so that it sees the program's environment of now.
        Disconnect();
    }
    if (m_fd < 0) {
        m_processFound = m_processInitialised = false;
        m_processFailure = 0;
        m_lost.clear();
        std::string failure;
        if (!Connect(failure)) {
            return Fail(ZYLDRV_OS_ERROR, static_cast<uint32_t>(errno ? errno : ECONNREFUSED),
                        "zyldrvtk cannot reach the driver process: " + failure + ".");
        }
        m_processFound = true;
        ShareBuffer();
        if (m_fd < 0) {
            return &m_error;
        }
    }
    const OSAPIErr* result = Forward(1, {}, {});
    m_processInitialised = result == nullptr;
    m_processFailure = result ? result->generalError : 0;
    if (result && m_fd >= 0) {
        // No ScsiDeinit follows a failed initialisation: the process is ended now.
        const OSAPIErr copy = *result;
        const std::string message = m_message;
        Disconnect();
        m_error = copy;
        m_message = message;
        return &m_error;
    }
    return result;
}

const OSAPIErr* CForwarder::ScsiDeinit() {
    if (m_fd < 0) {
        return Succeed();
    }
    const OSAPIErr* result = Forward(2, {}, {});
    Disconnect();
    return result;
}

const OSAPIErr* CForwarder::Ioctl(uint32_t driveId, uint32_t code, void* data) {
    const uint64_t present = data ? 1 : 0;
    if (!data) {
        return Forward(12, {driveId, code, 0}, {});
    }
    switch (code) {
        case ZYL_IOCTL_PASSTHROUGH: {
            // The record crosses in its wire form; its buffers are sent and filled in place.
            auto* command = static_cast<GenericScsi*>(data);
            WireScsi wire{};
            std::memcpy(wire.cdb, command->cdb, sizeof wire.cdb);
            wire.dataLength = command->dataLength;
            wire.senseLength = command->senseLength;
            wire.cdbLength = command->cdbLength;
            wire.hasData = command->data ? 1 : 0;
            wire.hasSense = command->sense ? 1 : 0;
            if (wire.dataLength > kMaxData) {
                m_readPending = false;
                return Fail(ZYLDRV_TRANSFER_TOO_LARGE, 0,
                            "zyldrvtk: a pass-through transfer larger than 128 KiB.");
            }
            std::vector<Segment> segments{{&wire, sizeof wire, true, false}};
            if (command->data) {
                segments.push_back({command->data, wire.dataLength, true, true});
            }
            if (command->sense) {
                segments.push_back({command->sense,
                                    std::min<uint32_t>(wire.senseLength, ZYLDRV_SENSE_LENGTH),
                                    false, true});
            }
            return Forward(12, {driveId, code, present}, segments);
        }
        case ZYL_IOCTL_BUFFERINFO: {
            auto* info = static_cast<ZylBufferInfo*>(data);
            WireBufferInfo wire{};
            wire.blocks = info->blocks;
            wire.buffers = info->buffers;
            wire.hasStatus = info->status ? 1 : 0;
            if (info->status) {
                wire.status = *info->status;
            }
            const OSAPIErr* result =
                Forward(12, {driveId, code, present}, {{&wire, sizeof wire, true, true}});
            if (m_fd < 0) {
                return result;
            }
            info->blocks = wire.blocks;
            info->buffers = wire.buffers;
            if (info->status) {
                // The real module's own flag, and what this side knows of the process.
                info->status->initialised = wire.status.initialised;
                info->status->aspiFound = m_processFound ? 1 : 0;
                info->status->aspiInit = m_processInitialised ? 1 : 0;
                info->status->reserved = 0;
                info->status->aspiFailure = m_processFailure;
            }
            return result;
        }
        case ZYL_IOCTL_SETREADLENGTH:
            return Forward(12, {driveId, code, present}, {{data, 2, true, true}});
        case ZYL_IOCTL_CLIPBOARDPUT:
        case ZYL_IOCTL_CLIPBOARDGET:
            return Forward(12, {driveId, code, present}, {{data, 4, true, true}});
        default:
            return Forward(12, {driveId, code, present}, {});
    }
}

bool CForwarder::TakeRead(CReader& in, uint32_t flags, GenericScsi* command) {
    WireReadResult result{};
    const bool shared = (flags & kReplyShared) != 0;
    if (!in.Take(&result, sizeof result) || result.audioBytes > kMaxData ||
        result.audioBytes % CD_BLOCK_BYTES != 0 || result.senseBytes > ZYLDRV_SENSE_LENGTH ||
        (shared && !m_sharing) ||
        in.Left() != size_t{result.senseBytes} + (shared ? 0 : result.audioBytes)) {
        return false;
    }
    const uint8_t* sense = in.Skip(result.senseBytes);
    if (command && command->sense && command->senseLength) {
        std::memcpy(command->sense, sense,
                    std::min<uint32_t>(result.senseBytes, command->senseLength));
    }
    if (result.audioBytes && !shared) {
        std::memcpy(Audio(), in.Skip(result.audioBytes), result.audioBytes);
    }
    m_buffer.data = Audio();
    m_buffer.capacity = std::min(result.capacity, kBufferBlocks);
    m_buffer.delivered = std::min(result.delivered, m_buffer.capacity);
    return true;
}

const OSAPIErr* CForwarder::ReadAudioData(uint32_t driveId, GenericScsi* command, CDBuffer** buffer,
                                          uint32_t start, uint16_t count) {
    m_readPending = false;
    m_readEnded = false;
    std::vector<uint8_t> data;
    if (command) {
        WireScsi wire{};
        std::memcpy(wire.cdb, command->cdb, sizeof wire.cdb);
        wire.dataLength = command->dataLength;
        wire.senseLength = command->senseLength;
        wire.cdbLength = command->cdbLength;
        wire.hasData = command->data ? 1 : 0;
        wire.hasSense = command->sense ? 1 : 0;
        if (wire.dataLength > kMaxData) {
            return Fail(ZYLDRV_TRANSFER_TOO_LARGE, 0, "");
        }
        Append(data, &wire, sizeof wire);
    }
    Reply reply;
    if (!Transact(14, {driveId, command ? 1u : 0u, buffer ? 1u : 0u, start, count}, data, reply)) {
        return &m_error;
    }
    if (buffer) {
        *buffer = &m_buffer;
    }
    m_buffer.data = Audio();
    CReader in(reply.data, reply.header.dataBytes);
    if (reply.header.flags & kReplyPending) {
        if (in.Left() != 0) {
            return Lost(14, EPROTO, "sent back data of the wrong size");
        }
        m_readPending = true;
        m_buffer.delivered = std::min<uint32_t>(count, kBufferBlocks);
        return Succeed();
    }
    if ((reply.header.flags & kReplyReadDone) && !TakeRead(in, reply.header.flags, command)) {
        return Lost(14, EPROTO, "sent back a read that does not fit");
    }
    m_readEnded = (reply.header.flags & kReplyReadDone) != 0;
    return Result(reply);
}

const OSAPIErr* CForwarder::CheckReadStatus(uint32_t driveId, uint32_t* status) {
    if (m_readEnded) {
        // The read came back finished: no request is needed to say so (a round trip a read).
        m_readEnded = false;
        if (status) {
            *status = 0;
        }
        return Succeed();
    }
    if (!m_readPending) {
        return Forward(
            16, {driveId, status ? 1u : 0u},
            status ? std::vector<Segment>{{status, 4, true, true}} : std::vector<Segment>{});
    }
    std::vector<uint8_t> data;
    if (status) {
        Append(data, status, sizeof *status);
    }
    Reply reply;
    if (!Transact(16, {driveId, status ? 1u : 0u}, data, reply)) {
        return &m_error;
    }
    if ((reply.header.flags & kReplyError) && reply.header.dataBytes == 0) {
        // Refused: the read's result is not coming.
        m_readPending = false;
        return Result(reply);
    }
    CReader in(reply.data, reply.header.dataBytes);
    if (status && !in.Take(status, sizeof *status)) {
        return Lost(16, EPROTO, "sent back data of the wrong size");
    }
    if (reply.header.flags & kReplyPending) {
        if (in.Left() != 0) {
            return Lost(16, EPROTO, "sent back data of the wrong size");
        }
        return Result(reply);
    }
    m_readPending = false;
    // The caller's command record may be gone by now (the engine's is): the command's own sense
    // bytes of a background read are not written back; its error carries the sense data.
    if (!(reply.header.flags & kReplyReadDone) || !TakeRead(in, reply.header.flags, nullptr)) {
        return Lost(16, EPROTO, "sent back a read that does not fit");
    }
    return Result(reply);
}

CForwarder& Forwarder() {
    static CForwarder forwarder;
    return forwarder;
}

// A value the call fills through a pointer: sent and filled in place.
template <typename T>
std::vector<Segment> Through(T* value, uint32_t bytes = sizeof(T)) {
    if (!value) {
        return {};
    }
    return {{value, bytes, true, true}};
}

uint64_t Present(const void* p) {
    return p ? 1 : 0;
}

}  // namespace

extern "C" {

const OSAPIErr* ScsiInit(void) {
    return Forwarder().ScsiInit();
}
const OSAPIErr* ScsiDeinit(void) {
    return Forwarder().ScsiDeinit();
}
const OSAPIErr* OpenDrive(uint32_t driveId) {
    return Forwarder().Forward(3, {driveId}, {});
}
const OSAPIErr* CloseDrive(uint32_t driveId) {
    return Forwarder().Forward(4, {driveId}, {});
}
const OSAPIErr* GetFirstDrive(CDriveInf* info) {
    return Forwarder().Forward(5, {Present(info)}, Through(info));
}
const OSAPIErr* GetNextDrive(CDriveInf* info) {
    return Forwarder().Forward(6, {Present(info)}, Through(info));
}
const OSAPIErr* GetTOC(uint32_t driveId, CDToc* toc) {
    return Forwarder().Forward(7, {driveId, Present(toc)}, Through(toc));
}
const OSAPIErr* ModeSelect(uint32_t driveId, uint8_t cdbByte1, void* data, uint32_t length) {
    if (length > kMaxData) {
        return Forwarder().Forward(8, {driveId, cdbByte1, Present(data), length}, {});
    }
    return Forwarder().Forward(
        8, {driveId, cdbByte1, Present(data), length},
        data ? std::vector<Segment>{{data, length, true, false}} : std::vector<Segment>{});
}
const OSAPIErr* ModeSense(uint32_t driveId, uint8_t cdbByte1, uint8_t pageByte, void* data,
                          uint32_t length) {
    if (length > kMaxData) {
        return Forwarder().Forward(9, {driveId, cdbByte1, pageByte, Present(data), length}, {});
    }
    return Forwarder().Forward(9, {driveId, cdbByte1, pageByte, Present(data), length},
                               Through(static_cast<uint8_t*>(data), length));
}
const OSAPIErr* GetDriveModel(uint32_t, char*) {
    return Forwarder().Succeed();
}
const OSAPIErr* GetDriveStatus(uint32_t driveId, uint32_t* status) {
    return Forwarder().Forward(11, {driveId, Present(status)}, Through(status));
}
const OSAPIErr* Ioctl(uint32_t driveId, uint32_t code, void* data) {
    return Forwarder().Ioctl(driveId, code, data);
}
const OSAPIErr* GetReadBufferLength(uint32_t driveId, uint16_t* blocks) {
    return Forwarder().Forward(13, {driveId, Present(blocks)}, Through(blocks));
}
const OSAPIErr* ReadAudioData(uint32_t driveId, GenericScsi* command, CDBuffer** buffer,
                              uint32_t start, uint16_t count) {
    return Forwarder().ReadAudioData(driveId, command, buffer, start, count);
}
const OSAPIErr* ReleaseBuffer(void) {
    return Forwarder().Succeed();
}
const OSAPIErr* CheckReadStatus(uint32_t driveId, uint32_t* status) {
    return Forwarder().CheckReadStatus(driveId, status);
}
const OSAPIErr* PlayAudio(uint32_t driveId, uint32_t startBlock, uint32_t endBlock) {
    return Forwarder().Forward(17, {driveId, startBlock, endBlock}, {});
}
const OSAPIErr* Pause(uint32_t driveId) {
    return Forwarder().Forward(18, {driveId}, {});
}
const OSAPIErr* Resume(uint32_t driveId) {
    return Forwarder().Forward(19, {driveId}, {});
}
const OSAPIErr* Stop(uint32_t driveId) {
    return Forwarder().Forward(20, {driveId}, {});
}
const OSAPIErr* Eject(uint32_t driveId) {
    return Forwarder().Forward(21, {driveId}, {});
}
const OSAPIErr* GetCDVolume(uint32_t driveId, uint16_t* volume) {
    return Forwarder().Forward(22, {driveId, Present(volume)}, Through(volume));
}
const OSAPIErr* SetCDVolume(uint32_t driveId, uint16_t volume) {
    return Forwarder().Forward(23, {driveId, volume}, {});
}
const OSAPIErr* GetPlaybackPosition(uint32_t driveId, uint32_t* block) {
    return Forwarder().Forward(24, {driveId, Present(block)}, Through(block));
}
const OSAPIErr* GetUPCId(uint32_t driveId, char* upc) {
    return Forwarder().Forward(25, {driveId, Present(upc)}, Through(upc, 16));
}

const char* ZylDrvLastMessage(void) {
    return Forwarder().LastMessage();
}

}  // extern "C"
