// Arbitrary CDBs, lengths and directions against every model: the target never writes past the
// buffer, never reports more than it was given, and answers with a valid status and sense.
#include <random>

#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

// Each model gets one drive that takes 6000 random commands in a row, so state left by one command
// meets the next. A guard area behind the stated length shows overruns, and the reply's status,
// count and sense are checked after every command.
TEST(RandomCdbs, EveryAnswerIsWellFormed) {
    const uint8_t opcodes[] = {0x00, 0x03, 0x12, 0x15, 0x1A, 0x1B, 0x1E, 0x25, 0x28, 0x42, 0x43,
                               0x45, 0x47, 0x4B, 0x55, 0x5A, 0xA8, 0xBE, 0xC5, 0xCA, 0xD4, 0xD9};
    // The fixed seed makes a failure repeatable; adding or removing a draw changes every command
    // after it.
    std::mt19937 rng(12345);
    for (const std::string& model : emu::EmulatedModelNames()) {
        Drive d(model +
                ":demo-mixed,minutes=1,jitter=3,shift=7,errors=0.1,busy=0.1,cache=20,"
                "damage-share=0.1,q-crc-rate=0.1");
        // Room for the longest length drawn, 69999, plus the 4096 guard bytes.
        std::vector<uint8_t> buf(70000 + 4096);
        for (int i = 0; i < 6000; ++i) {
            uint8_t cdb[16];
            for (uint8_t& b : cdb) {  // mostly zero or small, so that commands get deep
                uint32_t r = rng() % 20;
                // Of 20 draws, 12 give zero, 6 a value below 16 and 2 any byte.
                b = static_cast<uint8_t>(r < 12 ? 0 : r < 18 ? rng() % 16 : rng());
            }
            cdb[0] = opcodes[rng() % sizeof opcodes];
            size_t natural = cdb[0] < 0x20                                         ? 6
                             : (cdb[0] >= 0xA0 && cdb[0] < 0xC0) || cdb[0] == 0xD9 ? 12
                                                                                   : 10;
            // One time in four the length is anything from 0 to 16, regardless of the opcode, but
            // never beyond the array.
            size_t cdbLength = rng() % 4 ? natural : rng() % 17;
            uint32_t length = rng() % 3 ? rng() % 70000 : rng() % 64;
            auto dir =
                rng() % 5 < 3 ? emu::DataDirection::In : static_cast<emu::DataDirection>(rng() % 3);
            std::fill(buf.begin(), buf.begin() + std::min<size_t>(buf.size(), length + 4096), 0xA5);
            emu::ScsiReply r = d->Execute(cdb, cdbLength, buf.data(), length, dir);
            ASSERT_TRUE(r.status == emu::SCSI_GOOD || r.status == emu::SCSI_CHECK_CONDITION ||
                        r.status == emu::SCSI_BUSY);
            ASSERT_LE(r.transferred, length);
            if (dir == emu::DataDirection::In) {
                // Every 61st guard byte is sampled, starting right at the limit, to keep the loop
                // quick.
                for (size_t k = length; k < std::min<size_t>(buf.size(), length + 4096); k += 61)
                    ASSERT_EQ(buf[k], 0xA5);
            }
            if (r.status == emu::SCSI_CHECK_CONDITION) {
                // The mask drops the valid bit; 0x70 is fixed-format sense for a current error,
                // and 10 further bytes make 18 in all.
                ASSERT_EQ(r.sense[0] & 0x7F, 0x70);
                ASSERT_EQ(r.sense[7], 10);
                ASSERT_NE(r.sense[2] & 0x0F, 0);
            }
            if (rng() % 500 == 0)
                d.Clock().Advance(rng() % 5'000'000);
        }
    }
}

}  // namespace
