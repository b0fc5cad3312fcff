// Fuzzes the emulated drives' command handling: arbitrary CDBs of arbitrary lengths, data
// directions and transfer lengths, in sequence, against each drive model.
//
// Input: one byte choosing the model, one choosing the disc and imperfections (now and then
// followed by settings text up to a zero byte), then commands, each:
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

#include "emulator/DriveSpec.h"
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
        // Damage, a read cache and a poor sub-channel, with positioning errors.
        ",damage=0-200+400-450,damage-rate=0.7,unreadable=100-120,jitter=3",
        ",damage-share=0.2,cache=16,jitter=-5..5,shift=-100..100",
        ",cache=7,fua=off,q-crc-rate=0.5,q-ahead=-4,hidden-track=unreadable",
        ":demo-extra,cache=12,unreadable=0-5000,q-ahead=90,drift=-30",
    };
    constexpr size_t variantCount = sizeof variants / sizeof variants[0];
    if (models.empty() || size < 2)
        return 0;
    Input in{data, size};
    const std::string& model = models[in.Byte() % models.size()];
    const uint8_t choice = in.Byte();
    std::string setting = model + variants[choice % variantCount];
    // C2 pointers and READ CD's sub-channel are the mmc model's own settings.
    if (model == "mmc" && (choice & 0x80))
        setting += (choice & 0x40) ? ",c2-miss=0.3,c2-false=0.01" : ",c2=off,readcd-sub=off";
    setting += ",minutes=1";
    // Now and then settings from the input itself, up to a zero byte: the parser must take them
    // or say why.
    const bool free = (choice & 0x30) == 0x30;
    if (free) {
        std::string text;
        for (uint8_t c; !in.Empty() && (c = in.Byte()) != 0 && text.size() < 200;)
            text += static_cast<char>(c);
        setting = model + ":demo,minutes=1," + text;
    }

    emu::DriveSpec spec;
    std::string error;
    if (!emu::ParseDriveSpec(setting, spec, error)) {
        if (free && !error.empty())
            return 0;  // refused, with the reason
        Fail(("setting not accepted: " + setting + ": " + error).c_str());
    }
    // Within what one input may take: no sound on the machine's audio device, and a read-ahead
    // that a command can fill in a moment.
    spec.settings.sound = false;
    spec.settings.cacheBlocks = std::min<uint32_t>(spec.settings.cacheBlocks, 16);
    auto clock = std::make_shared<emu::ManualClock>();
    std::unique_ptr<emu::EmulatedDrive> made =
        emu::MakeDrive(*spec.personality, spec.settings, spec.disc, clock);
    emu::ScsiTarget& drive = *made;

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
