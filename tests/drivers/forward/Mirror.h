// A stand-in for the driver module behind trell-drvd's request server, and a server that runs
// inside the test: the forwarding module (loaded from the build) connects to it through
// TRELL_DRIVER_SOCKET, so a test sees both what the caller passed to zyldrvtk and what reached the
// module behind the process.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "drivers/forward/Server.h"
#include "drivers/forward/Wire.h"

namespace mirror {

inline uint8_t Pattern(size_t i) {
    return static_cast<uint8_t>(i * 7 + 3);
}

// What reached the stand-in module, and how it answers.
struct Seen {
    int calls[ZYLDRV_FUNCTION_COUNT + 1];
    uint32_t driveId;
    uint64_t values[3];  // the value arguments after the drive ID
    uint8_t in[64];      // the first bytes of the pointed-to data as they arrived
    uint32_t inBytes;
    bool nullPointer;        // the pointer argument arrived null
    GenericScsi command;     // the command record as it arrived
    uint16_t failWith;       // general error of every call but reads (0: success)
    uint16_t readFailsWith;  // general error of reads
};
inline Seen g_seen;
inline std::atomic<bool> g_holdRead{false};  // a read runs until the test lets it end
inline uint8_t g_sense[ZYLDRV_SENSE_LENGTH];
inline OSAPIErr g_error;
inline uint8_t g_audio[55 * CD_BLOCK_BYTES];
inline CDBuffer g_buffer;

inline void Reset() {
    g_seen = Seen{};
    g_holdRead = false;
    for (size_t i = 0; i < sizeof g_sense; ++i) {
        g_sense[i] = static_cast<uint8_t>(0x70 + i);
    }
}

inline const OSAPIErr* Answer(int ordinal, uint16_t code) {
    ++g_seen.calls[ordinal];
    if (!code) {
        return nullptr;
    }
    g_error = OSAPIErr{
        code == ZYLDRV_CHECK_CONDITION || code == ZYLDRV_NOT_READY ? g_sense : nullptr, 0, code};
    return &g_error;
}

inline void Record(uint32_t id, const void* data, uint32_t bytes) {
    g_seen.driveId = id;
    g_seen.nullPointer = data == nullptr;
    if (data) {
        g_seen.inBytes = bytes;
        std::memcpy(g_seen.in, data, std::min<size_t>(bytes, sizeof g_seen.in));
    }
}

inline void Fill(void* data, size_t bytes) {
    if (data) {
        for (size_t i = 0; i < bytes; ++i) {
            static_cast<uint8_t*>(data)[i] = Pattern(i);
        }
    }
}

// The stand-in module: records what arrives, fills every buffer with Pattern, and (like a real
// module that substitutes its own buffer) changes the pointers of the records it is given.
inline zyltk::ModuleFunctions Functions() {
    zyltk::ModuleFunctions f;
    f.ScsiInit = [] { return Answer(1, g_seen.failWith); };
    f.ScsiDeinit = [] { return Answer(2, 0); };
    f.OpenDrive = [](uint32_t id) { return Record(id, "", 0), Answer(3, g_seen.failWith); };
    f.CloseDrive = [](uint32_t id) { return Record(id, "", 0), Answer(4, g_seen.failWith); };
    f.GetFirstDrive = [](CDriveInf* p) {
        Record(0, p, sizeof *p);
        Fill(p, sizeof *p);
        return Answer(5, g_seen.failWith);
    };
    f.GetNextDrive = [](CDriveInf* p) {
        Record(0, p, sizeof *p);
        Fill(p, sizeof *p);
        return Answer(6, g_seen.failWith);
    };
    f.GetTOC = [](uint32_t id, CDToc* p) {
        Record(id, p, sizeof *p);
        Fill(p, sizeof *p);
        return Answer(7, g_seen.failWith);
    };
    f.ModeSelect = [](uint32_t id, uint8_t b1, void* p, uint32_t length) {
        Record(id, p, length);
        g_seen.values[0] = b1;
        g_seen.values[1] = length;
        return Answer(8, g_seen.failWith);
    };
    f.ModeSense = [](uint32_t id, uint8_t b1, uint8_t page, void* p, uint32_t length) {
        Record(id, p, length);
        g_seen.values[0] = b1;
        g_seen.values[1] = page;
        g_seen.values[2] = length;
        Fill(p, length);
        return Answer(9, g_seen.failWith);
    };
    f.GetDriveModel = [](uint32_t, char*) { return Answer(10, 0); };
    f.GetDriveStatus = [](uint32_t id, uint32_t* p) {
        Record(id, p, 4);
        if (p) {
            *p = 0x1234;
        }
        return Answer(11, g_seen.failWith);
    };
    f.Ioctl = [](uint32_t id, uint32_t code, void* p) {
        g_seen.values[0] = code;
        g_seen.driveId = id;
        g_seen.nullPointer = p == nullptr;
        if (code == ZYL_IOCTL_PASSTHROUGH && p) {
            auto* command = static_cast<GenericScsi*>(p);
            g_seen.command = *command;
            Record(id, command->data, command->dataLength);
            Fill(command->data, command->dataLength);
            Fill(command->sense, command->senseLength);
            command->data = nullptr;
            command->sense = nullptr;
        } else if (code == ZYL_IOCTL_BUFFERINFO && p) {
            auto* info = static_cast<ZylBufferInfo*>(p);
            info->blocks = 27;
            info->buffers = 1;
            if (info->status) {
                info->status->initialised = 1;
            }
            info->status = nullptr;
        } else if (code != ZYL_IOCTL_KEEPALIVE) {
            return Answer(12, ZYLDRV_BAD_IOCTL);
        }
        return Answer(12, g_seen.failWith);
    };
    f.GetReadBufferLength = [](uint32_t id, uint16_t* p) {
        Record(id, p, 2);
        if (p) {
            *p = 40;
        }
        return Answer(13, g_seen.failWith);
    };
    f.ReadAudioData = [](uint32_t id, GenericScsi* command, CDBuffer** buffer, uint32_t start,
                         uint16_t count) {
        g_seen.driveId = id;
        g_seen.values[0] = start;
        g_seen.values[1] = count;
        g_seen.command = *command;
        for (int wait = 0; g_holdRead && wait < 10000; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Fill(command->sense, command->senseLength);
        command->data = g_audio;
        g_buffer = CDBuffer{g_audio, 55, count};
        Fill(g_audio, size_t{count} * CD_BLOCK_BYTES);
        *buffer = &g_buffer;
        return Answer(14, g_seen.readFailsWith);
    };
    f.ReleaseBuffer = [] { return Answer(15, 0); };
    f.CheckReadStatus = [](uint32_t id, uint32_t* p) {
        Record(id, p, 4);
        return Answer(16, g_seen.failWith);
    };
    f.PlayAudio = [](uint32_t id, uint32_t from, uint32_t to) {
        g_seen.driveId = id;
        g_seen.values[0] = from;
        g_seen.values[1] = to;
        return Answer(17, g_seen.failWith);
    };
    f.Pause = [](uint32_t id) { return Record(id, "", 0), Answer(18, g_seen.failWith); };
    f.Resume = [](uint32_t id) { return Record(id, "", 0), Answer(19, g_seen.failWith); };
    f.Stop = [](uint32_t id) { return Record(id, "", 0), Answer(20, g_seen.failWith); };
    f.Eject = [](uint32_t id) { return Record(id, "", 0), Answer(21, g_seen.failWith); };
    f.GetCDVolume = [](uint32_t id, uint16_t* p) {
        Record(id, p, 2);
        if (p) {
            *p = 0xA05F;
        }
        return Answer(22, g_seen.failWith);
    };
    f.SetCDVolume = [](uint32_t id, uint16_t volume) {
        g_seen.driveId = id;
        g_seen.values[0] = volume;
        return Answer(23, g_seen.failWith);
    };
    f.GetPlaybackPosition = [](uint32_t id, uint32_t* p) {
        Record(id, p, 4);
        if (p) {
            *p = 4500;
        }
        return Answer(24, g_seen.failWith);
    };
    f.GetUPCId = [](uint32_t id, char* p) {
        Record(id, p, 16);
        if (p) {
            std::memcpy(p, "1234567890128\0\0", 16);
        }
        return Answer(25, g_seen.failWith);
    };
    f.LastMessage = [] { return g_error.generalError ? "the stand-in failed" : ""; };
    return f;
}

// A request server over the stand-in module, listening on a socket of its own; the forwarding
// module reaches it through TRELL_DRIVER_SOCKET while this object lives.
class CLocalProcess {
  public:
    // `readGrace`: how long the server waits for a read before it reports it running.
    explicit CLocalProcess(std::chrono::milliseconds readGrace) : m_server(Functions(), readGrace) {
        Reset();
        char folder[] = "/tmp/trell-forward-XXXXXX";
        m_folder = mkdtemp(folder);
        m_path = m_folder + "/drvd.sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_path.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listener, 4), 0);
        setenv("TRELL_DRIVER_SOCKET", m_path.c_str(), 1);
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = accept(m_listener, nullptr, nullptr);
                if (fd < 0) {
                    return;
                }
                zyltk::SendHello(fd, true, "");
                m_server.Serve(fd);
                close(fd);
            }
        });
    }
    ~CLocalProcess() {
        shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
        unsetenv("TRELL_DRIVER_SOCKET");
    }

  private:
    zyltk::CRequestServer m_server;
    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
};

// The forwarding module of the build, its functions bound as the engine binds them.
inline const zyltk::ModuleFunctions& Forwarding() {
    static zyltk::ModuleFunctions functions = [] {
        zyltk::ModuleFunctions f;
        std::string error;
        EXPECT_TRUE(zyltk::LoadModule(TRELL_LIB_DIR "/libzyldrvtk.so", f, error)) << error;
        return f;
    }();
    return functions;
}

}  // namespace mirror
