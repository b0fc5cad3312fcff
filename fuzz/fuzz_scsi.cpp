// Fuzzes the emulated drives' command handling: arbitrary CDBs of arbitrary lengths, data
// directions and transfer lengths, in sequence, against each drive model.
//
// Input: one byte choosing the model, one choosing the disc and imperfections, then commands, each:
// CDB length, data direction (0 none, 1 in, 2 out), transfer length (16-bit little-endian), the CDB
// bytes, and for "out" the data (as many bytes as remain, up to the transfer length). The CDB and
// data buffers are allocated at exactly their lengths, so any access beyond them is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator/ScsiTarget.h"

namespace {

// Input reader that yields zeros once the input is used up.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    bool Empty() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    size_t Take(uint8_t* out, size_t n) {
        size_t k = std::min(n, size - std::min(pos, size));
        if (k)
            std::memcpy(out, data + pos, k);
        pos += k;
        return k;
    }
};

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_scsi: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> models = emu::EmulatedModelNames();
    static const char* const variants[] = {
        "",
        ":none",
        ":demo-mixed",
        ":demo-data",
        ",jitter=3,shift=200",
        ",drift=-2",
        ",errors=0.3,busy=0.3",
        ",eject-after=3",
        ",change-after=2",
        ",maxblocks=1",
        ",speed=1",
        // Positioning errors that carry reads before block 0, past the lead-out and between
        // the sessions of an Enhanced CD.
        ":demo-extra",
        ":demo-extra,jitter=30,shift=500",
        ",drift=-400,shift=-300..300",
        ",drift=600,jitter=20",
    };
    constexpr size_t variantCount = sizeof variants / sizeof variants[0];
    if (models.empty() || size < 2)
        return 0;
    Input in{data, size};
    const std::string& model = models[in.Byte() % models.size()];
    const std::string setting = model + variants[in.Byte() % variantCount] + ",minutes=1";

    auto clock = std::make_shared<emu::ManualClock>();
    std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
    std::string error;
    if (!emu::CreateEmulatedDrives(setting, drives, error, clock) || drives.size() != 1) {
        Fail(("setting not accepted: " + setting + ": " + error).c_str());
    }
    emu::ScsiTarget& drive = *drives[0];

    for (int commands = 0; !in.Empty() && commands < 64; ++commands) {
        size_t cdbLength = in.Byte() % 17;
        uint8_t dir = in.Byte() % 3;
        uint32_t length = in.Byte();
        length |= static_cast<uint32_t>(in.Byte()) << 8;
        auto direction = dir == 1   ? emu::DataDirection::In
                         : dir == 2 ? emu::DataDirection::Out
                                    : emu::DataDirection::None;

        std::unique_ptr<uint8_t[]> cdb(cdbLength ? new uint8_t[cdbLength] : nullptr);
        for (size_t i = 0; i < cdbLength; ++i)
            cdb[i] = in.Byte();
        std::unique_ptr<uint8_t[]> buffer(length ? new uint8_t[length] : nullptr);
        if (length)
            std::memset(buffer.get(), 0xA5, length);
        if (direction == emu::DataDirection::Out)
            in.Take(buffer.get(), length);

        emu::ScsiReply reply = drive.Execute(cdb.get(), cdbLength, buffer.get(), length, direction);
        if (reply.transferred > length)
            Fail("more bytes transferred than the buffer holds");
        if (reply.status == emu::SCSI_CHECK_CONDITION && (reply.sense[0] & 0x7E) != 0x70) {
            Fail("CHECK CONDITION without fixed-format sense");
        }
        // Lets the play clock and timed events move.
        clock->Advance(static_cast<int64_t>(in.Byte()) * 10000);
    }
    return 0;
}
