// One running copy of the program per user and display: the first start takes a lock and listens
// on a Unix-domain socket in $XDG_RUNTIME_DIR; a second start finds the lock, asks the first over
// the socket to bring its window to the front, and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <wx/ipc.h>

class wxSingleInstanceChecker;

class CInstanceLink {
  public:
    CInstanceLink();
    ~CInstanceLink();

    // The folder of the lock and the socket: $XDG_RUNTIME_DIR, else the temporary folder.
    static std::string RuntimeFolder();
    static std::string SocketPath();

    // True when this is the only running copy; it then answers later starts by calling raise.
    bool Claim(std::function<void()> raise);
    // Asks the running copy to come to the front; false when it cannot be reached.
    static bool AskFirstToRaise();

  private:
    std::unique_ptr<wxSingleInstanceChecker> m_checker;
    std::unique_ptr<wxServer> m_server;
};
