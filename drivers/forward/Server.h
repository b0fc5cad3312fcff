// The driver process's side of the forwarding: answers the requests of one client at a time by
// calling the real driver module's functions. A read runs on the serving thread, so that a fast
// one costs no hand-over between threads; when a read outlasts the grace time, a watch thread
// answers for it (the read is running) until it ends, so that the client's CheckReadStatus sees
// it running and the program yields meanwhile.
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
    // How long a read runs before its request is answered "still running". Most reads
    // end well within the default, so their result comes back with the request that started
    // them; a slow drive's read is reported as running and the client polls (and yields).
    static constexpr std::chrono::milliseconds kReadGrace{2};

    explicit CRequestServer(const ModuleFunctions& module,
                            std::chrono::milliseconds readGrace = kReadGrace);
    ~CRequestServer();
    CRequestServer(const CRequestServer&) = delete;
    CRequestServer& operator=(const CRequestServer&) = delete;

    // Answers one request message (without its length prefix). A malformed request gets an
    // error reply; nothing of it reaches the module. `passedFd` is a descriptor that came with
    // the message, or -1; it is the server's to close.
    void Answer(const uint8_t* message, size_t size, std::vector<uint8_t>& reply,
                int passedFd = -1);

    // Serves one connection until the client goes. Connections that arrive on `listenFd`
    // meanwhile (when it is not -1) are told the drives are in use and closed. (Reads that
    // Answer is given outside Serve run to their end before it returns.)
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
    // Maps the client's shared read buffer; refused unless it is a sealed memory file at least
    // as large as the request says.
    void Share(const Request& request, int passedFd, std::vector<uint8_t>& reply);
    void Unshare();
    void StartRead(const Request& request, std::vector<uint8_t>& reply);
    void CheckRead(const Request& request, std::vector<uint8_t>& reply);
    // The answer to CheckReadStatus while the read runs: status 1.
    void RunningReply(const Request& request, std::vector<uint8_t>& reply);
    // The finished read's result; its audio goes to the shared buffer when there is one, and the
    // reply flags then say so.
    uint32_t AppendReadResult(std::vector<uint8_t>& data);
    // Calls the module for the read set up in m_read*, and keeps its outcome.
    void RunRead();
    // The watch thread: when the serving thread's read outlasts the grace time, it answers the
    // read's request (running) and the client's status polls until the read has ended; the first
    // other request, or the first poll after the end, goes back to the serving thread.
    void Watch();
    void Cover();

    const ModuleFunctions m_module;
    const std::chrono::milliseconds m_readGrace;
    bool m_initialised = false;  // ScsiInit succeeded and ScsiDeinit has not been called
    uint16_t m_readLimit = 0;    // blocks a read may transfer after Ioctl code 3, 0 for none

    OSAPIErr m_localError{};
    // The client's shared read buffer, mapped here; only ever written.
    uint8_t* m_shared = nullptr;
    size_t m_sharedBytes = 0;

    // How long the serving thread waits busily for the next request after a read's: the client
    // sends it as soon as it has taken the audio, and a sleeping thread wakes far slower.
    static constexpr std::chrono::microseconds kNextRequestSpin{100};
    // The connection Serve answers (-1 outside it) and the watch over its reads.
    int m_client = -1;
    bool m_lastWasRead = false;  // the last request answered was a read's
    std::thread m_watch;
    int m_timer = -1;  // a timer that expires when a read outlasts the grace time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_active = false;              // a read was started and its outcome not yet reported
    bool m_reading = false;             // the serving thread is in the module's ReadAudioData
    bool m_covering = false;            // the watch thread answers the client meanwhile
    bool m_clientGone = false;          // the watch thread found the connection closed
    std::vector<uint8_t> m_handedBack;  // a request the watch thread left to the serving thread
    std::chrono::steady_clock::time_point m_readBegan;
    uint32_t m_readDrive = 0;
    GenericScsi m_readCommand{};
    uint32_t m_readStart = 0;
    uint16_t m_readCount = 0;
    uint8_t m_readSense[ZYLDRV_SENSE_LENGTH] = {};
    ReadOutcome m_outcome;
};

}  // namespace zyltk
