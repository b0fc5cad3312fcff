#include "drivers/forward/Server.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zyltk {

namespace {

template <typename T>
void AppendValue(std::vector<uint8_t>& out, const T& value) {
    Append(out, &value, sizeof value);
}

// Sets the timer to expire once after `after`, or stops it when `after` is zero.
void ArmTimer(int timer, std::chrono::nanoseconds after) {
    itimerspec value{};
    value.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
    value.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
    timerfd_settime(timer, 0, &value, nullptr);
}

}  // namespace

bool LoadModule(const std::string& path, ModuleFunctions& functions, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "cannot load " + path;
        return false;
    }
    void* symbols[ZYLDRV_FUNCTION_COUNT] = {};
    for (int i = 0; i < ZYLDRV_FUNCTION_COUNT; ++i) {
        symbols[i] = dlsym(handle, ZYLDRV_FUNCTION_NAMES[i]);
        if (!symbols[i]) {
            error = "the driver module " + path + " lacks the function " +
                    ZYLDRV_FUNCTION_NAMES[i] + ".";
            dlclose(handle);
            return false;
        }
    }
    int index = 0;
#define ZYLTK_BIND(ordinal, name, params) \
    functions.name = reinterpret_cast<ZylDrv_##name##_t>(symbols[index++]);
    ZYLDRV_FUNCTIONS(ZYLTK_BIND)
#undef ZYLTK_BIND
    functions.LastMessage =
        reinterpret_cast<ZylDrv_LastMessage_t>(dlsym(handle, ZYLDRV_LAST_MESSAGE_NAME));
    return true;
}

CRequestServer::CRequestServer(const ModuleFunctions& module, std::chrono::milliseconds readGrace)
    : m_module(module), m_readGrace(readGrace) {}

CRequestServer::~CRequestServer() {
    if (m_watch.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        ArmTimer(m_timer, std::chrono::nanoseconds(1));
        m_watch.join();
    }
    if (m_timer >= 0) {
        close(m_timer);
    }
    Unshare();
}

void CRequestServer::Answer(const uint8_t* message, size_t size, std::vector<uint8_t>& reply,
                            int passedFd) {
    reply.clear();
    Request request;
    const RequestFault fault = DecodeRequest(message, size, request);
    m_lastWasRead = fault == RequestFault::Ok && (request.function == 14 || request.function == 16);
    if (passedFd >= 0 && (fault != RequestFault::Ok || request.function != kShareFunction)) {
        // Only the shared buffer comes with a descriptor.
        close(passedFd);
        passedFd = -1;
    }
    if (fault != RequestFault::Ok) {
        uint32_t function = 0;
        if (size >= 8) {
            std::memcpy(&function, message + 4, 4);
        }
        LocalError(function, fault == RequestFault::DriveId ? ZYLDRV_BAD_ID : ZYLDRV_BAD_REQUEST,
                   std::string("trell-drvd refused a malformed request: ") + FaultText(fault) + ".",
                   reply);
        return;
    }
    // Any other call after a read: its result is no longer asked for.
    if (m_active && request.function != 16) {
        m_active = false;
    }
    if (request.function == kShareFunction) {
        Share(request, passedFd, reply);
        return;
    }
    Dispatch(request, reply);
}

void CRequestServer::Share(const Request& request, int passedFd, std::vector<uint8_t>& reply) {
    const uint64_t bytes = request.args[0];
    std::string fault;
    struct stat file;  // filled by fstat before it is read
    if (passedFd < 0) {
        fault = "no buffer came with the request";
    } else if (bytes < kSharedBytes || bytes > 4 * kSharedBytes) {
        fault = "the buffer is not of a read's size";
    } else if (fstat(passedFd, &file) != 0 || !S_ISREG(file.st_mode) ||
               static_cast<uint64_t>(file.st_size) < bytes) {
        fault = "the buffer is not a file of the size given";
    } else {
        // Without the seal the client could shrink the file under the mapping, and a write here
        // would then end this process.
        const int seals = fcntl(passedFd, F_GET_SEALS);
        if (seals < 0 || !(seals & F_SEAL_SHRINK)) {
            fault = "the buffer is not sealed against shrinking";
        }
    }
    void* mapped = MAP_FAILED;
    if (fault.empty()) {
        mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, passedFd, 0);
        if (mapped == MAP_FAILED) {
            fault = std::string("it cannot be mapped (") + std::strerror(errno) + ")";
        }
    }
    if (passedFd >= 0) {
        close(passedFd);
    }
    if (!fault.empty()) {
        LocalError(request.function, ZYLDRV_BAD_REQUEST,
                   "trell-drvd refused the shared read buffer: " + fault + ".", reply);
        return;
    }
    Unshare();
    m_shared = static_cast<uint8_t*>(mapped);
    m_sharedBytes = bytes;
    ReplyWith(request.function, nullptr, "", 0, {}, reply);
}

void CRequestServer::Unshare() {
    if (m_shared) {
        munmap(m_shared, m_sharedBytes);
        m_shared = nullptr;
        m_sharedBytes = 0;
    }
}

void CRequestServer::ReplyWith(uint32_t function, const OSAPIErr* error, const std::string& message,
                               uint32_t flags, const std::vector<uint8_t>& data,
                               std::vector<uint8_t>& reply) {
    ReplyHeader header{};
    header.magic = kReplyMagic;
    header.function = function;
    header.flags = flags;
    const std::string text = error ? message.substr(0, kMaxMessageText) : std::string();
    if (error) {
        header.flags |= kReplyError;
        header.generalError = error->generalError;
        header.osError = error->osError;
        if (error->senseData) {
            header.flags |= kReplySense;
        }
    }
    header.messageBytes = static_cast<uint32_t>(text.size());
    header.dataBytes = static_cast<uint32_t>(data.size());
    reply.clear();
    Append(reply, &header, sizeof header);
    if (header.flags & kReplySense) {
        Append(reply, error->senseData, ZYLDRV_SENSE_LENGTH);
    }
    Append(reply, text.data(), text.size());
    Append(reply, data.data(), data.size());
}

void CRequestServer::Reply(uint32_t function, const OSAPIErr* error,
                           const std::vector<uint8_t>& data, std::vector<uint8_t>& reply,
                           uint32_t flags) {
    std::string message;
    if (error && m_module.LastMessage) {
        const char* text = m_module.LastMessage();
        message = text ? text : "";
    }
    ReplyWith(function, error, message, flags, data, reply);
}

void CRequestServer::LocalError(uint32_t function, uint16_t code, const std::string& message,
                                std::vector<uint8_t>& reply) {
    m_localError = OSAPIErr{nullptr, 0, code};
    ReplyWith(function, &m_localError, message, 0, {}, reply);
}

void CRequestServer::Dispatch(const Request& request, std::vector<uint8_t>& reply) {
    const uint64_t* a = request.args;
    const uint32_t fn = request.function;
    const auto id = static_cast<uint32_t>(a[0]);
    CReader in(request.data, request.dataBytes);
    std::vector<uint8_t> out;
    const OSAPIErr* error = nullptr;

    // One value the call fills through a pointer argument: sent, passed, sent back.
    auto through = [&](auto value, int arg, auto call) {
        const bool present = a[arg] != 0;
        if (present) {
            in.Take(&value, sizeof value);
        }
        error = call(present ? &value : nullptr);
        if (present) {
            AppendValue(out, value);
        }
    };
    // A buffer of a given length: sent, passed, and sent back when the call fills it.
    auto buffer = [&](int arg, uint32_t length, bool fills, auto call) {
        const bool present = a[arg] != 0;
        std::vector<uint8_t> data(std::max<uint32_t>(length, 1));
        if (present) {
            in.Take(data.data(), length);
        }
        error = call(present ? data.data() : nullptr);
        if (present && fills) {
            Append(out, data.data(), length);
        }
    };

    switch (fn) {
        case 1:
            error = m_module.ScsiInit();
            m_initialised = error == nullptr;
            m_readLimit = 0;
            break;
        case 2:
            error = m_module.ScsiDeinit();
            m_initialised = false;
            break;
        case 3:
            error = m_module.OpenDrive(id);
            break;
        case 4:
            error = m_module.CloseDrive(id);
            break;
        case 5:
            through(CDriveInf{}, 0, [&](CDriveInf* p) { return m_module.GetFirstDrive(p); });
            break;
        case 6:
            through(CDriveInf{}, 0, [&](CDriveInf* p) { return m_module.GetNextDrive(p); });
            break;
        case 7:
            through(CDToc{}, 1, [&](CDToc* p) { return m_module.GetTOC(id, p); });
            break;
        case 8: {
            const auto length = static_cast<uint32_t>(a[3]);
            buffer(2, length, false, [&](uint8_t* p) {
                return m_module.ModeSelect(id, static_cast<uint8_t>(a[1]), p, length);
            });
            break;
        }
        case 9: {
            const auto length = static_cast<uint32_t>(a[4]);
            buffer(3, length, true, [&](uint8_t* p) {
                return m_module.ModeSense(id, static_cast<uint8_t>(a[1]),
                                          static_cast<uint8_t>(a[2]), p, length);
            });
            break;
        }
        case 11:
            through(uint32_t{}, 1, [&](uint32_t* p) { return m_module.GetDriveStatus(id, p); });
            break;
        case 12:
            Ioctl(request, reply);
            return;
        case 13:
            through(uint16_t{}, 1, [&](uint16_t* p) {
                const OSAPIErr* result = m_module.GetReadBufferLength(id, p);
                if (!result && p && m_readLimit) {
                    *p = std::min(*p, m_readLimit);
                }
                return result;
            });
            break;
        case 14:
            StartRead(request, reply);
            return;
        case 16:
            CheckRead(request, reply);
            return;
        case 17:
            error =
                m_module.PlayAudio(id, static_cast<uint32_t>(a[1]), static_cast<uint32_t>(a[2]));
            break;
        case 18:
            error = m_module.Pause(id);
            break;
        case 19:
            error = m_module.Resume(id);
            break;
        case 20:
            error = m_module.Stop(id);
            break;
        case 21:
            error = m_module.Eject(id);
            break;
        case 22:
            through(uint16_t{}, 1, [&](uint16_t* p) { return m_module.GetCDVolume(id, p); });
            break;
        case 23:
            error = m_module.SetCDVolume(id, static_cast<uint16_t>(a[1]));
            break;
        case 24:
            through(uint32_t{}, 1,
                    [&](uint32_t* p) { return m_module.GetPlaybackPosition(id, p); });
            break;
        case 25: {
            buffer(1, 16, true,
                   [&](uint8_t* p) { return m_module.GetUPCId(id, reinterpret_cast<char*>(p)); });
            break;
        }
        default:
            LocalError(fn, ZYLDRV_BAD_REQUEST, "trell-drvd: no such function.", reply);
            return;
    }
    Reply(fn, error, out, reply);
}

void CRequestServer::Ioctl(const Request& request, std::vector<uint8_t>& reply) {
    const auto id = static_cast<uint32_t>(request.args[0]);
    const auto code = static_cast<uint32_t>(request.args[1]);
    const bool present = request.args[2] != 0;
    CReader in(request.data, request.dataBytes);
    std::vector<uint8_t> out;
    const OSAPIErr* error = nullptr;
    switch (present ? code : 0) {
        case ZYL_IOCTL_PASSTHROUGH: {
            WireScsi wire;
            in.Take(&wire, sizeof wire);
            std::vector<uint8_t> data(std::max<uint32_t>(wire.dataLength, 1));
            if (wire.hasData) {
                in.Take(data.data(), wire.dataLength);
            }
            uint8_t sense[ZYLDRV_SENSE_LENGTH] = {};
            GenericScsi command{};
            std::memcpy(command.cdb, wire.cdb, sizeof command.cdb);
            // A record without a data buffer still gets one: the drive may send data anyway.
            command.data = data.data();
            command.dataLength = wire.dataLength;
            command.sense = wire.hasSense ? sense : nullptr;
            command.senseLength = wire.senseLength;
            command.cdbLength = wire.cdbLength;
            error = m_module.Ioctl(id, code, &command);
            if (wire.hasData) {
                Append(out, data.data(), wire.dataLength);
            }
            if (wire.hasSense) {
                Append(out, sense, std::min<size_t>(wire.senseLength, sizeof sense));
            }
            break;
        }
        case ZYL_IOCTL_BUFFERINFO: {
            WireBufferInfo wire;
            in.Take(&wire, sizeof wire);
            ZylBufferInfo info{wire.blocks, wire.buffers, wire.hasStatus ? &wire.status : nullptr};
            error = m_module.Ioctl(id, code, &info);
            wire.blocks = m_readLimit ? std::min(info.blocks, m_readLimit) : info.blocks;
            wire.buffers = info.buffers;
            Append(out, &wire, sizeof wire);
            break;
        }
        case ZYL_IOCTL_SETREADLENGTH: {
            uint16_t blocks = 0;
            in.Take(&blocks, sizeof blocks);
            if (blocks == 0) {
                LocalError(request.function, ZYLDRV_BAD_REQUEST,
                           "trell-drvd: a read length of 0 blocks.", reply);
                return;
            }
            m_readLimit = blocks;
            Append(out, &blocks, sizeof blocks);
            break;
        }
        case ZYL_IOCTL_CLIPBOARDPUT:
        case ZYL_IOCTL_CLIPBOARDGET:
            // The program puts wave data on the desktop clipboard itself.
            m_localError = OSAPIErr{nullptr, 0, ZYLDRV_BAD_IOCTL};
            error = &m_localError;
            Append(out, request.data, request.dataBytes);
            ReplyWith(request.function, error, "", 0, out, reply);
            return;
        default: {
            // Codes without data, and codes this system does not know (the module answers them).
            uint64_t scratch[4] = {};
            error = m_module.Ioctl(id, code, present ? scratch : nullptr);
            break;
        }
    }
    Reply(request.function, error, out, reply);
}

void CRequestServer::StartRead(const Request& request, std::vector<uint8_t>& reply) {
    const uint64_t* a = request.args;
    if (a[1] == 0 || a[2] == 0) {
        // The module says what it makes of a missing record.
        CDBuffer* buffer = nullptr;
        const OSAPIErr* error =
            m_module.ReadAudioData(static_cast<uint32_t>(a[0]), nullptr, a[2] ? &buffer : nullptr,
                                   static_cast<uint32_t>(a[3]), static_cast<uint16_t>(a[4]));
        Reply(request.function, error, {}, reply);
        return;
    }
    WireScsi wire;
    std::memcpy(&wire, request.data, sizeof wire);
    if (m_readLimit && wire.dataLength > uint32_t{m_readLimit} * CD_BLOCK_BYTES) {
        LocalError(request.function, ZYLDRV_TRANSFER_TOO_LARGE,
                   "trell-drvd: the read is longer than the read length set.", reply);
        return;
    }
    GenericScsi command{};
    std::memcpy(command.cdb, wire.cdb, sizeof command.cdb);
    command.data = nullptr;  // the module reads into its own buffer
    command.dataLength = wire.dataLength;
    command.sense = wire.hasSense ? m_readSense : nullptr;
    command.senseLength = wire.senseLength;
    command.cdbLength = wire.cdbLength;
    m_readDrive = static_cast<uint32_t>(a[0]);
    m_readCommand = command;
    m_readStart = static_cast<uint32_t>(a[3]);
    m_readCount = static_cast<uint16_t>(a[4]);
    m_active = true;
    // Served over a connection, the read is watched: if it outlasts the grace time, the watch
    // thread tells the client it runs.
    if (m_client >= 0 && m_timer < 0) {
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    }
    const bool watched = m_client >= 0 && m_timer >= 0;
    if (watched) {
        if (!m_watch.joinable()) {
            m_watch = std::thread([this] { Watch(); });
        }
        {
            std::lock_guard lock(m_mutex);
            m_reading = true;
            m_readBegan = std::chrono::steady_clock::now();
        }
        // A grace of nothing still has to expire: a zero would stop the timer.
        ArmTimer(m_timer,
                 std::max<std::chrono::nanoseconds>(m_readGrace, std::chrono::nanoseconds(1)));
    }
    RunRead();
    if (watched) {
        // The timer is left to expire: the watch thread then finds the read ended (or the next
        // one, which set it again, not yet due), and a fast read spares a call.
        std::unique_lock lock(m_mutex);
        m_reading = false;
        m_changed.notify_all();
        if (m_covering) {
            // The watch thread answered the request; the result goes with the status poll that
            // finds the read ended.
            m_changed.wait(lock, [this] { return !m_covering; });
            reply.clear();
            return;
        }
    }
    m_active = false;
    std::vector<uint8_t> out;
    const uint32_t flags = AppendReadResult(out);
    ReplyWith(request.function, m_outcome.failed ? &m_outcome.error : nullptr, m_outcome.message,
              kReplyReadDone | flags, out, reply);
}

void CRequestServer::CheckRead(const Request& request, std::vector<uint8_t>& reply) {
    const auto id = static_cast<uint32_t>(request.args[0]);
    const bool present = request.args[1] != 0;
    uint32_t status = 0;
    if (present) {
        std::memcpy(&status, request.data, sizeof status);
    }
    std::vector<uint8_t> out;
    if (!m_active) {
        const OSAPIErr* error = m_module.CheckReadStatus(id, present ? &status : nullptr);
        if (present) {
            AppendValue(out, status);
        }
        Reply(request.function, error, out, reply);
        return;
    }
    // The read has ended: a failed read is the answer; otherwise the module's own status.
    m_active = false;
    const OSAPIErr* error = nullptr;
    std::string message;
    if (m_outcome.failed) {
        error = &m_outcome.error;
        message = m_outcome.message;
    } else {
        error = m_module.CheckReadStatus(id, present ? &status : nullptr);
        if (error && m_module.LastMessage) {
            const char* text = m_module.LastMessage();
            message = text ? text : "";
        }
    }
    if (present) {
        AppendValue(out, status);
    }
    const uint32_t flags = AppendReadResult(out);
    ReplyWith(request.function, error, message, kReplyReadDone | flags, out, reply);
}

void CRequestServer::RunningReply(const Request& request, std::vector<uint8_t>& reply) {
    std::vector<uint8_t> out;
    if (request.args[1] != 0) {
        AppendValue(out, uint32_t{1});
    }
    ReplyWith(request.function, nullptr, "", kReplyPending, out, reply);
}

uint32_t CRequestServer::AppendReadResult(std::vector<uint8_t>& data) {
    WireReadResult result{};
    const CDBuffer* buffer = m_outcome.buffer;
    if (buffer) {
        result.capacity = buffer->capacity;
        result.delivered = buffer->delivered;
        if (!m_outcome.failed && buffer->data) {
            const uint32_t blocks =
                std::min({buffer->delivered, buffer->capacity, kMaxData / CD_BLOCK_BYTES,
                          m_readCommand.dataLength / CD_BLOCK_BYTES});
            result.audioBytes = blocks * CD_BLOCK_BYTES;
        }
    }
    result.senseBytes = m_outcome.commandSenseBytes;
    Append(data, &result, sizeof result);
    Append(data, m_outcome.commandSense, result.senseBytes);
    if (m_shared) {
        // The shared buffer holds a whole read (its size was checked when it came).
        if (result.audioBytes) {
            std::memcpy(m_shared, buffer->data, result.audioBytes);
        }
        return kReplyShared;
    }
    if (result.audioBytes) {
        Append(data, buffer->data, result.audioBytes);
    }
    return 0;
}

void CRequestServer::RunRead() {
    GenericScsi command = m_readCommand;
    ReadOutcome outcome;
    const OSAPIErr* error =
        m_module.ReadAudioData(m_readDrive, &command, &outcome.buffer, m_readStart, m_readCount);
    if (error) {
        outcome.failed = true;
        outcome.error = *error;
        if (error->senseData) {
            std::memcpy(outcome.sense, error->senseData, sizeof outcome.sense);
            outcome.hasSense = true;
        }
        if (m_module.LastMessage) {
            const char* text = m_module.LastMessage();
            outcome.message = text ? text : "";
        }
    }
    if (command.sense && command.senseLength) {
        outcome.commandSenseBytes = std::min<uint32_t>(command.senseLength, ZYLDRV_SENSE_LENGTH);
        std::memcpy(outcome.commandSense, command.sense, outcome.commandSenseBytes);
    }
    m_outcome = outcome;
    // The error's sense data is the outcome's own copy: the module's may change with its next call.
    m_outcome.error.senseData = m_outcome.hasSense ? m_outcome.sense : nullptr;
}

void CRequestServer::Watch() {
    for (;;) {
        uint64_t expired = 0;
        if (read(m_timer, &expired, sizeof expired) < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
        std::unique_lock lock(m_mutex);
        if (m_stop) {
            return;
        }
        // An expiry the serving thread has overtaken (its read ended, or a new one began since)
        // changes nothing.
        if (!m_reading || m_covering ||
            std::chrono::steady_clock::now() - m_readBegan < m_readGrace) {
            continue;
        }
        m_covering = true;
        lock.unlock();
        Cover();
    }
}

void CRequestServer::Cover() {
    std::vector<uint8_t> message;
    std::vector<uint8_t> reply;
    ReplyWith(14, nullptr, "", kReplyPending, {}, reply);
    bool gone = !SendMessage(m_client, reply.data(), reply.size());
    while (!gone) {
        if (!ReceiveMessage(m_client, message)) {
            gone = true;
            break;
        }
        Request request;
        const bool poll =
            DecodeRequest(message.data(), message.size(), request) == RequestFault::Ok &&
            request.function == 16;
        {
            // A poll waits a little for the read to end, as a poll of a read served alone would.
            std::unique_lock lock(m_mutex);
            if (poll) {
                m_changed.wait_for(lock, m_readGrace, [this] { return !m_reading; });
            }
            if (!poll || !m_reading) {
                m_handedBack = std::move(message);
                break;
            }
        }
        RunningReply(request, reply);
        gone = !SendMessage(m_client, reply.data(), reply.size());
    }
    // Whatever came (another call waits for the read, as the module serves one call at a time),
    // the serving thread goes on only once its read has ended.
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_reading; });
    m_clientGone = gone;
    m_covering = false;
    m_changed.notify_all();
}

void CRequestServer::EndSession() {
    m_active = false;
    if (m_initialised) {
        m_module.ScsiDeinit();
        m_initialised = false;
    }
    m_readLimit = 0;
    Unshare();
}

void CRequestServer::Serve(int fd, int listenFd) {
    std::vector<uint8_t> message;
    std::vector<uint8_t> reply;
    int passed = -1;
    m_client = fd;
    m_clientGone = false;
    m_handedBack.clear();
    bool open = true;
    while (open) {
        if (m_lastWasRead) {
            // After a read the client's next request usually follows within a moment.
            SpinUntilReadable(fd, kNextRequestSpin);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {listenFd, POLLIN, 0}};
        const int n = poll(fds, listenFd >= 0 ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
            const int other = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (other >= 0) {
                SendHello(other, false,
                          "trell-drvd is serving another program; the drives are in use.");
                close(other);
            }
        }
        if (fds[0].revents == 0) {
            continue;
        }
        if (!ReceiveMessage(fd, message, &passed)) {
            break;
        }
        Answer(message.data(), message.size(), reply, passed);
        for (;;) {
            // No reply when the watch thread has answered for a read; a request it left here
            // is answered next.
            if (!reply.empty() && !SendMessage(fd, reply.data(), reply.size())) {
                open = false;
                break;
            }
            std::unique_lock lock(m_mutex);
            if (m_clientGone) {
                open = false;
                break;
            }
            if (m_handedBack.empty()) {
                break;
            }
            message = std::move(m_handedBack);
            m_handedBack.clear();
            lock.unlock();
            Answer(message.data(), message.size(), reply);
        }
    }
    m_client = -1;
    EndSession();
}

}  // namespace zyltk
