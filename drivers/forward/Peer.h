// Who is on the other end of a connection to the driver process, and whether they may use it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zyltk {

struct PeerIdentity {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;  // supplementary groups, where the kernel reports them
};

// The identity the kernel recorded for the peer of a Unix-domain socket; false with errno set.
bool ReadPeer(int fd, PeerIdentity& peer);

// The process's own user may use it, and root, and members of the one group the administrator
// named (primary or supplementary).
bool PeerAllowed(const PeerIdentity& peer, uid_t self, std::optional<gid_t> group);

// What a refused peer is told.
std::string RefusalText(const PeerIdentity& peer);

}  // namespace zyltk
