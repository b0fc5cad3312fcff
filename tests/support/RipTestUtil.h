// Helpers of the rip tests: running trell and other programs through the shell, reading files and
// what a rip wrote.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace riptest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Shell {
    int status = -1;
    std::string out;
};

// The CRC-32 (zlib's) of a 44-byte-header WAVE file's samples, as a rip's log writes it.
inline std::string WaveCrc(const fs::path& wav) {
    const std::string data = ReadText(wav).substr(44);
    char crc[9];
    std::snprintf(
        crc, sizeof crc, "%08lX",
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return crc;
}

// Runs a command through /bin/sh; its standard output and exit status.
inline Shell Sh(const std::string& command) {
    Shell r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}

inline bool Have(const char* program) {
    return Sh(std::string("command -v ") + program + " >/dev/null 2>&1").status == 0;
}

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// The trell under test, with no emulated drives from the environment.
inline std::string TrellCommand() {
    return "TRELL_EMULATE= " + std::string(TRELL_BIN_DIR) + "/trell";
}

// A folder of its own for each test.
class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("trell-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Every regular file below folder (hidden ones too) with its bytes, by path relative to it.
inline std::map<std::string, std::string> Snapshot(const fs::path& folder, bool hidden = true) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && (hidden || name[0] != '.'))
            files[fs::relative(e.path(), folder).string()] = ReadText(e.path());
    }
    return files;
}

}  // namespace riptest
