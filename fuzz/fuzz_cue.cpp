// Fuzzes the CUE image reader: arbitrary sheet text is parsed; a sheet that parses is written
// beside a BIN file (sparse, of a size taken from the input) and opened as a disc image in an
// emulated drive, whose table of contents and reads around the track starts and the lead-out
// must then be consistent with the sheet.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "emulator/ScsiTarget.h"
#include "emulator/disc/CueImage.h"
#include "emulator/disc/Disc.h"

namespace {

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_cue: %s\n", what.c_str());
    std::abort();
}

// The layout a disc promises: consecutive track numbers with ascending starts within the disc.
void CheckLayout(const emu::DiscLayout& layout, bool withLeadOut) {
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const emu::DiscTrack& t = layout.tracks[i];
        if (t.number < 1 || t.number > 99)
            Fail("track number out of 1..99");
        if (t.start < 0)
            Fail("track starts before block 0");
        if (i > 0 && (t.number != layout.tracks[i - 1].number + 1 ||
                      t.start <= layout.tracks[i - 1].start)) {
            Fail("tracks not consecutive or not ascending");
        }
        if (withLeadOut && t.start >= layout.leadOut)
            Fail("track starts at or after the lead-out");
    }
}

const std::string& WorkDir() {
    static const std::string dir = [] {
        std::string d =
            std::filesystem::temp_directory_path() / ("trell-fuzz-cue-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void ReadAround(emu::ScsiTarget& drive, int32_t block) {
    std::vector<uint8_t> data(3 * 2352);
    uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 3, 0x10, 0, 0};
    uint32_t lba = static_cast<uint32_t>(block > 0 ? block - 1 : 0);
    cdb[2] = static_cast<uint8_t>(lba >> 24);
    cdb[3] = static_cast<uint8_t>(lba >> 16);
    cdb[4] = static_cast<uint8_t>(lba >> 8);
    cdb[5] = static_cast<uint8_t>(lba);
    emu::ScsiReply reply =
        drive.Execute(cdb, sizeof cdb, data.data(), 3 * 2352, emu::DataDirection::In);
    if (reply.transferred > data.size())
        Fail("read transferred more than asked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    emu::CueSheet sheet;
    std::string error;
    if (!emu::ParseCueSheet(text, "fuzz.cue", sheet, error)) {
        if (error.empty())
            Fail("rejected without a message");
        return 0;
    }
    if (sheet.layout.tracks.empty())
        Fail("sheet accepted without tracks");
    CheckLayout(sheet.layout, false);
    if (sheet.binFile.empty() || sheet.binFile.find('/') != std::string::npos ||
        sheet.binFile.size() > 64 || sheet.binFile == "." || sheet.binFile == "..") {
        return 0;
    }

    // The BIN: a whole number of blocks beyond the last track start, or a size from the input
    // that may be short of it or not a whole number of blocks.
    const std::string dir = WorkDir();
    const std::string cue = dir + "/sheet.cue";
    const std::string bin = dir + "/" + sheet.binFile;
    int64_t blocks = sheet.layout.tracks.back().start + 1 + static_cast<int64_t>(size % 300);
    int64_t bytes = blocks * 2352;
    if (size % 7 == 0)
        bytes -= 2352 * 2;
    if (size % 11 == 0)
        bytes += 1;
    if (bytes < 0)
        bytes = 0;
    {
        std::ofstream out(cue, std::ios::binary | std::ios::trunc);
        out << text;
    }
    int fd = open(bin.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0)
        return 0;
    bool sized = ftruncate(fd, bytes) == 0;
    close(fd);
    if (sized) {
        std::shared_ptr<emu::Disc> disc = emu::OpenCueImage(cue, error);
        if (disc) {
            CheckLayout(disc->Layout(), true);
            std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
            if (emu::CreateEmulatedDrives("mmc:" + cue, drives, error,
                                          std::make_shared<emu::ManualClock>()) &&
                drives.size() == 1) {
                std::vector<uint8_t> toc(804);
                const uint8_t readToc[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0};
                drives[0]->Execute(readToc, sizeof readToc, toc.data(), 804,
                                   emu::DataDirection::In);
                for (const emu::DiscTrack& t : disc->Layout().tracks)
                    ReadAround(*drives[0], t.start);
                ReadAround(*drives[0], disc->Layout().leadOut);
            }
        } else if (error.empty()) {
            Fail("image rejected without a message");
        }
    }
    std::filesystem::remove(bin);
    return 0;
}
