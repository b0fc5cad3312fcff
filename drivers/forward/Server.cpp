/*
 * Runs a client's driver requests against a loaded module and builds the replies, one request at a
 * time. Serve receives a message and gives it to Answer, which decodes it and passes it to
 * Dispatch; ioctls and reads go on to handlers of their own, and ReplyWith lays out the result.
 * Reads run on a worker thread, so a slow one can be answered as pending and collected later
 * through function 16. The mutex and condition variable hand the read and its outcome between the
 * threads, while m_active, m_initialised and m_readLimit belong to the serving thread.
 */
#include "drivers/forward/Server.h"

#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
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

}  // namespace

// Resolves the whole table before binding anything, so a module that lacks one required function
// leaves functions untouched. On success the handle stays open, because the bound pointers refer
// to code inside the module. LastMessage is optional and may end up null; callers test it before
// use.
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
    // The pointers are bound by position: the ZYLDRV_FUNCTIONS list must keep the same order and
    // length as ZYLDRV_FUNCTION_NAMES, or a function would be called through the wrong type.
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

// The worker looks at m_stop between reads, so the join waits for a running read to return from
// the module. A read that is queued but not yet picked up is dropped.
CRequestServer::~CRequestServer() {
    if (m_worker.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }
}

void CRequestServer::Answer(const uint8_t* message, size_t size, std::vector<uint8_t>& reply) {
    reply.clear();
    Request request;
    const RequestFault fault = DecodeRequest(message, size, request);
    if (fault != RequestFault::Ok) {
        // The function number sits in bytes 4 to 7. It is echoed even for a malformed request so
        // the client can match the refusal; a message shorter than 8 bytes is answered with
        // function 0. This path does not enter the module, so it may run while a read is still
        // going.
        uint32_t function = 0;
        if (size >= 8) {
            std::memcpy(&function, message + 4, 4);
        }
        LocalError(function, fault == RequestFault::DriveId ? ZYLDRV_BAD_ID : ZYLDRV_BAD_REQUEST,
                   std::string("trell-drvd refused a malformed request: ") + FaultText(fault) + ".",
                   reply);
        return;
    }
    // The module serves one call at a time: any other call waits for a running read, whose
    // result is then no longer asked for.
    if (m_active && request.function != 16) {
        AwaitRead(true);
        m_active = false;
    }
    Dispatch(request, reply);
}

// A reply is the header, then the sense bytes if kReplySense is set, then the text, then the data.
// The header carries the text and data lengths; the sense block has the fixed length
// ZYLDRV_SENSE_LENGTH. Without an error the message is dropped, and a long one is cut to
// kMaxMessageText bytes.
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

// For replies to calls just made on the serving thread: the module's message is fetched here,
// before another call can replace it. With a null error the module is not touched, which lets the
// pending replies use this while the worker is inside it.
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

// Reports an error raised here and not by the module, so LastMessage is not consulted. The null
// sense pointer keeps kReplySense out of the header.
void CRequestServer::LocalError(uint32_t function, uint16_t code, const std::string& message,
                                std::vector<uint8_t>& reply) {
    m_localError = OSAPIErr{nullptr, 0, code};
    ReplyWith(function, &m_localError, message, 0, {}, reply);
}

void CRequestServer::Dispatch(const Request& request, std::vector<uint8_t>& reply) {
    const uint64_t* a = request.args;
    const uint32_t fn = request.function;
    const auto id = static_cast<uint32_t>(a[0]);
    // The reader moves forward through the request data, so values must be taken in the order the
    // client wrote them.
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
        // At least one byte is allocated so that a present buffer of length 0 still reaches the
        // module as a non-null pointer. The length passed on and the bytes sent back remain 0.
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
            // Remembers whether the module needs a ScsiDeinit when the client leaves; EndSession
            // relies on it. The read limit of an earlier initialisation is cleared even if this
            // one fails.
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
                // A client that set a shorter read length must not be told that it can read more:
                // with a module value of 27 and a limit of 16 it sees 16. A limit of 0 means none
                // was set.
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
    // Without a record the switch takes code 0 and so reaches the default case, where the module
    // still gets the real code, with a null pointer. The cases above it can therefore count on a
    // record being present.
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
            // The client's sense length may exceed the local array, so the copy back is capped at
            // the array's size. Data comes first and sense second, and each is sent only if the
            // client supplied that buffer.
            if (wire.hasSense) {
                Append(out, sense, std::min<size_t>(wire.senseLength, sizeof sense));
            }
            break;
        }
        case ZYL_IOCTL_BUFFERINFO: {
            WireBufferInfo wire;
            in.Take(&wire, sizeof wire);
            // The status pointer leads into the wire record itself, so a status the module writes
            // there travels back with the record. Blocks and buffers are separate copies and have
            // to be stored back by hand.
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
            // The limit is kept here and the module is not called. Zero is refused because
            // m_readLimit uses it for "no limit", so accepting it would lift the limit.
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

// Queues a read for the worker and waits up to m_readGrace for it. A read that ends in time is
// answered at once with its data; a slower one gets kReplyPending and stays active until CheckRead
// collects it or another request discards it. Answer has already waited for any earlier read, so
// the single set of read fields is free.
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
    // The limit counts blocks and the request counts bytes. With a limit of 10, a request of 10 *
    // CD_BLOCK_BYTES passes and one byte more is refused.
    if (m_readLimit && wire.dataLength > uint32_t{m_readLimit} * CD_BLOCK_BYTES) {
        LocalError(request.function, ZYLDRV_TRANSFER_TOO_LARGE,
                   "trell-drvd: the read is longer than the read length set.", reply);
        return;
    }
    GenericScsi command{};
    std::memcpy(command.cdb, wire.cdb, sizeof command.cdb);
    command.data = nullptr;  // the module reads into its own buffer
    command.dataLength = wire.dataLength;
    // The sense buffer is a member because the worker may still write to it after this method has
    // returned a pending reply.
    command.sense = wire.hasSense ? m_readSense : nullptr;
    command.senseLength = wire.senseLength;
    command.cdbLength = wire.cdbLength;
    {
        // The fields and both flags change under one lock, so the worker cannot see a queued read
        // with old parameters. m_done must be cleared here, or AwaitRead would return at once with
        // the outcome of the previous read.
        std::lock_guard lock(m_mutex);
        m_readDrive = static_cast<uint32_t>(a[0]);
        m_readCommand = command;
        m_readStart = static_cast<uint32_t>(a[3]);
        m_readCount = static_cast<uint16_t>(a[4]);
        m_queued = true;
        m_done = false;
        m_active = true;
    }
    // The thread is created for the first read and reused afterwards. A notification sent before
    // it starts waiting is not lost, since its wait tests m_queued first.
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { Worker(); });
    }
    m_changed.notify_all();
    if (!AwaitRead(false)) {
        Reply(request.function, nullptr, {}, reply, kReplyPending);
        return;
    }
    m_active = false;
    // The outcome can be read without the lock: once m_done is set, the worker does not write it
    // again until another read is queued, and this thread is the one that queues reads.
    std::vector<uint8_t> out;
    AppendReadResult(out);
    ReplyWith(request.function, m_outcome.failed ? &m_outcome.error : nullptr, m_outcome.message,
              kReplyReadDone, out, reply);
}

// Answers in one of three ways: pending while a read is still running after the grace time, the
// module's own status when no read is outstanding, or the collected result of a read that has
// ended. Collecting clears m_active, so each result is handed over once and later calls go
// straight to the module.
void CRequestServer::CheckRead(const Request& request, std::vector<uint8_t>& reply) {
    const auto id = static_cast<uint32_t>(request.args[0]);
    const bool present = request.args[1] != 0;
    uint32_t status = 0;
    if (present) {
        std::memcpy(&status, request.data, sizeof status);
    }
    std::vector<uint8_t> out;
    if (m_active && !AwaitRead(false)) {
        // The pending status is made up here, because asking the module would mean calling it
        // during the read.
        status = 1;
        if (present) {
            AppendValue(out, status);
        }
        Reply(request.function, nullptr, out, reply, kReplyPending);
        return;
    }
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
    // The failure was recorded on the worker thread together with its message, so both come from
    // m_outcome. The module is not asked again and status goes back as the client sent it.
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
    AppendReadResult(out);
    ReplyWith(request.function, error, message, kReplyReadDone, out, reply);
}

// Returns true once the read is done, or false if the grace time runs out first. A read must have
// been queued before: with forever set and m_done false, nothing else would end the wait.
bool CRequestServer::AwaitRead(bool forever) {
    std::unique_lock lock(m_mutex);
    if (forever) {
        m_changed.wait(lock, [this] { return m_done; });
        return true;
    }
    return m_changed.wait_for(lock, m_readGrace, [this] { return m_done; });
}

// Appends a WireReadResult, then the command's sense bytes, then the audio, with the two lengths
// in the record. A failed read or a missing buffer yields no audio, though the capacity and
// delivered counts are still reported when the module supplied a record.
void CRequestServer::AppendReadResult(std::vector<uint8_t>& data) {
    WireReadResult result{};
    const CDBuffer* buffer = m_outcome.buffer;
    if (buffer) {
        result.capacity = buffer->capacity;
        result.delivered = buffer->delivered;
        if (!m_outcome.failed && buffer->data) {
            // The smallest limit wins, in whole blocks: with 20 delivered, a capacity of 27 and a
            // request for 10, 10 blocks are sent, provided kMaxData allows that many. A request
            // that ends in part of a block is rounded down.
            const uint32_t blocks =
                std::min({buffer->delivered, buffer->capacity, kMaxData / CD_BLOCK_BYTES,
                          m_readCommand.dataLength / CD_BLOCK_BYTES});
            result.audioBytes = blocks * CD_BLOCK_BYTES;
        }
    }
    result.senseBytes = m_outcome.commandSenseBytes;
    Append(data, &result, sizeof result);
    Append(data, m_outcome.commandSense, result.senseBytes);
    if (result.audioBytes) {
        Append(data, buffer->data, result.audioBytes);
    }
}

// Takes one queued read at a time and holds the lock except during the module call, so the serving
// thread can time out in AwaitRead and answer while the read runs. The parameters are copied
// before unlocking.
void CRequestServer::Worker() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_queued; });
        // Stop is tested before the queue, so a pending request does not delay shutdown.
        if (m_stop) {
            return;
        }
        m_queued = false;
        GenericScsi command = m_readCommand;
        const uint32_t drive = m_readDrive;
        const uint32_t start = m_readStart;
        const uint16_t count = m_readCount;
        lock.unlock();

        // The main thread calls nothing in the module until this read is done.
        ReadOutcome outcome;
        const OSAPIErr* error =
            m_module.ReadAudioData(drive, &command, &outcome.buffer, start, count);
        if (error) {
            outcome.failed = true;
            outcome.error = *error;
            if (error->senseData) {
                // The sense bytes are copied so that the outcome does not depend on the module's
                // memory after this call. The pointer is cleared meanwhile and set again once the
                // outcome has reached its final place.
                std::memcpy(outcome.sense, error->senseData, sizeof outcome.sense);
                outcome.error.senseData = nullptr;
                outcome.hasSense = true;
            }
            if (m_module.LastMessage) {
                const char* text = m_module.LastMessage();
                outcome.message = text ? text : "";
            }
        }
        // The command's sense is separate from the error's sense and is taken after successful
        // reads too. The length is capped to what the outcome can hold.
        if (command.sense && command.senseLength) {
            outcome.commandSenseBytes =
                std::min<uint32_t>(command.senseLength, ZYLDRV_SENSE_LENGTH);
            std::memcpy(outcome.commandSense, command.sense, outcome.commandSenseBytes);
        }

        lock.lock();
        m_outcome = outcome;
        // Assigning the outcome copies the array, but a pointer into the local one would dangle
        // after this pass. It is therefore aimed at the member's own copy, which ReplyWith reads
        // later.
        if (m_outcome.hasSense) {
            m_outcome.error.senseData = m_outcome.sense;
        }
        m_done = true;
        m_changed.notify_all();
    }
}

// Returns the server to its starting state for another client. The running read must end first,
// because ScsiDeinit would otherwise enter the module beside it. Deinitialisation is skipped if
// the client already did it or its ScsiInit failed. The worker thread stays alive for the next
// session.
void CRequestServer::EndSession() {
    if (m_active) {
        AwaitRead(true);
        m_active = false;
    }
    if (m_initialised) {
        m_module.ScsiDeinit();
        m_initialised = false;
    }
    m_readLimit = 0;
}

// Serves one client until polling, receiving or sending fails, then cleans up through EndSession.
// The listening socket is watched as well, so that a second program is told the drives are in use
// instead of waiting; a negative listenFd turns this off. Such a program is answered between
// requests, not while Answer is blocked.
void CRequestServer::Serve(int fd, int listenFd) {
    std::vector<uint8_t> message;
    std::vector<uint8_t> reply;
    for (;;) {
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
        // A wake-up for the listening socket alone ends here, as ReceiveMessage could block with
        // nothing to read. Hang-up and error events also count as non-zero and go on to
        // ReceiveMessage, whose failure ends the session.
        if (fds[0].revents == 0) {
            continue;
        }
        if (!ReceiveMessage(fd, message)) {
            break;
        }
        Answer(message.data(), message.size(), reply);
        if (!SendMessage(fd, reply.data(), reply.size())) {
            break;
        }
    }
    EndSession();
}

}  // namespace zyltk
