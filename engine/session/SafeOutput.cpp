#include "engine/session/SafeOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/files/ZylFile.h"

namespace {

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most this many bytes of the target's name go into the temporary name, cut where a UTF-8
// character starts: enough to tell which file it was for.
constexpr size_t kNameInWork = 40;

std::string WorkPrefix(const std::string& name) {
    size_t cut = std::min(name.size(), kNameInWork);
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return "." + name.substr(0, cut);
}

// The mode a newly created file gets: 0666 less the umask (mkstemp makes 0600).
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Renames from to to unless a file of that name exists: 0 when done, EEXIST when a file is in the
// way, else the error. The kernel does it atomically where the file system can; a hard link (then
// the old name removed) does it on one that cannot rename so; a file system without links gets a
// test and a rename.
int RenameIfNew(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
        return errno;
    }
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool ZylIsOpenInThisProcess(const std::string& path) {
    struct stat target {};
    if (stat(path.c_str(), &target) != 0) {
        return false;
    }
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return false;
    }
    bool open = false;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat st {};
        if (end != entry->d_name && *end == '\0' && fd != dirfd(fds) &&
            fstat(static_cast<int>(fd), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            open = true;
            break;
        }
    }
    closedir(fds);
    return open;
}

CSafeOutput::~CSafeOutput() {
    if (!m_work.empty() && !m_direct) {
        unlink(m_work.c_str());
    }
}

bool CSafeOutput::Begin(const std::string& target, bool noClobber, std::string& refusal,
                        CZylFileErr& error) {
    refusal.clear();
    error = CZylFileErr();
    struct stat st {};
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        refusal = "'" + target + "' is a folder";
        return false;
    }
    if (exists && noClobber) {
        refusal = "'" + target + "' exists (kept: --no-clobber)";
        return false;
    }
    if (ZylIsOpenInThisProcess(target)) {
        refusal =
            "cannot write '" + target + "': this program is reading it (an emulated drive's image)";
        return false;
    }
    m_target = target;
    m_noClobber = noClobber;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe (/dev/null, /dev/stdout) is written as it is: nothing to rename.
        m_work = target;
        m_direct = true;
        return true;
    }
    // A link to a file stays a link: the file it names is replaced.
    std::string resolved = target;
    struct stat link {};
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            resolved = real;
            free(real);
        } else {
            // A link to a file not made yet names where the file goes.
            std::vector<char> named(PATH_MAX);
            const ssize_t n = readlink(target.c_str(), named.data(), named.size() - 1);
            if (n > 0) {
                const std::string to(named.data(), static_cast<size_t>(n));
                resolved = to[0] == '/' ? to : Folder(target) + to;
            }
        }
    }
    std::string work = Folder(resolved) + WorkPrefix(FileName(resolved)) + ".trell-XXXXXX";
    std::vector<char> name(work.begin(), work.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = CZylFileErr(static_cast<uint32_t>(errno), ZYL_FILE_OPEN);
        return false;
    }
    // The new file takes the old one's permissions, or those of a file made afresh.
    fchmod(fd, exists ? (st.st_mode & 07777) : NewFileMode());
    close(fd);
    m_target = resolved;
    m_work = name.data();
    m_direct = false;
    return true;
}

CZylFileErr CSafeOutput::Finish(bool keep) {
    if (m_work.empty()) {
        return CZylFileErr();
    }
    const std::string work = std::move(m_work);
    m_work.clear();
    if (m_direct) {
        return CZylFileErr();
    }
    if (!keep) {
        unlink(work.c_str());
        return CZylFileErr();
    }
    // With noClobber, a file that appeared under the name during the copy is not replaced
    // either.
    const int done = m_noClobber ? RenameIfNew(work, m_target)
                     : std::rename(work.c_str(), m_target.c_str()) == 0 ? 0
                                                                        : errno;
    if (done != 0) {
        unlink(work.c_str());
        return CZylFileErr(static_cast<uint32_t>(done), ZYL_FILE_WRITE);
    }
    return CZylFileErr();
}

CZylFileErr CSafeOutput::FinishIfNew(bool& placed) {
    placed = false;
    if (m_work.empty()) {
        return CZylFileErr();
    }
    if (m_direct) {
        placed = true;
        return Finish(true);
    }
    const int done = RenameIfNew(m_work, m_target);
    if (done == 0 || done == EEXIST) {
        placed = done == 0;
        if (placed) {
            m_work.clear();
        }
        return CZylFileErr();
    }
    unlink(m_work.c_str());
    m_work.clear();
    return CZylFileErr(static_cast<uint32_t>(done), ZYL_FILE_WRITE);
}

CZylFileErr CSafeOutput::FinishCopy(bool complete, bool held, Fate& fate) {
    fate = Fate::Discarded;
    if (complete) {
        const CZylFileErr err = Finish(true);
        fate = err ? Fate::Discarded : Fate::Written;
        return err;
    }
    if (!held) {
        return Finish(false);
    }
    bool placed = false;
    const CZylFileErr err = FinishIfNew(placed);
    if (err) {
        return err;
    }
    if (placed) {
        fate = Fate::Written;
        return err;
    }
    fate = Fate::KeptEarlier;
    return Finish(false);
}
