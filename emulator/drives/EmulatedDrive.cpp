#include "emulator/drives/EmulatedDrive.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "emulator/disc/CdText.h"
#include "emulator/drives/DiscDamage.h"
#include "emulator/drives/ReadCache.h"
#include "emulator/sound/SoundSink.h"

namespace emu {

namespace {

enum Opcode : uint8_t {
    TEST_UNIT_READY = 0x00,
    REQUEST_SENSE = 0x03,
    INQUIRY = 0x12,
    MODE_SELECT_6 = 0x15,
    MODE_SENSE_6 = 0x1A,
    START_STOP_UNIT = 0x1B,
    PREVENT_ALLOW = 0x1E,
    READ_CAPACITY = 0x25,
    READ_10 = 0x28,
    READ_12 = 0xA8,
    READ_SUB_CHANNEL = 0x42,
    READ_TOC = 0x43,
    PLAY_AUDIO_10 = 0x45,
    PLAY_AUDIO_MSF = 0x47,
    PAUSE_RESUME = 0x4B,
};

enum AudioStatus : uint8_t {
    AS_PLAYING = 0x11,
    AS_PAUSED = 0x12,
    AS_COMPLETED = 0x13,
    AS_STOPPED_BY_ERROR = 0x14,
    AS_NONE = 0x15,
};

constexpr uint32_t kDefaultMaxTransfer = 65536;

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void PutPadded(uint8_t* p, const char* s, size_t n) {
    size_t len = std::min(std::strlen(s), n);
    std::memcpy(p, s, len);
    std::memset(p + len, ' ', n - len);
}

// An address in a reply: a big-endian block number, or 0, M, S, F (absolute addresses count the
// two-second lead-in, relative ones do not).
void PutAddress(uint8_t* p, int64_t block, bool msf, bool relative = false) {
    if (!msf) {
        Put32(p, static_cast<uint32_t>(static_cast<int32_t>(block)));
        return;
    }
    int64_t a = relative ? block : block + kLeadInBlocks;
    if (a < 0)
        a = 0;
    p[0] = 0;
    p[1] = static_cast<uint8_t>(a / 4500);
    p[2] = static_cast<uint8_t>((a / 75) % 60);
    p[3] = static_cast<uint8_t>(a % 75);
}

uint8_t ControlOf(const DiscTrack& t) {
    return static_cast<uint8_t>((t.data ? 0x04 : 0x00) | (t.flags & 0x0B));
}

}  // namespace

EmulatedDrive::EmulatedDrive(const DriveIdentity& identity, DriveSettings settings,
                             std::shared_ptr<Disc> disc, std::shared_ptr<Clock> clock)
    : disc_(std::move(disc)),
      settings_(std::move(settings)),
      identity_(identity),
      clock_(clock ? std::move(clock) : SystemClock()),
      rng_(settings_.seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull),
      noise_(settings_.seed * 0xC2B2AE3D27D4EB4Full + 0x165667B19E3779F9ull),
      damage_(std::make_unique<DiscDamage>(settings_)),
      cache_(std::make_unique<ReadCache>(settings_.cacheBlocks)) {
    created_ = clock_->NowMicros();
    readyAt_ = created_;
    if (disc_ && !disc_->Layout().tracks.empty())
        head_ = disc_->Layout().tracks.front().start;
    // Read error recovery, CD-ROM parameters and audio control, as their page layouts say.
    pages_.push_back({0x01, {0x01, 0x06, 0x00, 0x05, 0, 0, 0, 0}, {}, {0, 0, 0, 0, 0, 0, 0, 0}});
    pages_.push_back(
        {0x0D, {0x0D, 0x06, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x4B}, {}, {0, 0, 0, 0x0F, 0, 0, 0, 0}});
    pages_.push_back({0x0E,
                      {0x0E, 0x0E, 0x04, 0, 0, 0, 0x00, 0x4B, 0x01, 0xFF, 0x02, 0xFF, 0, 0, 0, 0},
                      {},
                      {0, 0, 0x06, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0xFF}});
    for (ModePage& p : pages_)
        p.defaults = p.current;
    if (settings_.sound)
        sound_ = std::make_unique<SoundSink>(settings_.soundDevice);
}

EmulatedDrive::~EmulatedDrive() = default;

uint32_t EmulatedDrive::MaxTransferBytes() const {
    return settings_.maxBlocks ? settings_.maxBlocks * kRawBlockBytes : kDefaultMaxTransfer;
}

void EmulatedDrive::DiscChanged() {
    cache_->Clear();
    readQ_.reset();
}

void EmulatedDrive::RemoveDisc() {
    std::lock_guard<std::mutex> lock(mutex_);
    StopPlay(PlayState::Idle);
    DiscChanged();
    disc_.reset();
    ejected_.reset();
}

void EmulatedDrive::InsertDisc(std::shared_ptr<Disc> disc) {
    std::lock_guard<std::mutex> lock(mutex_);
    StopPlay(PlayState::Idle);
    DiscChanged();
    disc_ = std::move(disc);
    ejected_.reset();
    unitAttention_ = disc_ != nullptr;
    head_ = disc_ && !disc_->Layout().tracks.empty() ? disc_->Layout().tracks.front().start : 0;
}

size_t EmulatedDrive::CdbLengthOf(uint8_t opcode) const {
    switch (opcode) {
        case TEST_UNIT_READY:
        case REQUEST_SENSE:
        case INQUIRY:
        case MODE_SELECT_6:
        case MODE_SENSE_6:
        case START_STOP_UNIT:
        case PREVENT_ALLOW:
            return 6;
        case READ_CAPACITY:
        case READ_10:
        case READ_SUB_CHANNEL:
        case READ_TOC:
        case PLAY_AUDIO_10:
        case PLAY_AUDIO_MSF:
        case PAUSE_RESUME:
            return 10;
        case READ_12:
            return 12;
        default:
            return 0;
    }
}

bool EmulatedDrive::AcceptsBlockDescriptor(uint8_t density, uint32_t blockLength) const {
    return density == 0 && (blockLength == kDataBlockBytes || blockLength == kRawBlockBytes);
}

void EmulatedDrive::FailAt(Command& c, uint8_t key, uint8_t asc, uint8_t ascq,
                           uint32_t information) {
    Fail(c, key, asc, ascq);
    c.reply.sense[0] |= 0x80;  // the information field holds the failing block
    Put32(c.reply.sense + 3, information);
}

void EmulatedDrive::Fail(Command& c, uint8_t key, uint8_t asc, uint8_t ascq) {
    c.reply.status = SCSI_CHECK_CONDITION;
    c.reply.transferred = 0;
    std::memset(c.reply.sense, 0, kSenseLength);
    c.reply.sense[0] = 0x70;  // current error, fixed format
    c.reply.sense[2] = key;
    c.reply.sense[7] = 10;  // additional sense length: bytes 8 to 17
    c.reply.sense[12] = asc;
    c.reply.sense[13] = ascq;
}

void EmulatedDrive::Reply(Command& c, const uint8_t* src, uint32_t size, uint32_t allocation) {
    uint32_t n = std::min(size, allocation);
    if (c.direction != DataDirection::In || c.data == nullptr)
        n = 0;
    n = std::min(n, c.length);
    if (n)
        std::memcpy(c.data, src, n);
    c.reply.transferred = n;
}

bool EmulatedDrive::NeedDisc(Command& c) {
    if (disc_)
        return true;
    Fail(c, SK_NOT_READY, 0x3A);
    return false;
}

ScsiReply EmulatedDrive::Execute(const uint8_t* cdb, size_t cdbLength, uint8_t* data,
                                 uint32_t length, DataDirection direction) {
    std::lock_guard<std::mutex> lock(mutex_);
    Command c{cdb, data, data ? length : 0, direction, {}};
    std::memset(c.reply.sense, 0, kSenseLength);
    if (cdb == nullptr || cdbLength == 0) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x20);
        return c.reply;
    }
    size_t expected = CdbLengthOf(cdb[0]);
    if (expected == 0) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x20);  // invalid command operation code
        return c.reply;
    }
    // A CDB of the wrong length, link or flag bits in the control byte, or a logical unit
    // other than 0 in the old place of byte 1: invalid field in CDB / unsupported unit.
    if (cdbLength != expected || (cdb[expected - 1] & 0x03) != 0) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        return c.reply;
    }
    if ((cdb[1] & 0xE0) != 0) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x25);
        return c.reply;
    }
    TimedEvents();
    UpdatePlay();
    if (unitAttention_ && cdb[0] != INQUIRY && cdb[0] != REQUEST_SENSE) {
        unitAttention_ = false;
        Fail(c, SK_UNIT_ATTENTION, 0x28);  // not ready to ready change, medium may have changed
        return c.reply;
    }
    Dispatch(c);
    return c.reply;
}

void EmulatedDrive::Dispatch(Command& c) {
    if (!ModelCommand(c))
        CommonCommand(c);
}

void EmulatedDrive::CommonCommand(Command& c) {
    const uint8_t* cdb = c.cdb;
    switch (cdb[0]) {
        case TEST_UNIT_READY:
            if ((cdb[1] & 0x1F) || cdb[2] || cdb[3] || cdb[4])
                return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            NeedDisc(c);
            return;
        case REQUEST_SENSE:
            return RequestSense(c);
        case INQUIRY:
            return Inquiry(c);
        case MODE_SENSE_6:
            return ModeSense6(c);
        case MODE_SELECT_6:
            return ModeSelect6(c);
        case START_STOP_UNIT:
            return StartStop(c);
        case PREVENT_ALLOW:
            if ((cdb[1] & 0x1F) || cdb[2] || cdb[3] || (cdb[4] & 0xFE))
                return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            preventRemoval_ = (cdb[4] & 1) != 0;
            return;
        case READ_CAPACITY:
            return ReadCapacity(c);
        case READ_10:
            return ReadTen(c);
        case READ_12:
            return ReadTwelve(c);
        case READ_SUB_CHANNEL:
            return ReadSubChannel(c);
        case READ_TOC:
            return ReadToc(c);
        case PLAY_AUDIO_10: {
            if ((cdb[1] & 0x1F) || cdb[6])
                return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            int64_t start = static_cast<int32_t>(Be32(cdb + 2));
            return Play(c, start, start + Be16(cdb + 7));
        }
        case PLAY_AUDIO_MSF:
            if ((cdb[1] & 0x1F) || cdb[2])
                return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            if (!ValidMsf(cdb + 3) || !ValidMsf(cdb + 6))
                return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
            return Play(c, MsfBlock(cdb + 3), MsfBlock(cdb + 6));
        case PAUSE_RESUME:
            return PauseResume(c);
        default:
            return Fail(c, SK_ILLEGAL_REQUEST, 0x20);
    }
}

void EmulatedDrive::Inquiry(Command& c) {
    const uint8_t* cdb = c.cdb;
    // Neither vital product data nor command support data; page code only with EVPD.
    if ((cdb[1] & 0x1F) || cdb[2] || cdb[3])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    uint8_t d[36] = {};
    d[0] = 0x05;                   // CD-ROM device
    d[1] = 0x80;                   // removable medium
    d[2] = IsMmc() ? 0x05 : 0x02;  // the standard the drive claims
    d[3] = 0x02;                   // standard response data format
    d[4] = sizeof d - 5;
    PutPadded(d + 8, identity_.vendor, 8);
    PutPadded(d + 16, identity_.product, 16);
    PutPadded(d + 32, identity_.revision, 4);
    Reply(c, d, sizeof d, cdb[4]);
}

void EmulatedDrive::RequestSense(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x1F) || cdb[2] || cdb[3])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    // Errors reach the initiator with their command; what is left to report is a pending unit
    // attention or the absence of a disc.
    Command s{c.cdb, nullptr, 0, DataDirection::None, {}};
    std::memset(s.reply.sense, 0, kSenseLength);
    Fail(s, SK_NO_SENSE, 0);
    if (unitAttention_) {
        unitAttention_ = false;
        Fail(s, SK_UNIT_ATTENTION, 0x28);
    } else if (!disc_) {
        Fail(s, SK_NOT_READY, 0x3A);
    }
    // A SCSI-2 allocation length of 0 asks for four bytes.
    uint32_t allocation = cdb[4] == 0 && !IsMmc() ? 4 : cdb[4];
    Reply(c, s.reply.sense, 18, allocation);
}

EmulatedDrive::ModePage* EmulatedDrive::FindPage(uint8_t code) {
    for (ModePage& p : pages_)
        if (p.code == code)
            return &p;
    return nullptr;
}

bool EmulatedDrive::AppendPages(uint8_t pageCode, uint8_t pc, std::vector<uint8_t>& out) {
    bool any = false;
    for (const ModePage& p : pages_) {
        if (pageCode != 0x3F && p.code != pageCode)
            continue;
        const std::vector<uint8_t>& src = pc == 1 ? p.changeable : pc == 2 ? p.defaults : p.current;
        size_t at = out.size();
        out.insert(out.end(), src.begin(), src.end());
        out[at] = p.code;  // the changeable form is a mask, but code and length stay
        out[at + 1] = p.current[1];
        any = true;
    }
    return any || pageCode == 0x00;
}

uint8_t EmulatedDrive::MediumType() const {
    if (!disc_)
        return 0x00;
    bool audio = false, data = false;
    for (const DiscTrack& t : disc_->Layout().tracks)
        (t.data ? data : audio) = true;
    return audio && data ? 0x03 : data ? 0x01 : 0x02;
}

void EmulatedDrive::ModeSense6(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x17) || cdb[3])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    bool dbd = (cdb[1] & 0x08) != 0;
    uint8_t pc = cdb[2] >> 6, page = cdb[2] & 0x3F;
    if (pc == 3)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x39);  // saving parameters not supported
    std::vector<uint8_t> d(4, 0);
    d[1] = MediumType();
    if (!dbd) {
        uint8_t bd[8] = {};
        bd[0] = pc == 1 ? 0xFF : pc == 2 ? 0 : density_;
        uint32_t len = pc == 1 ? 0xFFFFFF : pc == 2 ? kDataBlockBytes : blockLength_;
        bd[5] = static_cast<uint8_t>(len >> 16);
        bd[6] = static_cast<uint8_t>(len >> 8);
        bd[7] = static_cast<uint8_t>(len);
        d[3] = 8;
        d.insert(d.end(), bd, bd + 8);
    }
    if (!AppendPages(page, pc, d))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    d[0] = static_cast<uint8_t>(d.size() - 1);
    Reply(c, d.data(), static_cast<uint32_t>(d.size()), cdb[4]);
}

bool EmulatedDrive::CheckBlockDescriptor(Command& c, const uint8_t* d, bool& apply) {
    uint32_t len = static_cast<uint32_t>(d[5]) << 16 | d[6] << 8 | d[7];
    if (!AcceptsBlockDescriptor(d[0], len)) {
        Fail(c, SK_ILLEGAL_REQUEST, 0x26);  // invalid field in parameter list
        return false;
    }
    apply = true;
    return true;
}

bool EmulatedDrive::SelectPages(Command& c, const uint8_t* p, const uint8_t* end) {
    // Every page is checked before any is applied: a bad list changes nothing.
    for (const uint8_t* q = p; q < end;) {
        if (end - q < 2)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x1A), false;
        ModePage* page = (q[0] & 0x80) ? nullptr : FindPage(q[0] & 0x3F);
        if (!page || q[1] != page->current[1] || end - q < q[1] + 2)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x26), false;
        for (size_t i = 2; i < page->current.size(); ++i)
            if ((q[i] ^ page->current[i]) & ~page->changeable[i])
                return Fail(c, SK_ILLEGAL_REQUEST, 0x26), false;
        q += q[1] + 2;
    }
    for (const uint8_t* q = p; q < end; q += q[1] + 2) {
        ModePage* page = FindPage(q[0] & 0x3F);
        for (size_t i = 2; i < page->current.size(); ++i)
            page->current[i] = static_cast<uint8_t>((page->current[i] & ~page->changeable[i]) |
                                                    (q[i] & page->changeable[i]));
    }
    if (sound_)
        sound_->SetPorts(FindPage(0x0E)->current.data());  // heard at once
    return true;
}

bool EmulatedDrive::ModeParameters6(Command& c, uint32_t n, uint32_t& bdl) {
    if (n == 0)
        return false;
    if (c.direction != DataDirection::Out || c.length < n || n < 4)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x1A), false;  // parameter list length error
    bdl = c.data[3];
    if (bdl != 0 && bdl != 8)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x26), false;
    if (n < 4 + bdl)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x1A), false;
    return true;
}

void EmulatedDrive::ModeSelect6(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x0F) || cdb[2] || cdb[3])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    uint32_t n = cdb[4];
    uint32_t bdl = 0;
    if (!ModeParameters6(c, n, bdl))
        return;
    const uint8_t* d = c.data;
    bool apply = false;
    if (bdl && !CheckBlockDescriptor(c, d + 4, apply))
        return;
    if (!SelectPages(c, d + 4 + bdl, d + n))
        return;
    if (apply) {
        density_ = d[4];
        blockLength_ = static_cast<uint32_t>(d[9]) << 16 | d[10] << 8 | d[11];
    }
    c.reply.transferred = n;
}

void EmulatedDrive::StartStop(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x1E) || cdb[2] || cdb[3] || (cdb[4] & 0xFC))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    bool start = cdb[4] & 1, loej = cdb[4] & 2;
    if (loej && !start) {
        if (preventRemoval_)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x53, 0x02);  // removal prevented
        StopPlay(PlayState::Idle);
        DiscChanged();
        if (disc_)
            ejected_ = std::move(disc_);
        disc_.reset();
        return;
    }
    if (loej && start) {
        if (!disc_ && ejected_) {
            disc_ = std::move(ejected_);
            ejected_.reset();
            DiscChanged();
            unitAttention_ = true;
            head_ = disc_->Layout().tracks.empty() ? 0 : disc_->Layout().tracks.front().start;
            return;
        }
        NeedDisc(c);
        return;
    }
    if (!start) {
        StopPlay(PlayState::Idle);
        return;
    }
    NeedDisc(c);
}

void EmulatedDrive::ReadCapacity(Command& c) {
    const uint8_t* cdb = c.cdb;
    bool pmi = cdb[8] & 1;
    if ((cdb[1] & 0x1F) || cdb[6] || cdb[7] || (cdb[8] & 0xFE) || (!pmi && Be32(cdb + 2)))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (!NeedDisc(c))
        return;
    uint8_t d[8];
    Put32(d, static_cast<uint32_t>(disc_->Layout().leadOut - 1));
    Put32(d + 4, IsMmc() ? kDataBlockBytes : blockLength_);
    Reply(c, d, 8, 8);
}

// READ(10) and READ(12): byte 1 holds DPO (0x10, ignored) and FUA (0x08); RelAdr and the
// reserved bits must be 0.
void EmulatedDrive::ReadTen(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x07) || cdb[6])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    ReadBlocks(c, Be32(cdb + 2), Be16(cdb + 7), cdb[1] & 0x08);
}

void EmulatedDrive::ReadTwelve(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x07) || cdb[10])
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    ReadBlocks(c, Be32(cdb + 2), Be32(cdb + 6), cdb[1] & 0x08);
}

void EmulatedDrive::ReadBlocks(Command& c, int64_t start, uint32_t count, bool fua) {
    if (!NeedDisc(c))
        return;
    if (fua)
        ForceUnitAccess();
    if (ReadTenReadsAudio())
        return ReadAudio(c, start, count);
    ReadData(c, start, count, IsMmc() ? kDataBlockBytes : blockLength_);
}

void EmulatedDrive::ForceUnitAccess() {
    // A drive that ignores the bit serves the read from its cache like any other.
    if (settings_.fua)
        cache_->Clear();
}

bool EmulatedDrive::TransferFits(Command& c, int64_t start, uint32_t count, uint32_t blockBytes,
                                 bool data) {
    if (static_cast<uint64_t>(count) * blockBytes > MaxTransferBytes())
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24), false;
    const DiscLayout& layout = disc_->Layout();
    for (uint32_t i = 0; i < count; ++i) {
        const DiscTrack* t = layout.TrackOf(static_cast<int32_t>(start + i));
        if ((t && t->data) != data)  // illegal mode for this track
            return FailAt(c, SK_ILLEGAL_REQUEST, 0x64, 0, static_cast<uint32_t>(start + i)), false;
    }
    return true;
}

void EmulatedDrive::ReadData(Command& c, int64_t start, uint32_t count, uint32_t blockBytes,
                             uint32_t c2Bytes, uint32_t subBytes) {
    if (!InsideSession(c, start, start + count))
        return;
    const uint32_t stride = blockBytes + c2Bytes + subBytes;
    if (!TransferFits(c, start, count, stride, true))
        return;
    StopPlay(PlayState::Idle);
    // The drive's buffer now holds data sectors: no audio is served from it any more. (A read
    // of no blocks reads nothing.)
    if (count > 0)
        cache_->Clear();
    uint32_t fit = c.direction == DataDirection::In ? std::min(count, c.length / stride) : 0;
    const DiscLayout& layout = disc_->Layout();
    for (uint32_t i = 0; i < fit; ++i) {
        std::string error;
        if (!ReadStreamFrames(*disc_, (start + i) * kFramesPerBlock, kFramesPerBlock,
                              scratch_.data(), error))
            return FailAt(c, SK_MEDIUM_ERROR, 0x11, 0, static_cast<uint32_t>(start + i));
        // 2048-byte blocks are the user data: after the header of a Mode 1 sector, after the
        // header and subheader of a Mode 2 Form 1 one. A Form 2 sector (submode bit 5) holds
        // 2324 bytes, which no 2048-byte block can carry: illegal mode for this track.
        uint32_t offset = 0;
        if (blockBytes == kDataBlockBytes) {
            offset = 16;
            if (scratch_[15] == 2) {
                if (scratch_[18] & 0x20)
                    return FailAt(c, SK_ILLEGAL_REQUEST, 0x64, 0, static_cast<uint32_t>(start + i));
                offset = 24;
            }
        }
        uint8_t* d = c.data + static_cast<size_t>(i) * stride;
        std::memcpy(d, scratch_.data() + offset, blockBytes);
        d += blockBytes;
        std::memset(d, 0, c2Bytes);  // the sector's own EDC/ECC corrected it: no C2 errors
        d += c2Bytes;
        if (subBytes) {
            const QFrame q = DiscQ(layout, start + i);
            if (subBytes == 16) {
                std::memcpy(d, q.data(), q.size());
                std::memset(d + q.size(), 0, 16 - q.size());
            } else {
                InterleavePw(q, PFlag(layout, start + i), d);
            }
        }
    }
    c.reply.transferred = fit * stride;
    if (count > 0) {
        head_ = start + count - 1;
        readQ_ = PositionQ(layout, head_);
    }
    AfterRead();
}

void EmulatedDrive::ReadAudio(Command& c, int64_t start, uint32_t count,
                              const BlockFields& fields) {
    if (!NeedDisc(c))
        return;
    if (!InsideSession(c, start, start + count))
        return;
    const uint32_t stride = fields.Bytes();
    if (!TransferFits(c, start, count, std::max<uint32_t>(stride, 1), false))
        return;
    // The same four draws for every read, so that one setting does not move another's sequence.
    bool busy = RandomUnit() < settings_.busyRate;
    bool error = RandomUnit() < settings_.errorRate;
    int32_t blocks = RandomIn(settings_.jitterLow, settings_.jitterHigh);
    int32_t frames = RandomIn(settings_.shiftLow, settings_.shiftHigh);
    // Real drives misplace some reads, not all: with a rate below 1, two more draws decide
    // whether this read is hit (both always drawn, so that one rate does not move the other's
    // sequence; with both rates at 1 the sequence is the one of the four draws alone).
    if (settings_.jitterRate < 1 || settings_.shiftRate < 1) {
        if (!(RandomUnit() < settings_.jitterRate))
            blocks = 0;
        if (!(RandomUnit() < settings_.shiftRate))
            frames = 0;
    }
    blocks += settings_.drift;
    if (busy) {
        c.reply.status = SCSI_BUSY;
        return;
    }
    StopPlay(PlayState::Idle);
    const DiscLayout& layout = disc_->Layout();
    const bool caching = cache_->Capacity() > 0 && count > 0;  // a read of no blocks reads none
    // A read that begins in the cache is served from it: no seek, no positioning error, no
    // medium error; it waits only for the read-ahead in progress.
    const bool hit = caching && cache_->Holds(start);
    const double blockMicros = settings_.speed > 0 ? 1e6 / (75.0 * settings_.speed) : 0;
    if (hit) {
        if (blockMicros > 0)
            clock_->SleepUntilMicros(readyAt_);
    } else {
        if (blockMicros > 0) {
            // The drive delivers 75 x speed blocks a second.
            int64_t now = clock_->NowMicros();
            readyAt_ = std::max(readyAt_, now) + static_cast<int64_t>(count * blockMicros);
            clock_->SleepUntilMicros(readyAt_);
        }
        if (error) {
            cache_->Clear();
            AfterRead();
            return FailAt(c, SK_MEDIUM_ERROR, 0x11, 0, static_cast<uint32_t>(start));
        }
    }
    // A drive that cannot read a hidden track fails on every block before track 1's INDEX 01.
    const int64_t hiddenEnd =
        settings_.hiddenUnreadable && !layout.tracks.empty() ? layout.tracks.front().start : 0;
    if (count > 0 && start < hiddenEnd && start + count > 0) {
        cache_->Clear();
        AfterRead();
        return FailAt(c, SK_MEDIUM_ERROR, 0x11, 0,
                      static_cast<uint32_t>(std::max<int64_t>(start, 0)));
    }
    const uint32_t fit =
        c.direction == DataDirection::In && stride ? std::min(count, c.length / stride) : 0;
    // Without a cache only what reaches the initiator is read; with one, all of the read.
    const uint32_t produced = caching ? count : fit;
    blocks_.resize(produced);
    std::string message;
    StreamError stream{blocks, int64_t{frames} - settings_.readOffset};
    if (!caching) {
        if (!Fetch(start, produced, stream, blocks_.data(), message)) {
            AfterRead();
            return FailAt(c, SK_MEDIUM_ERROR, 0x11, 0, static_cast<uint32_t>(start));
        }
    } else if (!ReadThroughCache(start, count, hit, stream, hiddenEnd, blockMicros, message)) {
        AfterRead();
        return FailAt(c, SK_MEDIUM_ERROR, 0x11, 0, static_cast<uint32_t>(start));
    }
    for (uint32_t i = 0; i < fit; ++i)
        PutBlock(blocks_[i], fields, c.data + static_cast<size_t>(i) * stride);
    c.reply.transferred = fit * stride;
    // READ SUB-CHANNEL reports the last position frame with a good CRC among the blocks read;
    // when none came (a read of one block that carries the catalogue or an ISRC, or whose frame
    // was misread), the one the drive passed just before them.
    if (produced > 0) {
        const int64_t placed = caching ? cache_->Stream().blocks : stream.blocks;
        readQ_ = PositionQ(layout, start + placed + settings_.qAhead - 1);
        for (uint32_t i = produced; i-- > 0;) {
            const QFrame& q = blocks_[i].q;
            if ((q[0] & 0x0F) == 0x01 && QCrcGood(q)) {
                readQ_ = q;
                break;
            }
        }
    }
    if (count > 0)
        head_ = start + count - 1;
    AfterRead();
}

bool EmulatedDrive::ReadThroughCache(int64_t start, uint32_t count, bool hit,
                                     const StreamError& stream, int64_t hiddenEnd,
                                     double blockMicros, std::string& error) {
    const DiscLayout& layout = disc_->Layout();
    // Served from the cache as far as it holds the read; the rest is read on from the cached
    // stream, or, after a seek, from where this read landed.
    if (!hit)
        cache_->Restart(start, stream);
    int64_t b = start;
    for (; b < start + count && cache_->Holds(b); ++b)
        blocks_[static_cast<size_t>(b - start)] = cache_->At(b);
    const uint32_t rest = static_cast<uint32_t>(start + count - b);
    if (rest > 0) {
        DeliveredBlock* out = &blocks_[static_cast<size_t>(b - start)];
        if (!Fetch(b, rest, cache_->Stream(), out, error)) {
            cache_->Clear();
            return false;
        }
        for (uint32_t i = 0; i < rest; ++i)
            cache_->Append(out[i]);
    }
    // Read-ahead: on from the end of the cached run until the cache holds its capacity from this
    // read's start, over the audio blocks of this session, while the command returns (the time
    // it takes delays the next read that has to wait for the drive). A block it cannot read ends
    // it, unseen by the initiator.
    const int64_t aheadEnd =
        std::min<int64_t>(start + cache_->Capacity(),
                          layout.ReadableEnd(static_cast<int32_t>(std::max<int64_t>(start, 0))));
    const int64_t from = cache_->End();
    int64_t to = from;
    while (to < aheadEnd) {
        const DiscTrack* t = layout.TrackOf(static_cast<int32_t>(to));
        if ((t && t->data) || (to >= 0 && to < hiddenEnd))
            break;
        ++to;
    }
    if (to > from) {
        ahead_.resize(static_cast<size_t>(to - from));
        std::string unseen;
        if (Fetch(from, static_cast<uint32_t>(to - from), cache_->Stream(), ahead_.data(),
                  unseen)) {
            for (const DeliveredBlock& a : ahead_)
                cache_->Append(a);
            if (blockMicros > 0)
                readyAt_ = std::max(readyAt_, clock_->NowMicros()) +
                           static_cast<int64_t>(static_cast<double>(to - from) * blockMicros);
        }
    }
    return true;
}

void EmulatedDrive::PutBlock(const DeliveredBlock& b, const BlockFields& fields, uint8_t* d) {
    if (fields.main) {
        std::memcpy(d, b.audio.data(), kRawBlockBytes);
        d += kRawBlockBytes;
    }
    if (fields.c2) {
        std::memcpy(d, b.c2.data(), kC2Bytes);
        if (fields.c2 > kC2Bytes) {
            uint8_t any = 0;
            for (uint8_t v : b.c2)
                any |= v;
            d[kC2Bytes] = any;  // the block error byte
            d[kC2Bytes + 1] = 0;
        }
        d += fields.c2;
    }
    if (fields.sub == 16) {
        std::memcpy(d, b.q.data(), b.q.size());
        std::memset(d + b.q.size(), 0, 16 - b.q.size());
    } else if (fields.sub == 96) {
        InterleavePw(b.q, b.p, d);
    }
}

bool EmulatedDrive::Fetch(int64_t first, uint32_t n, const StreamError& stream, DeliveredBlock* out,
                          std::string& error) {
    if (n == 0)
        return true;
    const DiscLayout& layout = disc_->Layout();
    const int64_t frame = (first + stream.blocks) * kFramesPerBlock + stream.frames;
    const size_t bytes = static_cast<size_t>(n) * kRawBlockBytes;
    raw_.resize(bytes);
    wrong_.assign(static_cast<size_t>(n) * kC2Bytes, 0);
    // Wherever the positioning error puts the data, what lies outside the recorded sessions is
    // zeros.
    if (!ReadStreamFrames(*disc_, frame, n * kFramesPerBlock, raw_.data(), error))
        return false;
    damage_->Spoil(frame, n * kFramesPerBlock, raw_.data(), wrong_.data(), noise_);
    if (settings_.c2) {
        // The drive's own account of the wrong bytes: some it misses, some right ones it flags.
        if (settings_.c2Miss > 0)
            for (uint8_t& v : wrong_)
                for (int bit = 0; v && bit < 8; ++bit)
                    if ((v & (0x80 >> bit)) && noise_.Unit() < settings_.c2Miss)
                        v = static_cast<uint8_t>(v & ~(0x80 >> bit));
        if (settings_.c2False > 0) {
            // The gaps between false flags are geometric: one draw per flag, not per byte.
            const double keep = std::log1p(-std::min(settings_.c2False, 0.999999));
            for (double at = 0;;) {
                at += std::floor(std::log1p(-noise_.Unit()) / keep);
                if (at >= static_cast<double>(bytes))
                    break;
                const size_t k = static_cast<size_t>(at);
                wrong_[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
                at += 1;
            }
        }
    } else {
        std::fill(wrong_.begin(), wrong_.end(), 0);
    }
    for (uint32_t i = 0; i < n; ++i) {
        DeliveredBlock& b = out[i];
        std::memcpy(b.audio.data(), raw_.data() + static_cast<size_t>(i) * kRawBlockBytes,
                    kRawBlockBytes);
        std::memcpy(b.c2.data(), wrong_.data() + static_cast<size_t>(i) * kC2Bytes, kC2Bytes);
        // The sub-channel comes from where the drive is in whole blocks; sample shifts and the
        // read offset move only the audio. A drive whose Q runs ahead reports a later frame.
        const int64_t at = first + i + stream.blocks + settings_.qAhead;
        b.q = DiscQ(layout, at);
        b.p = PFlag(layout, at);
        if (settings_.qCrcRate > 0 && noise_.Unit() < settings_.qCrcRate) {
            // A frame the drive misread: one bit of it wrong, so its CRC fails.
            const int bit = noise_.In(0, 95);
            b.q[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    }
    return true;
}

bool EmulatedDrive::InsideSession(Command& c, int64_t start, int64_t end) {
    // Reads may begin in the lead-in before block 0 and end at a session's lead-out; the blocks
    // between two sessions and beyond the disc cannot be read.
    const DiscLayout& layout = disc_->Layout();
    const bool outside =
        start < -kLeadInBlocks || end > layout.leadOut || start > end ||
        layout.BetweenSessions(static_cast<int32_t>(std::max<int64_t>(start, 0))) ||
        (end > start && end > layout.ReadableEnd(static_cast<int32_t>(start)));
    if (outside)
        FailAt(c, SK_ILLEGAL_REQUEST, 0x21, 0, static_cast<uint32_t>(start));
    return !outside;
}

void EmulatedDrive::AfterRead() {
    ++reads_;
    if (settings_.event != DriveSettings::Event::None && settings_.eventMicros < 0 && !eventDone_ &&
        reads_ >= settings_.eventReads)
        ApplyEvent();
}

void EmulatedDrive::TimedEvents() {
    if (settings_.event != DriveSettings::Event::None && settings_.eventMicros >= 0 &&
        !eventDone_ && clock_->NowMicros() - created_ >= settings_.eventMicros)
        ApplyEvent();
}

void EmulatedDrive::ApplyEvent() {
    eventDone_ = true;
    StopPlay(PlayState::Idle);
    DiscChanged();
    if (settings_.event == DriveSettings::Event::Eject) {
        disc_.reset();
        return;
    }
    if (settings_.changeTo)
        disc_ = settings_.changeTo;
    if (disc_) {
        unitAttention_ = true;
        head_ = disc_->Layout().tracks.empty() ? 0 : disc_->Layout().tracks.front().start;
    }
}

void EmulatedDrive::ReadToc(Command& c) {
    const uint8_t* cdb = c.cdb;
    bool msf = cdb[1] & 0x02;
    // The format is in byte 9's top bits on SCSI-2 drives and in byte 2 on MMC drives.
    uint8_t format = cdb[9] >> 6;
    if ((cdb[1] & 0x1D) || cdb[3] || cdb[4] || cdb[5] || (cdb[9] & 0x3C))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (IsMmc()) {
        if (cdb[2] & 0xF0)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        if (cdb[2] & 0x0F)
            format = cdb[2] & 0x0F;
    } else if (cdb[2]) {
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    }
    if (format > 1 && format != 5)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (!NeedDisc(c))
        return;
    const DiscLayout& layout = disc_->Layout();
    if (format == 5) {  // CD-TEXT: as MMC drives do, a disc without it fails with 5/24
        std::vector<uint8_t> text = BuildCdTextPacks(layout);
        if (text.empty())
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        text.insert(text.begin(), 4, 0);
        text[0] = static_cast<uint8_t>((text.size() - 2) >> 8);
        text[1] = static_cast<uint8_t>(text.size() - 2);
        return Reply(c, text.data(), static_cast<uint32_t>(text.size()), Be16(cdb + 7));
    }
    uint8_t d[4 + 100 * 8];
    uint32_t n = 4;
    // One 8-byte track descriptor: ADR 1 and the control of `t`, the number and the start.
    auto descriptor = [&](const DiscTrack& t, uint8_t number, int64_t start) {
        uint8_t* e = d + n;
        e[0] = 0;
        e[1] = static_cast<uint8_t>(0x10 | ControlOf(t));
        e[2] = number;
        e[3] = 0;
        PutAddress(e + 4, start, msf);
        n += 8;
    };
    d[2] = layout.FirstTrack();
    d[3] = layout.LastTrack();
    if (format == 1) {  // session information: the first track of the last session
        d[2] = 1;
        d[3] = std::max<uint8_t>(layout.LastSession(), 1);
        const DiscTrack* t = layout.FirstTrackOf(d[3]);
        if (!t)
            t = &layout.tracks.front();
        descriptor(*t, t->number, t->start);
    } else {
        uint8_t first = cdb[6];
        if (first > layout.LastTrack() && first != 0xAA)
            return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
        for (const DiscTrack& t : layout.tracks) {
            if (first == 0xAA || t.number < first)
                continue;
            descriptor(t, t.number, t.start);
        }
        descriptor(layout.tracks.back(), 0xAA, layout.leadOut);  // the lead-out
    }
    d[0] = static_cast<uint8_t>((n - 2) >> 8);
    d[1] = static_cast<uint8_t>(n - 2);
    Reply(c, d, n, Be16(cdb + 7));
}

QFrame EmulatedDrive::CurrentQ() {
    const DiscLayout& layout = disc_->Layout();
    if (play_ == PlayState::Playing || play_ == PlayState::Paused || !readQ_)
        return PositionQ(layout, std::min<int64_t>(PlayPosition(), layout.leadOut));
    return *readQ_;
}

namespace {

int FromBcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

int64_t MsfBlocks(const uint8_t* p) {
    return (int64_t{FromBcd(p[0])} * 60 + FromBcd(p[1])) * 75 + FromBcd(p[2]);
}

// 13 catalogue digits or 12 ISRC characters, a zero byte and the absolute frame of the Q frame
// they were found in: the 15 bytes READ SUB-CHANNEL reports after a valid bit.
void PutCode(uint8_t* p, const std::string& code, int64_t block) {
    std::memcpy(p, code.data(), code.size());
    p[code.size()] = 0;
    p[code.size() + 1] = static_cast<uint8_t>((block + kLeadInBlocks) % 75);
}

}  // namespace

void EmulatedDrive::ReadSubChannel(Command& c) {
    const uint8_t* cdb = c.cdb;
    bool msf = cdb[1] & 0x02;
    bool subQ = cdb[2] & 0x40;
    uint8_t format = cdb[3];
    if ((cdb[1] & 0x1D) || (cdb[2] & 0xBF) || cdb[4] || cdb[5] || format > 3)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (!NeedDisc(c))
        return;
    const DiscLayout& layout = disc_->Layout();
    if (format == 3 && (cdb[6] < layout.FirstTrack() || cdb[6] > layout.LastTrack()))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    uint8_t d[48] = {};
    // Completion and error are reported once; after that there is no current audio status.
    switch (play_) {
        case PlayState::Playing:
            d[1] = AS_PLAYING;
            break;
        case PlayState::Paused:
            d[1] = AS_PAUSED;
            break;
        case PlayState::Completed:
            d[1] = AS_COMPLETED;
            break;
        case PlayState::Stopped:
            d[1] = AS_STOPPED_BY_ERROR;
            break;
        default:
            d[1] = AS_NONE;
            break;
    }
    const QFrame q = CurrentQ();
    if (play_ == PlayState::Completed || play_ == PlayState::Stopped)
        play_ = PlayState::Idle;
    // The drive searches the Q channel from where it is for the codes (a catalogue frame anywhere,
    // an ISRC frame in the track asked for); what it reports is what the disc carries.
    const int64_t here = MsfBlocks(q.data() + 7) - kLeadInBlocks;
    auto catalogue = [&](uint8_t* m) {
        int64_t at;
        if (layout.catalogue.size() == 13 && FindCodeFrame(layout, 2, 0, here, at)) {
            m[0] = 0x80;  // MCVal
            PutCode(m + 1, layout.catalogue, at);
        }
    };
    auto isrc = [&](uint8_t* m, uint8_t track) {
        int64_t at;
        for (const DiscTrack& t : layout.tracks)
            if (t.number == track && t.isrc.size() == 12 &&
                FindCodeFrame(layout, 3, track, here, at)) {
                m[0] = 0x80;  // TCVal
                PutCode(m + 1, t.isrc, at);
            }
    };
    uint32_t n = 4;
    if (subQ) {
        d[4] = format;
        if (format == 0 || format == 1) {
            // The position frame, its BCD as numbers: ADR and control swap nibbles here.
            const uint8_t number = q[1] == 0xAA ? 0xAA : static_cast<uint8_t>(FromBcd(q[1]));
            const uint8_t index = static_cast<uint8_t>(FromBcd(q[2]));
            const int64_t absolute = MsfBlocks(q.data() + 7) - kLeadInBlocks;
            const int64_t shown = MsfBlocks(q.data() + 3);
            // In a pregap Q counts down to 00:00:00 on its last block: that block is -1.
            const int64_t relative = index == 0 && number != 0xAA ? -shown - 1 : shown;
            d[5] = static_cast<uint8_t>(0x10 | (q[0] >> 4));
            d[6] = number;
            d[7] = index;
            PutAddress(d + 8, absolute, msf);
            if (msf) {  // as the frame has it
                d[12] = 0;
                d[13] = static_cast<uint8_t>(FromBcd(q[3]));
                d[14] = static_cast<uint8_t>(FromBcd(q[4]));
                d[15] = static_cast<uint8_t>(FromBcd(q[5]));
            } else {
                Put32(d + 12, static_cast<uint32_t>(static_cast<int32_t>(relative)));
            }
            n = 16;
        }
        if (format == 0) {
            catalogue(d + 16);
            if (q[1] != 0xAA && q[1] != 0)
                isrc(d + 32, static_cast<uint8_t>(FromBcd(q[1])));
            n = 48;
        }
        if (format == 2) {
            catalogue(d + 8);
            n = 24;
        }
        if (format == 3) {
            for (const DiscTrack& tr : layout.tracks)
                if (tr.number == cdb[6])
                    d[5] =
                        static_cast<uint8_t>((tr.isrc.size() == 12 ? 0x30 : 0x10) | ControlOf(tr));
            d[6] = cdb[6];
            isrc(d + 8, cdb[6]);
            n = 24;
        }
    }
    d[2] = static_cast<uint8_t>((n - 4) >> 8);
    d[3] = static_cast<uint8_t>(n - 4);
    Reply(c, d, n, Be16(cdb + 7));
}

void EmulatedDrive::Play(Command& c, int64_t start, int64_t end) {
    if (!NeedDisc(c))
        return;
    const DiscLayout& layout = disc_->Layout();
    if (start < -kLeadInBlocks || end > layout.leadOut)
        return FailAt(c, SK_ILLEGAL_REQUEST, 0x21, 0, static_cast<uint32_t>(start));
    if (start > end)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (start == end)
        return;  // nothing to play, and no error
    const DiscTrack* t = layout.TrackOf(static_cast<int32_t>(std::max<int64_t>(start, 0)));
    if (t && t->data)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x64);
    StopPlay(PlayState::Idle);
    // Playing moves the head and fills the drive's buffer with what it plays.
    cache_->Clear();
    readQ_.reset();
    play_ = PlayState::Playing;
    playStart_ = start;
    playEnd_ = end;
    anchorBlock_ = start;
    anchorMicros_ = clock_->NowMicros();
    if (sound_)
        sound_->Start(disc_, start, end, FindPage(0x0E)->current.data());
    // Without the audio page's Immed bit the command returns when the play has ended.
    if ((FindPage(0x0E)->current[2] & 0x04) == 0) {
        clock_->SleepUntilMicros(anchorMicros_ + (end - start) * 1000000 / 75);
        UpdatePlay();
    }
}

void EmulatedDrive::PauseResume(Command& c) {
    const uint8_t* cdb = c.cdb;
    if ((cdb[1] & 0x1F) || cdb[2] || cdb[3] || cdb[4] || cdb[5] || cdb[6] || cdb[7] ||
        (cdb[8] & 0xFE))
        return Fail(c, SK_ILLEGAL_REQUEST, 0x24);
    if (!NeedDisc(c))
        return;
    bool resume = cdb[8] & 1;
    if (play_ != PlayState::Playing && play_ != PlayState::Paused)
        return Fail(c, SK_ILLEGAL_REQUEST, 0x2C);  // command sequence error: nothing to pause
    if (resume && play_ == PlayState::Paused) {
        anchorMicros_ = clock_->NowMicros();
        play_ = PlayState::Playing;
        if (sound_)
            sound_->Start(disc_, anchorBlock_, playEnd_, FindPage(0x0E)->current.data());
    } else if (!resume && play_ == PlayState::Playing) {
        anchorBlock_ = PlayPosition();
        play_ = PlayState::Paused;
        if (sound_)
            sound_->Stop();
    }
}

int64_t EmulatedDrive::PlayPosition() const {
    if (play_ == PlayState::Playing) {
        int64_t pos = anchorBlock_ + (clock_->NowMicros() - anchorMicros_) * 75 / 1000000;
        return std::min(pos, playEnd_);
    }
    if (play_ == PlayState::Paused)
        return anchorBlock_;
    return head_;
}

void EmulatedDrive::UpdatePlay() {
    if (play_ == PlayState::Playing && PlayPosition() >= playEnd_) {
        head_ = playEnd_;
        play_ = PlayState::Completed;
        if (sound_)
            sound_->Stop();
    }
}

void EmulatedDrive::StopPlay(PlayState to) {
    if (play_ == PlayState::Playing || play_ == PlayState::Paused)
        head_ = PlayPosition();
    play_ = to;
    if (sound_)
        sound_->Stop();
}

}  // namespace emu
