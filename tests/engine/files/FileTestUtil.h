// Helpers of the file tests: a fresh folder per test, whole-file reads and writes, and little
// builders for header bytes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/disc/CDTime.h"
#include "engine/files/ZylSndFile.h"
#include "tests/support/Bytes.h"

class TempDir {
  public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path() / "trell-files-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const char* made = mkdtemp(buf.data());
        EXPECT_NE(made, nullptr);
        m_path = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

inline Bytes ReadAll(const std::string& path) {
    Bytes data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return data;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.insert(data.end(), buf, buf + n);
    }
    std::fclose(f);
    return data;
}

inline void WriteAll(const std::string& path, const Bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) {
        ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
    }
    std::fclose(f);
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A counting pattern: sample bytes whose position can be recognised after a round trip.
inline Bytes Pattern(size_t n, uint32_t seed = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 8)) & 0xFF);
    }
    return b;
}

// Writes samples through the writing protocol (open, format, clear, samples in pieces of at most
// piece bytes, header, close).
inline CZylFileErr WriteSound(CZylSndFile& f, uint8_t stereo, uint32_t rate, uint16_t bits,
                              const Bytes& samples, size_t piece = 65536) {
    CZylFileErr err = f.Open();
    if (err && err.GetGeneralError() != ZYL_FILE_UNRECOGNIZED &&
        err.GetGeneralError() != ZYL_FILE_UNSUPPORTED) {
        return err;
    }
    if ((err = f.SetDataFormat(stereo, rate, bits)) || (err = f.ClearData())) {
        return err;
    }
    for (size_t at = 0; at < samples.size(); at += piece) {
        size_t n = samples.size() - at < piece ? samples.size() - at : piece;
        if ((err = f.WriteSampleData(samples.data() + at, static_cast<uint32_t>(n)))) {
            return err;
        }
    }
    if ((err = f.WriteSoundHeader())) {
        return err;
    }
    return f.Close();
}

// Reads count sample bytes through the sound file's own reader.
inline Bytes ReadSamples(CZylSndFile& f, uint32_t count) {
    Bytes b(count);
    EXPECT_FALSE(f.ReadSampleData(b.data(), count));
    return b;
}

inline int32_t Frames(const CCDTime& t) {
    int32_t block = 0;
    t.GetTime(block);
    return block;
}
