// A current MMC drive: READ CD 0xBE and READ CD MSF 0xB9, the 10-byte MODE SENSE and MODE SELECT
// with the capabilities page 0x2A ("CD-DA commands supported"), no block descriptors, and, like
// today's ATAPI drives, no 6-byte MODE SENSE or MODE SELECT.
#include <cstring>

#include "emulator/drives/Personalities.h"

namespace emu {

namespace {

constexpr uint8_t kModeSelect6 = 0x15;
constexpr uint8_t kModeSense6 = 0x1A;
constexpr uint8_t kModeSelect10 = 0x55;
constexpr uint8_t kModeSense10 = 0x5A;
constexpr uint8_t kReadCd = 0xBE;
constexpr uint8_t kReadCdMsf = 0xB9;

class MmcDrive : public EmulatedDrive {
  public:
    MmcDrive(const DriveIdentity& id, DriveSettings settings, std::shared_ptr<Disc> disc,
             std::shared_ptr<Clock> clock)
        : EmulatedDrive(id, std::move(settings), std::move(disc), std::move(clock)) {
        uint16_t kbs =
            static_cast<uint16_t>(settings_.speed > 0 ? 176 * settings_.speed : 24 * 176);
        uint8_t hi = static_cast<uint8_t>(kbs >> 8), lo = static_cast<uint8_t>(kbs);
        // Byte 5: CD-DA commands (0x01), accurate stream (0x02), ISRC (0x20) and UPC (0x40)
        // always; R-W with READ CD (0x04) with its sub-channel, C2 pointers (0x10) with them.
        const uint8_t cdda = static_cast<uint8_t>(0x63 | (settings_.readCdSubChannel ? 0x04 : 0) |
                                                  (settings_.c2 ? 0x10 : 0));
        ModePage caps{0x2A,
                      {0x2A, 0x14, 0x03, 0x00, 0x71, cdda, 0x29, 0x03, hi, lo, 0x01,
                       0x00, 0x08, 0x00, hi,   lo,   0,    0,    0,    0,  0,  0},
                      {},
                      std::vector<uint8_t>(22, 0)};
        caps.defaults = caps.current;
        Pages().push_back(std::move(caps));
    }

  protected:
    bool IsMmc() const override { return true; }

    size_t CdbLengthOf(uint8_t opcode) const override {
        switch (opcode) {
            case kModeSelect6:
            case kModeSense6:
                return 0;
            case kModeSelect10:
            case kModeSense10:
                return 10;
            case kReadCd:
            case kReadCdMsf:
                return 12;
            default:
                return EmulatedDrive::CdbLengthOf(opcode);
        }
    }

    bool ModelCommand(Command& c) override {
        switch (c.cdb[0]) {
            case kModeSense10:
                ModeSense10(c);
                return true;
            case kModeSelect10:
                ModeSelect10(c);
                return true;
            case kReadCd:
                ReadCd(c);
                return true;
            case kReadCdMsf:
                ReadCdMsf(c);
                return true;
            default:
                return false;
        }
    }

  private:
    void ModeSense10(Command& c) {
        const uint8_t* cdb = c.cdb;
        if ((cdb[1] & 0x07) || cdb[3] || cdb[4] || cdb[5] || cdb[6])
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        uint8_t pc = cdb[2] >> 6, page = cdb[2] & 0x3F;
        if (pc == 3)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x39);
        std::vector<uint8_t> d(8, 0);
        d[2] = MediumType();
        if (page == 0x00 || !AppendPages(page, pc, d))
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        d[0] = static_cast<uint8_t>((d.size() - 2) >> 8);
        d[1] = static_cast<uint8_t>(d.size() - 2);
        Reply(c, d.data(), static_cast<uint32_t>(d.size()), Be16(cdb + 7));
    }

    void ModeSelect10(Command& c) {
        const uint8_t* cdb = c.cdb;
        if ((cdb[1] & 0x0F) || cdb[2] || cdb[3] || cdb[4] || cdb[5] || cdb[6])
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        uint32_t n = Be16(cdb + 7);
        if (n == 0)
            return;
        if (c.direction != DataDirection::Out || c.length < n || n < 8)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x1A);
        const uint8_t* d = c.data;
        if (Be16(d + 6) != 0)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x26);  // no block descriptors
        if (!SelectPages(c, d + 8, d + n))
            return;
        c.reply.transferred = n;
    }

    // READ CD: byte 1 bits 2 to 4 the expected sector type (0 any, 1 CD-DA, 2 Mode 1), bytes 2
    // to 5 the block, 6 to 8 the count, byte 9 the fields (sync 0x80, header 0x20, user data
    // 0x10, EDC/ECC 0x08) and in bits 2 and 1 the error field (1: the 294 bytes of C2 pointers,
    // 2: those and the block error byte and a pad byte, 296 bytes; 3 reserved), byte 10 bits 2
    // to 0 the sub-channel (1: raw P-W, 96 bytes; 2: formatted Q, 16 bytes; the corrected R-W
    // of 4 is not offered, discs here carry no CD+G).
    void ReadCd(Command& c) {
        const uint8_t* cdb = c.cdb;
        if (!CheckReadCdFields(c))
            return;
        ReadSectors(c, Be32(cdb + 2), static_cast<uint32_t>(cdb[6]) << 16 | cdb[7] << 8 | cdb[8]);
    }

    // READ CD MSF: the same with bytes 3 to 5 the start and 6 to 8 the end (not read), as M, S, F.
    void ReadCdMsf(Command& c) {
        const uint8_t* cdb = c.cdb;
        if (!CheckReadCdFields(c))
            return;
        if (cdb[2] || !ValidMsf(cdb + 3) || !ValidMsf(cdb + 6))
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        int64_t start = MsfBlock(cdb + 3), end = MsfBlock(cdb + 6);
        if (end < start)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        if (start < 0)
            return FailAt(c, SK_ILLEGAL_REQUEST, 0x21, 0, static_cast<uint32_t>(start));
        ReadSectors(c, start, static_cast<uint32_t>(end - start));
    }

    bool CheckReadCdFields(Command& c) {
        const uint8_t* cdb = c.cdb;
        uint8_t type = (cdb[1] >> 2) & 0x07;
        const uint8_t errors = (cdb[9] >> 1) & 0x03, sub = cdb[10] & 0x07;
        // A drive without C2 pointers, or without sub-channel data in READ CD, refuses the
        // fields that ask for them.
        if ((cdb[1] & 0x03) || (cdb[9] & 0x01) || (cdb[9] & 0x60) == 0x40 || (cdb[10] & 0xF8) ||
            type > 5 || errors == 3 || (errors && !settings_.c2) || sub >= 3 ||
            (sub && !settings_.readCdSubChannel)) {
            Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            return false;
        }
        return NeedDisc(c);
    }

    void ReadSectors(Command& c, int64_t start, uint32_t count) {
        const uint8_t* cdb = c.cdb;
        uint8_t type = (cdb[1] >> 2) & 0x07;
        const DiscLayout& layout = disc_->Layout();
        if (!InsideSession(c, start, start + count))
            return;
        bool anyData = false, anyAudio = false;
        for (uint32_t i = 0; i < count; ++i) {
            const DiscTrack* t = layout.TrackOf(static_cast<int32_t>(start + i));
            (t && t->data ? anyData : anyAudio) = true;
        }
        if ((anyData && anyAudio) || (type == 1 && anyData) || (type >= 2 && anyAudio) ||
            (type >= 3 && count))
            return Fail(c, SK_ILLEGAL_REQUEST, 0x64);  // illegal mode for this track
        uint8_t fields = cdb[9] & 0xF8;
        const uint8_t errors = (cdb[9] >> 1) & 0x03, sub = cdb[10] & 0x07;
        BlockFields extra;
        extra.c2 = errors == 1 ? 294 : errors == 2 ? 296 : 0;
        extra.sub = sub == 1 ? 96 : sub == 2 ? 16 : 0;
        if (anyAudio) {
            // CD-DA blocks have no sync or header: the user data bit asks for all 2352 bytes.
            extra.main = (fields & 0x10) != 0;
            if (extra.Bytes() == 0)
                return;  // nothing asked for: nothing to send
            return ReadAudio(c, start, count, extra);
        }
        uint32_t size = ((fields & 0x80) ? 12 : 0) + ((fields & 0x20) ? 4 : 0) +
                        ((fields & 0x10) ? 2048 : 0) + ((fields & 0x08) ? 288 : 0);
        if (size == kRawBlockBytes || size == kDataBlockBytes ||
            (size == 0 && extra.c2 + extra.sub))
            return ReadData(c, start, count, size, extra.c2, extra.sub);
        Fail(c, SK_ILLEGAL_REQUEST, 0x24);  // partial sector layouts are not offered
    }
};

}  // namespace

std::unique_ptr<EmulatedDrive> MakeMmcDrive(const DriveIdentity& id, DriveSettings settings,
                                            std::shared_ptr<Disc> disc,
                                            std::shared_ptr<Clock> clock) {
    return std::make_unique<MmcDrive>(id, std::move(settings), std::move(disc), std::move(clock));
}

}  // namespace emu
