/*
 * Reads a socket peer's credentials from the kernel with getsockopt and tests them against an
 * owner, root and one optional group, so the decision rests on kernel data and not on what the
 * peer sends.
 */
#include "drivers/forward/Peer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace zyltk {

bool ReadPeer(int fd, PeerIdentity& peer) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.groups.clear();
#ifdef SO_PEERGROUPS
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        socklen_t bytes = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
        if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &bytes) == 0) {
            groups.resize(bytes / sizeof(gid_t));
            peer.groups = std::move(groups);
            break;
        }
        if (errno != ERANGE) {
            break;  // an older kernel: the primary group only
        }
        // On ERANGE the kernel puts the size it needs in bytes. A peer with 100 groups overflows
        // the first 64, bytes becomes 400, and the second attempt has 101 places, trimmed to 100
        // on success.
        groups.resize(bytes / sizeof(gid_t) + 1);
    }
#endif
    return true;
}

bool PeerAllowed(const PeerIdentity& peer, uid_t self, std::optional<gid_t> group) {
    if (peer.uid == self || peer.uid == 0) {
        return true;
    }
    if (!group) {
        return false;
    }
    return peer.gid == *group ||
           std::find(peer.groups.begin(), peer.groups.end(), *group) != peer.groups.end();
}

std::string RefusalText(const PeerIdentity& peer) {
    return "trell-drvd refused the connection: user " + std::to_string(peer.uid) +
           " is neither its own user, nor root, nor in the group it serves.";
}

}  // namespace zyltk
