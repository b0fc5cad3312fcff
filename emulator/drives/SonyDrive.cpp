/*
 * Turns the vendor command 0xD9 into an audio read, with its checks in a fixed order: the CDB
 * fields that must be zero, MSF validity, a disc, range order, disc bounds, and last the CanRead
 * hook, through which a derived drive refuses ranges of its own. ReadAudio runs only when all of
 * them pass. A refusal still returns true, because the opcode was recognised.
 */
#include "emulator/drives/SonyDrive.h"

#include "emulator/drives/Personalities.h"

namespace emu {

namespace {
constexpr uint8_t kReadAudioMsf = 0xD9;
}

size_t SonyDrive::CdbLengthOf(uint8_t opcode) const {
    return opcode == kReadAudioMsf ? 12 : EmulatedDrive::CdbLengthOf(opcode);
}

// 0xD9: bytes 3 to 5 the start, bytes 7 to 9 the end (the first block not sent), as M, S, F.
bool SonyDrive::ModelCommand(Command& c) {
    if (c.cdb[0] != kReadAudioMsf)
        return false;
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x1F) || cdb[2] || cdb[6] || cdb[10]) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        return true;
    }
    if (!ValidMsf(cdb + 3) || !ValidMsf(cdb + 7)) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        return true;
    }
    if (!NeedDisc(c))
        return true;
    int64_t start = MsfBlock(cdb + 3), end = MsfBlock(cdb + 7);
    if (end < start) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        return true;
    }
    // A start in the lead-in is accepted down to -kLeadInBlocks. As end is exclusive it may equal
    // the lead-out, and start == end passes as a read of 0 blocks.
    if (start < -kLeadInBlocks || end > disc_->Layout().leadOut) {
        FailAt(c, SK_ILLEGAL_REQUEST, 0x21, 0, static_cast<uint32_t>(start));
        return true;
    }
    if (!CanRead(start, end, c))
        return true;
    ReadAudio(c, start, static_cast<uint32_t>(end - start));
    return true;
}

std::unique_ptr<EmulatedDrive> MakeSonyDrive(const DriveIdentity& id, DriveSettings settings,
                                             std::shared_ptr<Disc> disc,
                                             std::shared_ptr<Clock> clock) {
    return std::make_unique<SonyDrive>(id, std::move(settings), std::move(disc), std::move(clock));
}

}  // namespace emu
