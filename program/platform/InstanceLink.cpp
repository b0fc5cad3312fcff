#include "program/platform/InstanceLink.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include <wx/filename.h>
#include <wx/ipc.h>
#include <wx/snglinst.h>
#include <wx/utils.h>

namespace {

constexpr const char* kTopic = "zyl4w";
constexpr const char* kRaise = "raise";

class CRaiseConnection : public wxConnection {
  public:
    explicit CRaiseConnection(std::function<void()> raise) : m_raise(std::move(raise)) {}
    bool OnExec(const wxString& topic, const wxString& data) override {
        if (topic == kTopic && data == kRaise && m_raise) {
            m_raise();
        }
        return true;
    }

  private:
    std::function<void()> m_raise;
};

class CRaiseServer : public wxServer {
  public:
    explicit CRaiseServer(std::function<void()> raise) : m_raise(std::move(raise)) {}
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override {
        return topic == kTopic ? new CRaiseConnection(m_raise) : nullptr;
    }

  private:
    std::function<void()> m_raise;
};

}  // namespace

CInstanceLink::CInstanceLink() = default;

namespace {

// Removes a socket file, quietly: there may be none.
void RemoveSocket() {
    std::error_code ec;
    std::filesystem::remove(CInstanceLink::SocketPath(), ec);
}

}  // namespace

CInstanceLink::~CInstanceLink() {
    if (m_server) {
        m_server.reset();
        RemoveSocket();
    }
}

std::string CInstanceLink::RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        return runtime;
    }
    return wxFileName::GetTempDir().utf8_string();
}

std::string CInstanceLink::SocketPath() {
    // The display is part of the name: a copy on another display is a copy of its own.
    wxString display;
    wxGetEnv("DISPLAY", &display);
    display.Replace("/", "_");
    return RuntimeFolder() + "/zyl4w-" + std::to_string(getuid()) + "-" + display.utf8_string() +
           ".sock";
}

bool CInstanceLink::Claim(std::function<void()> raise) {
    wxString display;
    wxGetEnv("DISPLAY", &display);
    display.Replace("/", "_");
    m_checker = std::make_unique<wxSingleInstanceChecker>(
        wxString::Format("zyl4w-%d-%s.lock", static_cast<int>(getuid()), display),
        wxString::FromUTF8(RuntimeFolder()));
    if (m_checker->IsAnotherRunning()) {
        m_checker.reset();
        return false;
    }
    // The lock is ours, so a socket left by a copy that crashed is stale.
    RemoveSocket();
    m_server = std::make_unique<CRaiseServer>(std::move(raise));
    if (!m_server->Create(wxString::FromUTF8(SocketPath()))) {
        m_server.reset();  // the program runs; a second start then simply cannot raise it
    }
    return true;
}

bool CInstanceLink::AskFirstToRaise() {
    wxClient client;
    std::unique_ptr<wxConnectionBase> connection(
        client.MakeConnection("localhost", wxString::FromUTF8(SocketPath()), kTopic));
    if (!connection) {
        return false;
    }
    const bool sent = connection->Execute(kRaise);
    connection->Disconnect();
    return sent;
}
