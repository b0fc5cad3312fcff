// trell-drvd: the driver process behind the forwarding module zyldrvtk. It holds the rights to
// the drives (the cdrom group, or CAP_SYS_RAWIO for vendor opcodes), loads the real driver module
// and answers one client's requests at a time.
//
//   trell-drvd --fd N                 serve the connection on descriptor N (how zyldrvtk starts it)
//   trell-drvd [--socket PATH]        listen on PATH (default $XDG_RUNTIME_DIR/trell/drvd.sock)
//   trell-drvd                        under systemd socket activation: the socket it was given
// Options: --group NAME (members may connect too), --module PATH (the module to serve).
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "drivers/common/ModuleChoice.h"
#include "drivers/forward/Peer.h"
#include "drivers/forward/Server.h"

namespace {

using namespace zyltk;

std::string SelfFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    const std::string file(path, static_cast<size_t>(n));
    return file.substr(0, file.rfind('/'));
}

// The driver module this process serves when none is named: the one the engine itself would load
// (the module with the emulated drives when TRELL_EMULATE asks for them, else zyldrv32), from
// beside the program or from the library folder next to its own.
std::string ChooseServedModule(const std::string& folder) {
    const std::string name = std::string("lib") + zyldrv::DefaultDriverModule() + ".so";
    for (const std::string& candidate : {folder + "/" + name, folder + "/../lib/" + name}) {
        if (access(candidate.c_str(), R_OK) == 0) {
            return candidate;
        }
    }
    return folder + "/" + name;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trell-drvd [--fd N | --socket PATH] [--group NAME] [--module PATH]\n");
    return 2;
}

// Greets a new connection: accepted when the peer may use the drives.
bool Welcome(int fd, std::optional<gid_t> group, const std::string& loadFailure) {
    PeerIdentity peer;
    if (!ReadPeer(fd, peer)) {
        SendHello(fd, false, "trell-drvd cannot tell who is connecting.");
        return false;
    }
    if (!PeerAllowed(peer, getuid(), group)) {
        SendHello(fd, false, RefusalText(peer));
        std::fprintf(stderr, "trell-drvd: refused user %u (process %d)\n",
                     static_cast<unsigned>(peer.uid), static_cast<int>(peer.pid));
        return false;
    }
    if (!loadFailure.empty()) {
        SendHello(fd, false, "trell-drvd cannot load its driver module: " + loadFailure);
        return false;
    }
    return SendHello(fd, true, "");
}

// A listening socket at `path`, mode 0600, in a folder of mode 0700 made if missing.
int Listen(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "trell-drvd: cannot make %s: %s\n", folder.c_str(),
                         std::strerror(errno));
            return -1;
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "trell-drvd: the socket path is too long: %s\n", path.c_str());
        return -1;
    }
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A socket left behind by an ended process is replaced; one that answers is not.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::fprintf(stderr, "trell-drvd: another process already listens on %s\n", path.c_str());
        close(fd);
        return -1;
    }
    close(fd);
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const mode_t old = umask(0177);
    const bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || listen(listener, 4) != 0) {
        std::fprintf(stderr, "trell-drvd: cannot listen on %s: %s\n", path.c_str(),
                     std::strerror(errno));
        close(listener);
        return -1;
    }
    return listener;
}

// The socket systemd passed (socket activation), or -1.
int ActivatedSocket() {
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::atol(pid) != static_cast<long>(getpid()) || std::atoi(fds) < 1) {
        return -1;
    }
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    return 3;
}

}  // namespace

int main(int argc, char** argv) {
    int serveFd = -1;
    std::string socketPath;
    std::string modulePath;
    std::optional<gid_t> allowedGroup;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        const char* value = argv[++i];
        if (option == "--fd") {
            serveFd = std::atoi(value);
        } else if (option == "--socket") {
            socketPath = value;
        } else if (option == "--module") {
            modulePath = value;
        } else if (option == "--group") {
            const struct group* entry = getgrnam(value);
            if (!entry) {
                std::fprintf(stderr, "trell-drvd: no group named %s\n", value);
                return 2;
            }
            allowedGroup = entry->gr_gid;
        } else {
            return Usage();
        }
    }
    // A client that goes away mid-reply must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (modulePath.empty()) {
        modulePath = ChooseServedModule(SelfFolder());
    }
    ModuleFunctions module;
    std::string loadFailure;
    if (!LoadModule(modulePath, module, loadFailure) && loadFailure.empty()) {
        loadFailure = modulePath;
    }
    CRequestServer server(module);

    if (serveFd >= 0) {
        if (Welcome(serveFd, allowedGroup, loadFailure)) {
            server.Serve(serveFd);
        }
        close(serveFd);
        return loadFailure.empty() ? 0 : 1;
    }

    int listener = ActivatedSocket();
    if (listener < 0) {
        if (socketPath.empty()) {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            if (!runtime || !*runtime) {
                std::fprintf(stderr, "trell-drvd: XDG_RUNTIME_DIR is not set; give --socket\n");
                return 2;
            }
            socketPath = std::string(runtime) + "/trell/drvd.sock";
        }
        listener = Listen(socketPath);
        if (listener < 0) {
            return 1;
        }
    }
    if (!loadFailure.empty()) {
        std::fprintf(stderr, "trell-drvd: cannot load %s: %s\n", modulePath.c_str(),
                     loadFailure.c_str());
    }
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            std::fprintf(stderr, "trell-drvd: accept: %s\n", std::strerror(errno));
            return 1;
        }
        if (Welcome(client, allowedGroup, loadFailure)) {
            server.Serve(client, listener);
        }
        close(client);
    }
}
