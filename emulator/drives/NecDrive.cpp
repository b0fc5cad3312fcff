// NEC-type drives: audio read with the vendor command 0xD4 (block number and count), allowed
// only while the mode byte of the vendor page 0x0F is 0x20. The page is read with the vendor
// MODE SENSE 0xCA and written with the vendor MODE SELECT 0xC5, both ten bytes long.
#include <cstring>

#include "emulator/drives/Personalities.h"

namespace emu {

namespace {

constexpr uint8_t kReadAudio = 0xD4;
constexpr uint8_t kVendorModeSense = 0xCA;
constexpr uint8_t kVendorModeSelect = 0xC5;
constexpr uint8_t kVendorPage = 0x0F;
constexpr uint8_t kAudioMode = 0x20;

class NecDrive : public EmulatedDrive {
  public:
    NecDrive(const DriveIdentity& id, DriveSettings settings, std::shared_ptr<Disc> disc,
             std::shared_ptr<Clock> clock)
        : EmulatedDrive(id, std::move(settings), std::move(disc), std::move(clock)) {}

  protected:
    // The base reads a length of 0 as an opcode the drive does not implement, so the three vendor
    // opcodes need their length given here. Other opcodes keep the common lengths.
    size_t CdbLengthOf(uint8_t opcode) const override {
        if (opcode == kReadAudio || opcode == kVendorModeSense || opcode == kVendorModeSelect)
            return 10;
        return EmulatedDrive::CdbLengthOf(opcode);
    }

    // True means the command was taken, even when its handler failed it: the outcome is in the
    // reply, and the common set must not run it again.
    bool ModelCommand(Command& c) override {
        switch (c.cdb[0]) {
            case kReadAudio:
                ReadAudioCommand(c);
                return true;
            case kVendorModeSense:
                VendorModeSense(c);
                return true;
            case kVendorModeSelect:
                VendorModeSelect(c);
                return true;
            default:
                return false;
        }
    }

  private:
    // The disc is checked before the mode, so an empty tray gives NOT READY whatever the mode byte
    // holds.
    void ReadAudioCommand(Command& c) {
        const uint8_t* cdb = c.cdb;
        if ((cdb[1] & 0x1F) || cdb[6])
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        if (!NeedDisc(c))
            return;
        if (mode_ != kAudioMode)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x64);  // not in audio mode
        ReadAudio(c, Be32(cdb + 2), Be16(cdb + 7));
    }

    // Header, optional block descriptor, then the 8-byte page: 0x0F, 6, the mode byte, zeros.
    void VendorModeSense(Command& c) {
        const uint8_t* cdb = c.cdb;
        uint8_t pc = cdb[2] >> 6, page = cdb[2] & 0x3F;
        // The mask 0x17 leaves out bit 0x08, which asks for no block descriptor and is handled
        // below.
        if ((cdb[1] & 0x17) || cdb[3] || cdb[4] || cdb[5] || cdb[6])
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        if (page != kVendorPage && page != 0x3F)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        if (pc == 3)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x39);
        bool dbd = cdb[1] & 0x08;
        // Room for the longest reply: 4 + 8 + 8 = 20 bytes. Without the descriptor the page starts
        // at byte 4 and the reply is 12 bytes.
        uint8_t d[20] = {};
        uint32_t n = 4;
        d[1] = MediumType();
        if (!dbd) {
            d[3] = 8;
            d[4] = density_;
            d[9] = static_cast<uint8_t>(blockLength_ >> 16);
            d[10] = static_cast<uint8_t>(blockLength_ >> 8);
            d[11] = static_cast<uint8_t>(blockLength_);
            n += 8;
        }
        d[n] = kVendorPage;
        d[n + 1] = 6;
        // Page control 1 asks for the changeable bits (all of the mode byte), 2 for the default,
        // which matches the initial value of mode_, and 0 for the current value.
        d[n + 2] = pc == 1 ? 0xFF : pc == 2 ? 0 : mode_;
        n += 8;
        // The length byte does not count itself: 19 with the descriptor, 11 without.
        d[0] = static_cast<uint8_t>(n - 1);
        Reply(c, d, n, Be16(cdb + 7));
    }

    void VendorModeSelect(Command& c) {
        const uint8_t* cdb = c.cdb;
        if ((cdb[1] & 0x0F) || cdb[2] || cdb[3] || cdb[4] || cdb[5] || cdb[6])
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        uint32_t n = Be16(cdb + 7);
        uint32_t bdl = 0;
        // The list has the 4-byte header although the CDB is ten bytes long, so the 6-byte helper
        // fits. An empty list also ends here, without an error.
        if (!ModeParameters6(c, n, bdl))
            return;
        const uint8_t* d = c.data;
        uint32_t length = 0;
        if (bdl) {
            length = static_cast<uint32_t>(d[9]) << 16 | d[10] << 8 | d[11];
            if (!AcceptsBlockDescriptor(d[4], length))
                return Fail(c, SK_ILLEGAL_REQUEST, 0x26);
        }
        const uint8_t* p = d + 4 + bdl;
        // Cannot wrap, as the helper has checked that header and descriptor fit in n. A list of 12
        // bytes with a descriptor leaves 0, so the mode stays as it is; one of 20 leaves the
        // 8-byte page.
        uint32_t rest = n - 4 - bdl;
        // -1 stands for no page sent; an int keeps it apart from the mode bytes 0 to 255, which
        // are all accepted.
        int mode = -1;
        if (rest) {
            static const uint8_t zeros[5] = {};
            if (rest != 8 || (p[0] & 0x3F) != kVendorPage || (p[0] & 0x80) || p[1] != 6 ||
                std::memcmp(p + 3, zeros, 5) != 0)
                return Fail(c, SK_ILLEGAL_REQUEST, 0x26);
            mode = p[2];
        }
        // State changes only after descriptor and page have both passed, so a refused list leaves
        // density, block length and mode untouched.
        if (bdl) {
            density_ = d[4];
            blockLength_ = length;
        }
        if (mode >= 0)
            mode_ = static_cast<uint8_t>(mode);
        c.reply.transferred = n;
    }

    uint8_t mode_ = 0x00;
};

}  // namespace

std::unique_ptr<EmulatedDrive> MakeNecDrive(const DriveIdentity& id, DriveSettings settings,
                                            std::shared_ptr<Disc> disc,
                                            std::shared_ptr<Clock> clock) {
    return std::make_unique<NecDrive>(id, std::move(settings), std::move(disc), std::move(clock));
}

}  // namespace emu
