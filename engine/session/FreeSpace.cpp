/*
 * Finds an existing folder at or above the target and asks statvfs for the bytes free there.
 */
#include "engine/session/FreeSpace.h"

#include <sys/statvfs.h>

#include <filesystem>

ZylSpaceCheck ZylCheckFreeSpace(const std::string& path, uint64_t estimate) {
    namespace fs = std::filesystem;
    ZylSpaceCheck check;
    check.need = estimate + ZYL_HEADER_ROOM;
    std::error_code ec;
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // With only /a existing, /a/b/c.wav climbs from /a/b to /a; the root is its own parent, which
    // ends the climb.
    while (!fs::is_directory(folder, ec) && folder.has_parent_path() &&
           folder.parent_path() != folder) {
        folder = folder.parent_path();
    }
    struct statvfs vfs {};
    if (statvfs(folder.c_str(), &vfs) == 0) {
        check.known = true;
        check.free = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    }
    return check;
}
