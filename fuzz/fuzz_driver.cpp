// Fuzzes the pass-through driver module's handling of whatever a drive answers: every command the
// module sends goes to a drive whose outcome (transport failure, timeout, status, sense data,
// data bytes) comes from the input, while the input also chooses which module functions run.
//
// Input: one byte choosing the drive's transfer limit, then operations. Each operation is a byte
// choosing the module function, followed by that function's arguments; every command the module
// sends to the drive then takes its outcome from the input that follows: a byte (0xFF transport
// failure, 0xFE timeout, else status GOOD, CHECK CONDITION, BUSY or a raw status byte by its low
// two bits), for CHECK CONDITION the sense key, code and qualifier, then a 16-bit count of data
// bytes the drive returns and those bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/common/DriverModule.h"
#include "drivers/common/ScsiDevice.h"
#include "drivers/common/ZylDrv.h"

namespace {

// A cursor over the fuzz input. Reading past the end yields 0 instead of failing, so a truncated
// input still finishes its operation: a missing outcome byte means status GOOD, and a missing
// count means no data bytes.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool Empty() const { return pos >= size; }
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t Long() { return Word() | (uint32_t{Word()} << 16); }
};

// Shared by the entry function and CFuzzDevice::Execute. Operations and drive outcomes are
// interleaved in one stream, so where the next operation starts depends on how many commands the
// module sent for the last one.
Input in;
uint32_t g_sent = 0;  // bytes the drive returned for its last command

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_driver: %s\n", what);
    std::abort();
}

// The drive behind the module. It aborts on commands that no caller's arguments may let through,
// and plays back outcomes from the input.
class CFuzzDevice : public zyldrv::CScsiDevice {
  public:
    explicit CFuzzDevice(uint32_t maxTransfer) : m_maxTransfer(maxTransfer) {}
    uint32_t Open(std::string&) override {
        m_open = true;
        return 0;
    }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    uint32_t MaxTransferBytes() const override { return m_maxTransfer; }
    std::string Describe() const override { return "fuzz drive"; }

    zyldrv::ScsiOutcome Execute(const GenericScsi& command, zyldrv::Direction direction) override {
        if (!m_open)
            Fail("command sent to a closed drive");
        // The pass-through operation asks for CDB lengths from 0 to 17, so the module itself has
        // to refuse 0 and 17 before a command gets here.
        if (command.cdbLength == 0 || command.cdbLength > 16)
            Fail("bad CDB length sent");
        if (command.dataLength != 0 && command.data == nullptr)
            Fail("data length without buffer");
        zyldrv::ScsiOutcome outcome;
        uint8_t b = in.Byte();
        // A transport failure or a timeout returns before the count is read, so it takes two bytes
        // or one from the input and leaves the data buffer untouched.
        if (b == 0xFF) {
            outcome.osFailed = true;
            outcome.osError = in.Byte();
            return outcome;
        }
        if (b == 0xFE) {
            outcome.timedOut = true;
            return outcome;
        }
        static const uint8_t statuses[] = {0x00, 0x02, 0x08};
        // The low two bits index the table, and 3 takes the next input byte as the status: 0x05
        // gives CHECK CONDITION, 0x07 followed by 0x18 gives status 0x18.
        outcome.status = (b & 3) == 3 ? in.Byte() : statuses[b & 3];
        // Tests the resulting status, so a raw status byte of 0x02 brings sense data too. The
        // layout is fixed-format sense: key in byte 2, code and qualifier in bytes 12 and 13, and
        // an additional length of 10 for 18 bytes in all.
        if (outcome.status == 0x02) {
            outcome.sense[0] = 0x70;
            outcome.sense[2] = in.Byte();
            outcome.sense[7] = 10;
            outcome.sense[12] = in.Byte();
            outcome.sense[13] = in.Byte();
        }
        // Capped at the length the command asked for, so the drive never writes past the module's
        // buffer: a count of 5000 for a 2352-byte command becomes 2352. Smaller counts make short
        // transfers, which can come with any status.
        uint32_t n = std::min<uint32_t>(in.Word(), command.dataLength);
        g_sent = direction == zyldrv::Direction::In ? n : 0;
        outcome.transferred = g_sent;
        if (direction == zyldrv::Direction::In) {
            auto* out = static_cast<uint8_t*>(command.data);
            for (uint32_t i = 0; i < n; ++i)
                out[i] = in.Byte();
        } else if (direction == zyldrv::Direction::Out) {
            // The drive reads what it is sent; a read past the buffer is caught here.
            const auto* src = static_cast<const uint8_t*>(command.data);
            // Being volatile, the sum keeps the compiler from dropping the loop, and with it the
            // reads that a memory checker is to see.
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < command.dataLength; ++i)
                sum = sum + src[i];
        }
        return outcome;
    }

  private:
    uint32_t m_maxTransfer;
    bool m_open = false;
};

// Source has no parameter for the limit, so this must be set before the module asks for its
// drives.
uint32_t g_maxTransfer = 65536;

bool Source(std::vector<zyldrv::DriveEntry>& drives, zyldrv::InitFailure&) {
    zyldrv::DriveEntry entry;
    // Laid out like INQUIRY data: 8 characters of vendor, 16 of product and 4 of revision.
    entry.name = "FUZZ    DRIVE           1.00";
    entry.device = std::make_unique<CFuzzDevice>(g_maxTransfer);
    drives.push_back(std::move(entry));
    return true;
}

// Every result must be a success or a record that names a failure.
void Check(const OSAPIErr* error) {
    if (!error)
        return;
    if (error->generalError == 0)
        Fail("failure record with code 0");
    // Sense data is optional. Where present, all its bytes are read, so that a short or stale
    // pointer shows up.
    if (error->senseData) {
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < ZYLDRV_SENSE_LENGTH; ++i)
            sum = sum + error->senseData[i];
    }
}

// A buffer of exactly `length` bytes, so that any write past it is caught.
std::unique_ptr<uint8_t[]> Buffer(uint32_t length) {
    // A length of 0 still gets one byte, so the pointer handed to the module can be dereferenced.
    std::unique_ptr<uint8_t[]> b(new uint8_t[length ? length : 1]);
    std::memset(b.get(), 0, length ? length : 1);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    in = Input{data, size, 0};
    // Limits on and off block bounds: 2352 is one audio block, 4096 is one block and 1744 bytes
    // over, and 65536 holds 27 blocks with 2032 bytes left.
    static const uint32_t limits[] = {65536, 2352, 4096, 131072, 1 << 20, 27 * 2352};
    g_maxTransfer = limits[in.Byte() % 6];
    zyldrv::CDriverModule module(Source);
    Check(module.ScsiInit());
    Check(module.OpenDrive(0));

    // The cap of 48 operations bounds the time one input can take. An operation that has begun
    // when the input runs out goes on with zeros.
    for (int ops = 0; !in.Empty() && ops < 48; ++ops) {
        const uint8_t op = in.Byte() % 16;
        switch (op) {
            case 0:
                // Source lists a single drive, so indexes 1 and 2 exercise the refusal of drives
                // that do not exist.
                Check(module.OpenDrive(in.Byte() % 3));
                break;
            case 1:
                // Once drive 0 is closed, later operations meet a closed drive until one opens it
                // again; Execute aborts if a command still gets through.
                Check(module.CloseDrive(in.Byte() % 2));
                break;
            case 2: {
                CDToc toc{};
                Check(module.GetTOC(0, &toc));
                break;
            }
            case 3: {
                uint8_t byte1 = in.Byte(), page = in.Byte();
                uint16_t length = in.Word();
                auto buffer = Buffer(length);
                Check(module.ModeSense(0, byte1, page, buffer.get(), length));
                break;
            }
            case 4: {
                uint8_t byte1 = in.Byte();
                uint16_t length = in.Byte();
                auto buffer = Buffer(length);
                for (uint16_t i = 0; i < length; ++i)
                    buffer[i] = in.Byte();
                Check(module.ModeSelect(0, byte1, buffer.get(), length));
                break;
            }
            case 5: {
                uint32_t status = 0;
                Check(module.GetDriveStatus(0, &status));
                break;
            }
            case 6: {
                uint16_t blocks = 0;
                Check(module.GetReadBufferLength(0, &blocks));
                // Goes up to one block more than the module reported: 27 blocks give 0 to 28.
                // Adding 2 also keeps the divisor above zero when blocks is 0.
                uint16_t count = static_cast<uint16_t>(in.Byte() % (blocks + 2));
                GenericScsi command{};
                command.cdbLength = 12;
                command.cdb[0] = 0xBE;
                command.cdb[8] = static_cast<uint8_t>(count);
                command.cdb[9] = 0x10;
                // command.data stays null here, and Execute aborts on a length without a buffer,
                // so the module has to put in its own buffer before sending.
                command.dataLength = count * CD_BLOCK_BYTES;
                CDBuffer* buffer = nullptr;
                const OSAPIErr* error =
                    module.ReadAudioData(0, &command, &buffer, in.Long(), count);
                Check(error);
                if (!error) {
                    if (!buffer || !buffer->data)
                        Fail("read succeeded without a buffer");
                    if (buffer->delivered > buffer->capacity)
                        Fail("more blocks delivered than held");
                    // With 5000 bytes sent, 2 blocks (4704 bytes) pass and 3 (7056) abort. g_sent
                    // covers one command only, so this relies on a read's data coming from a
                    // single command.
                    if (buffer->delivered * CD_BLOCK_BYTES > g_sent)
                        Fail("blocks delivered that the drive did not send");
                    volatile uint8_t sum = 0;
                    for (uint32_t i = 0; i < buffer->delivered * CD_BLOCK_BYTES; ++i) {
                        sum = sum + buffer->data[i];
                    }
                }
                // Has to follow the reading of the buffer above. It runs after a failed read as
                // well.
                Check(module.ReleaseBuffer());
                break;
            }
            case 7:
                Check(module.PlayAudio(0, in.Long(), in.Long()));
                break;
            case 8: {
                switch (in.Byte() % 4) {
                    case 0:
                        Check(module.Pause(0));
                        break;
                    case 1:
                        Check(module.Resume(0));
                        break;
                    case 2:
                        Check(module.Stop(0));
                        break;
                    default:
                        Check(module.Eject(0));
                        break;
                }
                break;
            }
            case 9: {
                uint16_t volume = 0;
                Check(module.GetCDVolume(0, &volume));
                Check(module.SetCDVolume(0, in.Word()));
                break;
            }
            case 10: {
                uint32_t block = 0;
                Check(module.GetPlaybackPosition(0, &block));
                break;
            }
            case 11: {
                char upc[32];
                // Filled with a non-zero byte, so that a terminator found below must have been
                // written by the module.
                std::memset(upc, 'x', sizeof upc);
                const OSAPIErr* error = module.GetUPCId(0, upc);
                Check(error);
                // The terminator must lie in the first 16 bytes, which leaves room for at most 15
                // characters.
                if (!error && !std::memchr(upc, 0, 16))
                    Fail("catalogue number not terminated");
                break;
            }
            case 12: {
                GenericScsi command{};
                command.cdbLength = in.Byte() % 18;
                for (int i = 0; i < 16; ++i)
                    command.cdb[i] = in.Byte();
                uint16_t length = in.Word();
                auto buffer = Buffer(length);
                uint8_t sense[ZYLDRV_SENSE_LENGTH];
                command.data = buffer.get();
                command.dataLength = length;
                command.sense = sense;
                // Ranges from 0 to the full size of the sense array, so the claimed length never
                // exceeds it.
                command.senseLength = static_cast<uint8_t>(in.Byte() % (ZYLDRV_SENSE_LENGTH + 1));
                Check(module.Ioctl(0, ZYL_IOCTL_PASSTHROUGH, &command));
                break;
            }
            case 13: {
                ZylModuleStatus status{};
                ZylBufferInfo info{0, 0, &status};
                Check(module.Ioctl(in.Byte() % 2, ZYL_IOCTL_BUFFERINFO, &info));
                // Any one-byte control code arrives with a null argument, including a code whose
                // handler expects a structure.
                Check(module.Ioctl(0, in.Byte(), nullptr));
                break;
            }
            case 14: {
                CDriveInf info{};
                Check(module.GetFirstDrive(&info));
                // Checked even when the call failed; since info starts zeroed, a name left
                // untouched passes.
                if (!std::memchr(info.name, 0, sizeof info.name))
                    Fail("drive name not terminated");
                Check(module.GetNextDrive(&info));
                break;
            }
            default:
                // Initialises again in the middle of a run, whatever state the earlier operations
                // left the drive in.
                Check(module.ScsiInit());
                Check(module.OpenDrive(0));
                break;
        }
        // Called after each operation, successful or not, so that the message is also built from
        // odd outcomes; its result is not checked.
        module.LastMessage();
    }
    Check(module.ScsiDeinit());
    return 0;
}
