// A BINARY (or MOTOROLA) file of a CUE image: its bytes as they are, read with pread so that
// the drive and the sound output may read at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "emulator/disc/FileSource.h"

namespace emu {

namespace {

class BinarySource : public FileSource {
  public:
    BinarySource(std::string path, int fd, int64_t bytes)
        : path_(std::move(path)), fd_(fd), bytes_(bytes) {}
    ~BinarySource() override { ::close(fd_); }

    int64_t Bytes() const override { return bytes_; }
    bool Decoded() const override { return false; }

    bool Read(int64_t offset, size_t n, uint8_t* out, std::string& error) const override {
        size_t done = 0;
        while (done < n) {
            ssize_t got = ::pread(fd_, out + done, n - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                error = "cannot read " + path_ + ": " +
                        (got < 0 ? std::strerror(errno) : "it became shorter");
                return false;
            }
            done += static_cast<size_t>(got);
        }
        return true;
    }

  private:
    std::string path_;
    int fd_;
    int64_t bytes_;
};

}  // namespace

int OpenRegularFile(const std::string& path, std::string& reason) {
    // Only regular files are images: opening a FIFO blocks until a writer comes (for ever, and
    // the drive with it), and a directory or a device holds no image. The name is looked at
    // before it is opened, and opened without blocking, so that a FIFO put in its place between
    // the two cannot block either; what was opened is looked at again.
    auto kind = [](mode_t mode) -> std::string {
        if (S_ISFIFO(mode))
            return "a FIFO";
        if (S_ISDIR(mode))
            return "a directory";
        if (S_ISCHR(mode))
            return "a character device";
        if (S_ISBLK(mode))
            return "a block device";
        if (S_ISSOCK(mode))
            return "a socket";
        return "not a regular file";
    };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = kind(st.st_mode) + ", not a regular file";
        return -1;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = kind(st.st_mode) + ", not a regular file";
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never block for want of data, so O_NONBLOCK may stay.
    return fd;
}

std::unique_ptr<FileSource> OpenBinarySource(const std::string& path, std::string& error,
                                             const std::string& what) {
    std::string reason;
    const int fd = OpenRegularFile(path, reason);
    if (fd < 0) {
        error = "cannot open " + what + path + ": " + reason;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = "cannot open " + what + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<BinarySource>(path, fd, static_cast<int64_t>(st.st_size));
}

}  // namespace emu
