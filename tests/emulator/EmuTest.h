// Helpers for the emulator's tests: a drive on a manual clock, and raw CDBs sent to it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emulator/DriveSpec.h"
#include "emulator/disc/DemoDisc.h"

namespace emutest {

struct Result {
    uint8_t status = 0xFF;
    std::vector<uint8_t> data;  // the bytes transferred
    uint8_t key = 0, asc = 0, ascq = 0;
    const uint8_t* sense = nullptr;
    bool Good() const { return status == emu::SCSI_GOOD; }
    // "5/24" style, for readable failures.
    std::string Sense() const {
        char b[16];
        std::snprintf(b, sizeof b, "%X/%02X", key, asc);
        return b;
    }
};

class Drive {
  public:
    explicit Drive(const std::string& spec) : clock_(std::make_shared<emu::ManualClock>()) {
        std::string error;
        drive_ = emu::CreateEmulatedDrive(spec, error, clock_);
        EXPECT_TRUE(drive_) << error;
    }
    emu::EmulatedDrive& operator*() { return *drive_; }
    emu::EmulatedDrive* operator->() { return drive_.get(); }
    emu::ManualClock& Clock() { return *clock_; }

    // Sends `cdb` with a data-in buffer of `length` bytes.
    Result In(std::vector<uint8_t> cdb, uint32_t length) {
        return Send(cdb, length, emu::DataDirection::In, {});
    }
    // Sends `cdb` with `out` as its data-out phase.
    Result Out(std::vector<uint8_t> cdb, std::vector<uint8_t> out) {
        return Send(cdb, static_cast<uint32_t>(out.size()), emu::DataDirection::Out, out);
    }
    Result None(std::vector<uint8_t> cdb) { return Send(cdb, 0, emu::DataDirection::None, {}); }

    Result Send(const std::vector<uint8_t>& cdb, uint32_t length, emu::DataDirection dir,
                std::vector<uint8_t> out) {
        buffer_.assign(length, 0xEE);
        if (dir == emu::DataDirection::Out)
            buffer_ = out;
        emu::ScsiReply r = drive_->Execute(cdb.data(), cdb.size(), buffer_.data(), length, dir);
        Result res;
        res.status = r.status;
        if (dir == emu::DataDirection::In)
            res.data.assign(buffer_.begin(), buffer_.begin() + r.transferred);
        std::copy(r.sense, r.sense + emu::kSenseLength, sense_);
        res.sense = sense_;
        if (r.status == emu::SCSI_CHECK_CONDITION) {
            res.key = sense_[2] & 0x0F;
            res.asc = sense_[12];
            res.ascq = sense_[13];
        }
        return res;
    }

  private:
    std::shared_ptr<emu::ManualClock> clock_;
    std::unique_ptr<emu::EmulatedDrive> drive_;
    std::vector<uint8_t> buffer_;
    uint8_t sense_[emu::kSenseLength] = {};
};

inline uint32_t Be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// CDBs as the drive models send them.
inline std::vector<uint8_t> Msf(int32_t block) {
    uint8_t m, s, f;
    emu::BlockToMsf(block, m, s, f);
    return {m, s, f};
}
inline std::vector<uint8_t> SonyRead(int32_t block, uint32_t count) {
    auto a = Msf(block), b = Msf(block + static_cast<int32_t>(count));
    return {0xD9, 0, 0, a[0], a[1], a[2], 0, b[0], b[1], b[2], 0, 0};
}
inline std::vector<uint8_t> LbaCdb(uint8_t op, uint32_t block, uint32_t count) {
    return {op,
            0,
            static_cast<uint8_t>(block >> 24),
            static_cast<uint8_t>(block >> 16),
            static_cast<uint8_t>(block >> 8),
            static_cast<uint8_t>(block),
            0,
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count),
            0};
}
inline std::vector<uint8_t> ReadCd(uint32_t block, uint32_t count, uint8_t type = 1,
                                   uint8_t fields = 0x10) {
    return {0xBE,
            static_cast<uint8_t>(type << 2),
            static_cast<uint8_t>(block >> 24),
            static_cast<uint8_t>(block >> 16),
            static_cast<uint8_t>(block >> 8),
            static_cast<uint8_t>(block),
            static_cast<uint8_t>(count >> 16),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count),
            fields,
            0,
            0};
}
inline std::vector<uint8_t> ReadToc(uint16_t allocation, uint8_t startTrack = 0, bool msf = false) {
    return {0x43,
            static_cast<uint8_t>(msf ? 2 : 0),
            0,
            0,
            0,
            0,
            startTrack,
            static_cast<uint8_t>(allocation >> 8),
            static_cast<uint8_t>(allocation),
            0};
}
inline std::vector<uint8_t> SubChannel(uint8_t format, uint16_t allocation, uint8_t track = 0) {
    return {0x42,
            0,
            0x40,
            format,
            0,
            0,
            track,
            static_cast<uint8_t>(allocation >> 8),
            static_cast<uint8_t>(allocation),
            0};
}
inline std::vector<uint8_t> ModeSense6(uint8_t page, uint8_t length, uint8_t byte1 = 0) {
    return {0x1A, byte1, page, 0, length, 0};
}
inline std::vector<uint8_t> ModeSelect6(uint8_t length, uint8_t byte1 = 0) {
    return {0x15, byte1, 0, 0, length, 0};
}
inline const std::vector<uint8_t> kTestUnitReady = {0, 0, 0, 0, 0, 0};
inline std::vector<uint8_t> StartStop(uint8_t byte4) {
    return {0x1B, 1, 0, 0, byte4, 0};
}

// Byte 5 of an MMC drive's capabilities page (MODE SENSE(10) page 0x2A): what it reads, C2
// pointers and sub-channel data among it.
inline uint8_t ReadCapabilities(Drive& d) {
    Result r = d.In({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 64, 0}, 64);
    EXPECT_TRUE(r.Good()) << r.Sense();
    return r.data.size() > 13 ? r.data[8 + 5] : 0;
}

// The disc's own bytes for blocks [block, block + count), as the reference for reads.
inline std::vector<uint8_t> DiscBytes(const emu::Disc& disc, int64_t frame, uint32_t frames) {
    std::vector<uint8_t> v(static_cast<size_t>(frames) * 4);
    std::string error;
    EXPECT_TRUE(disc.ReadFrames(frame, frames, v.data(), error)) << error;
    return v;
}

// The demo disc as drives hold it by default, made once.
inline const std::shared_ptr<emu::Disc>& Demo() {
    static const std::shared_ptr<emu::Disc> d = emu::MakeDemoDisc(emu::DemoKind::Audio);
    return d;
}

// Where the data a read of `block` delivered starts, in sample frames from the block asked for:
// found by searching the demo disc within `window` blocks either side (its music is nowhere the
// same twice so near); INT64_MIN when not found.
inline int64_t DemoOffset(const std::vector<uint8_t>& got, int32_t block, int64_t window = 20) {
    const int64_t frames = window * 588;
    const std::vector<uint8_t> ref =
        DiscBytes(*Demo(), block * 588LL - frames, static_cast<uint32_t>(2 * frames + 588));
    for (int64_t f = 0; f + 588 <= 2 * frames + 588; ++f)
        if (std::equal(got.begin(), got.begin() + 2352, ref.begin() + f * 4))
            return f - frames;
    return INT64_MIN;
}

// A test with a folder of its own under the temporary directory, removed afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("trell-emu-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

}  // namespace emutest
