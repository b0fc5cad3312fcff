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

std::unique_ptr<FileSource> OpenBinarySource(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return nullptr;
    }
    return std::make_unique<BinarySource>(path, fd, static_cast<int64_t>(st.st_size));
}

}  // namespace emu
