// A file system of a chosen size for the tests of full disks: a tmpfs mounted on a fresh folder
// (its size is a limit, nothing is reserved), unmounted and removed with the object. Mounting
// needs root; without it Mounted() is false and the test skips.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

class SmallDisk {
  public:
    explicit SmallDisk(uint64_t bytes) {
        char name[] = "/tmp/trell-disk-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            return;
        }
        m_path = name;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            umount2(m_path.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
    bool m_mounted = false;
};
