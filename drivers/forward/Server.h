// The driver process's side of the forwarding: answers the requests of one client at a time by
// calling the real driver module's functions, and runs audio reads on a worker thread so that the
// client's CheckReadStatus sees them running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "drivers/forward/Wire.h"

namespace zyltk {

// The real module's functions, bound by name in ordinal order.
struct ModuleFunctions {
#define ZYLTK_FUNCTION_FIELD(ordinal, name, params) ZylDrv_##name##_t name = nullptr;
    ZYLDRV_FUNCTIONS(ZYLTK_FUNCTION_FIELD)
#undef ZYLTK_FUNCTION_FIELD
    ZylDrv_LastMessage_t LastMessage = nullptr;  // optional
};

// Loads a driver module and binds its functions; false with `error` saying what failed.
bool LoadModule(const std::string& path, ModuleFunctions& functions, std::string& error);

class CRequestServer {
  public:
    // How long a request waits for a running read before it answers "still running". Most reads
    // end well within the default, so their result comes back with the request that started
    // them; a slow drive's read is reported as running and the client polls (and yields).
    static constexpr std::chrono::milliseconds kReadGrace{2};

    explicit CRequestServer(const ModuleFunctions& module,
                            std::chrono::milliseconds readGrace = kReadGrace);
    ~CRequestServer();
    CRequestServer(const CRequestServer&) = delete;
    CRequestServer& operator=(const CRequestServer&) = delete;

    // Answers one request message (without its length prefix). A malformed request gets an
    // error reply; nothing of it reaches the module.
    void Answer(const uint8_t* message, size_t size, std::vector<uint8_t>& reply);

    // Serves one connection until the client goes. Connections that arrive on `listenFd`
    // meanwhile (when it is not -1) are told the drives are in use and closed.
    void Serve(int fd, int listenFd = -1);

    // The client went: a read still running is waited for, and the drives are closed when the
    // client did not call ScsiDeinit itself.
    void EndSession();

  private:
    struct ReadOutcome {
        bool failed = false;
        OSAPIErr error{};
        uint8_t sense[ZYLDRV_SENSE_LENGTH] = {};
        bool hasSense = false;
        std::string message;
        CDBuffer* buffer = nullptr;
        uint8_t commandSense[ZYLDRV_SENSE_LENGTH] = {};
        uint32_t commandSenseBytes = 0;
    };

    void Dispatch(const Request& request, std::vector<uint8_t>& reply);
    void ReplyWith(uint32_t function, const OSAPIErr* error, const std::string& message,
                   uint32_t flags, const std::vector<uint8_t>& data, std::vector<uint8_t>& reply);
    void Reply(uint32_t function, const OSAPIErr* error, const std::vector<uint8_t>& data,
               std::vector<uint8_t>& reply, uint32_t flags = 0);
    void LocalError(uint32_t function, uint16_t code, const std::string& message,
                    std::vector<uint8_t>& reply);

    void Ioctl(const Request& request, std::vector<uint8_t>& reply);
    void StartRead(const Request& request, std::vector<uint8_t>& reply);
    void CheckRead(const Request& request, std::vector<uint8_t>& reply);
    // Waits up to the grace time (or for ever) for the running read; true when it has ended.
    bool AwaitRead(bool forever);
    void AppendReadResult(std::vector<uint8_t>& data);
    void Worker();

    const ModuleFunctions m_module;
    const std::chrono::milliseconds m_readGrace;
    bool m_initialised = false;  // ScsiInit succeeded and ScsiDeinit has not been called
    uint16_t m_readLimit = 0;    // blocks a read may transfer after Ioctl code 3, 0 for none

    OSAPIErr m_localError{};

    // The read worker.
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_active = false;  // a read was started and its outcome not yet reported
    bool m_queued = false;  // the worker has a read to do
    bool m_done = false;    // the worker finished it
    uint32_t m_readDrive = 0;
    GenericScsi m_readCommand{};
    uint32_t m_readStart = 0;
    uint16_t m_readCount = 0;
    uint8_t m_readSense[ZYLDRV_SENSE_LENGTH] = {};
    ReadOutcome m_outcome;
};

}  // namespace zyltk
