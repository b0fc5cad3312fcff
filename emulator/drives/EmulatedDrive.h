// The common part of every emulated drive: the SCSI-2 CD-ROM commands, sense data, the play
// clock, the disc in the tray and the configured imperfections. Each personality derives from it
// and adds its own audio read command and mode handling.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/ScsiTarget.h"
#include "emulator/disc/Disc.h"
#include "emulator/disc/SubChannel.h"
#include "emulator/drives/Rng.h"

namespace emu {

class SoundSink;
class DiscDamage;
class ReadCache;
struct DeliveredBlock;
struct StreamError;

struct DriveIdentity {
    const char* vendor;    // up to 8 characters
    const char* product;   // up to 16 characters
    const char* revision;  // up to 4 characters
};

// Imperfections and other settings of one drive; all random ones come from `seed`.
struct DriveSettings {
    int32_t jitterLow = 0, jitterHigh = 0;  // random positioning error per audio read, in blocks
    int32_t drift = 0;                      // constant positioning error, in blocks
    int32_t shiftLow = 0, shiftHigh = 0;    // random positioning error per audio read, in frames
    double jitterRate = 1;                  // share of the audio reads the jitter hits
    double shiftRate = 1;                   // share of the audio reads the shift hits
    double errorRate = 0;                   // audio reads failing with MEDIUM ERROR 3/11
    double busyRate = 0;                    // audio reads answered with BUSY
    double speed = 0;                       // read speed as a multiple of 1x; 0 = unlimited
    uint64_t seed = 1;
    uint32_t maxBlocks = 0;  // largest transfer in 2352-byte blocks; 0 = 64 KiB
    enum class Event { None, Eject, Change };
    Event event = Event::None;  // what happens to the disc after `eventReads` reads or a time
    int64_t eventReads = 0;
    int64_t eventMicros = -1;        // >= 0: after this long from the drive's creation instead
    std::shared_ptr<Disc> changeTo;  // the disc a change inserts; null = the same disc again
    bool sound = false;              // send played audio to the sound output
    std::string soundDevice;         // ALSA device, empty = "default"
    // Read offset in frames: asked for a frame, the drive delivers the one this many before it.
    int32_t readOffset = 0;

    // The sub-channel delivered with audio reads: Q frames with a bad CRC at this rate; Q running
    // this many blocks ahead of the audio (behind when negative); whether READ CD returns
    // sub-channel data at all (the mmc model; the others have only READ SUB-CHANNEL).
    double qCrcRate = 0;
    int32_t qAhead = 0;
    bool readCdSubChannel = true;
    // Reads of blocks from 0 up to track 1's INDEX 01 (a hidden track) fail with MEDIUM ERROR.
    bool hiddenUnreadable = false;

    // Damage: blocks (from the disc's start, both ends included) that a read delivers wrong with
    // the chance `damageRate`, or a random share of all blocks instead; blocks delivered wrong on
    // every read.
    struct BlockRange {
        int32_t first, last;
    };
    std::vector<BlockRange> damaged, unreadable;
    double damageShare = 0;
    double damageRate = 0.5;
    // C2 error pointers (READ CD's error field): the share of wrong bytes left unflagged, and the
    // chance that a right byte is flagged.
    bool c2 = false;
    double c2Miss = 0, c2False = 0;
    // A read cache of this many blocks with read-ahead (0: none), and whether READ(10)/READ(12)
    // with FUA go past it.
    uint32_t cacheBlocks = 0;
    bool fua = true;
};

// Sense keys and the additional sense codes the drives report.
enum SenseKey : uint8_t {
    SK_NO_SENSE = 0x0,
    SK_NOT_READY = 0x2,
    SK_MEDIUM_ERROR = 0x3,
    SK_ILLEGAL_REQUEST = 0x5,
    SK_UNIT_ATTENTION = 0x6,
};

// What each block of a read carries, in this order: the 2352 bytes of the sector, C2 error
// pointers (0, 294 bytes, or 296: with the block error byte, the OR of the 294, and a pad byte),
// sub-channel data (0, 16 bytes of formatted Q: the 12-byte frame and 4 zeros, or 96 of raw P-W).
struct BlockFields {
    bool main = true;
    uint32_t c2 = 0;
    uint32_t sub = 0;
    uint32_t Bytes() const { return (main ? kRawBlockBytes : 0) + c2 + sub; }
};

class EmulatedDrive : public ScsiTarget {
  public:
    ~EmulatedDrive() override;
    ScsiReply Execute(const uint8_t* cdb, size_t cdbLength, uint8_t* data, uint32_t length,
                      DataDirection direction) final;
    uint32_t MaxTransferBytes() const override;

    // Physical actions: a hand takes the disc out of the tray or puts one in. Inserting raises
    // UNIT ATTENTION (medium may have changed) for the next command.
    void RemoveDisc();
    void InsertDisc(std::shared_ptr<Disc> disc);

  protected:
    EmulatedDrive(const DriveIdentity& identity, DriveSettings settings, std::shared_ptr<Disc> disc,
                  std::shared_ptr<Clock> clock);

    // One command in progress.
    struct Command {
        const uint8_t* cdb;
        uint8_t* data;
        uint32_t length;  // bytes the initiator's buffer holds in the command's direction
        DataDirection direction;
        ScsiReply reply;
    };

    // CDB length of `opcode` on this drive, 0 when the drive does not implement it.
    virtual size_t CdbLengthOf(uint8_t opcode) const;
    // Handles the personality's own commands; returns false to leave `c` to the common set.
    virtual bool ModelCommand(Command& c) {
        (void)c;
        return false;
    }
    // Whether MODE SELECT may set this density code and block length.
    virtual bool AcceptsBlockDescriptor(uint8_t density, uint32_t blockLength) const;
    // Whether READ(10) with the current block descriptor reads audio blocks.
    virtual bool ReadTenReadsAudio() const { return false; }
    virtual bool IsMmc() const { return false; }

    // Helpers for the personalities.
    void Fail(Command& c, uint8_t key, uint8_t asc, uint8_t ascq = 0);
    void FailAt(Command& c, uint8_t key, uint8_t asc, uint8_t ascq, uint32_t information);
    // Copies min(size, allocation, buffer) bytes of a reply to the initiator.
    void Reply(Command& c, const uint8_t* src, uint32_t size, uint32_t allocation);
    // True when a disc is in; else fails the command with NOT READY 2/3A.
    bool NeedDisc(Command& c);
    // Audio read of `count` blocks from `start` (may lie in the lead-in pregap, from -150) with
    // the configured imperfections, through the read cache when the drive has one. Fails with
    // 5/21 out of range, 5/64 over data blocks.
    void ReadAudio(Command& c, int64_t start, uint32_t count, const BlockFields& fields = {});
    // False, with the command failed (5/21), when the blocks [start, end) leave the session they
    // begin in: beyond the disc, or between sessions.
    bool InsideSession(Command& c, int64_t start, int64_t end);
    // Reads of data blocks: user data (2048) or whole raw sectors (2352) per block, followed by
    // the C2 and sub-channel fields asked for (data blocks are read exactly: no C2 flags).
    void ReadData(Command& c, int64_t start, uint32_t count, uint32_t blockBytes,
                  uint32_t c2Bytes = 0, uint32_t subBytes = 0);
    // READ(10) and READ(12) with the FUA bit: where the drive honours it, the read goes to the
    // disc, so whatever its cache holds is dropped first.
    void ForceUnitAccess();
    // Mode pages: the common set, changed through MODE SELECT.
    struct ModePage {
        uint8_t code;
        std::vector<uint8_t> current, defaults, changeable;  // whole page incl. code and length
    };
    std::vector<ModePage>& Pages() { return pages_; }
    ModePage* FindPage(uint8_t code);
    // Appends the pages selected by `pageCode` (0x3F = all) in the form page control `pc` asks
    // for; false when the page is not supported.
    bool AppendPages(uint8_t pageCode, uint8_t pc, std::vector<uint8_t>& out);
    // Takes the n-byte parameter list of a MODE SELECT with the 4-byte header (block
    // descriptor length in byte 3): true when the initiator sent all of it and the descriptor
    // length, set in `bdl`, is 0 or 8 and fits; else false, with the command failed or, for a
    // list of no bytes, done.
    bool ModeParameters6(Command& c, uint32_t n, uint32_t& bdl);
    // Validates and applies the mode pages at `p`..`end`; false with the command failed.
    bool SelectPages(Command& c, const uint8_t* p, const uint8_t* end);
    uint8_t MediumType() const;
    static uint32_t Be32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    static uint32_t Be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
    static bool ValidMsf(const uint8_t* p) { return p[1] < 60 && p[2] < 75; }
    static int64_t MsfBlock(const uint8_t* p) { return MsfToBlock(p[0], p[1], p[2]); }

    std::shared_ptr<Disc> disc_;
    uint8_t density_ = 0;
    uint32_t blockLength_ = kDataBlockBytes;
    DriveSettings settings_;

  private:
    enum class PlayState { Idle, Playing, Paused, Completed, Stopped };

    void Dispatch(Command& c);
    void CommonCommand(Command& c);
    void Inquiry(Command& c);
    void RequestSense(Command& c);
    void ModeSense6(Command& c);
    void ModeSelect6(Command& c);
    void StartStop(Command& c);
    void ReadCapacity(Command& c);
    void ReadTen(Command& c);
    void ReadTwelve(Command& c);
    // READ(10) and READ(12) once their fields are checked.
    void ReadBlocks(Command& c, int64_t start, uint32_t count, bool fua);
    // Reads `n` blocks from `first` off the disc, placed by the stream's positioning error, with
    // the damage, C2 pointers and sub-channel that reading gives: false with `error` set when the
    // medium cannot be read.
    bool Fetch(int64_t first, uint32_t n, const StreamError& stream, DeliveredBlock* out,
               std::string& error);
    // The blocks [start, start + count) of a read into blocks_, through the cache (`hit`: the
    // first is cached) and its read-ahead; false when the disc cannot be read.
    bool ReadThroughCache(int64_t start, uint32_t count, bool hit, const StreamError& stream,
                          int64_t hiddenEnd, double blockMicros, std::string& error);
    // One block of a read in the layout `fields` asks for.
    static void PutBlock(const DeliveredBlock& b, const BlockFields& fields, uint8_t* out);
    // The Q frame READ SUB-CHANNEL reports as the current position.
    QFrame CurrentQ();
    // Forgets what the drive knew of the disc in the tray: the cache, the last Q read.
    void DiscChanged();
    void ReadSubChannel(Command& c);
    void ReadToc(Command& c);
    void Play(Command& c, int64_t start, int64_t end);
    void PauseResume(Command& c);
    bool CheckBlockDescriptor(Command& c, const uint8_t* d, bool& apply);
    // For a read of count blocks of blockBytes from start: false with the command failed when
    // they exceed one transfer, or when one of them is not of the kind asked for (data blocks
    // with `data` set, else audio blocks).
    bool TransferFits(Command& c, int64_t start, uint32_t count, uint32_t blockBytes, bool data);

    void UpdatePlay();
    int64_t PlayPosition() const;
    void StopPlay(PlayState to);
    void AfterRead();
    void TimedEvents();
    void ApplyEvent();
    uint64_t Random() { return rng_.Next(); }
    int32_t RandomIn(int32_t low, int32_t high) { return rng_.In(low, high); }
    double RandomUnit() { return rng_.Unit(); }

    DriveIdentity identity_;
    std::shared_ptr<Clock> clock_;
    std::mutex mutex_;
    std::shared_ptr<Disc> ejected_;  // the disc that a load puts back
    bool unitAttention_ = false;
    bool preventRemoval_ = false;
    std::vector<ModePage> pages_;
    // Positioning errors, read errors and BUSY draw from `rng_`, always the same draws per read;
    // damage, C2 flags and Q errors from `noise_`, so that turning them on leaves the others'
    // sequences as they were.
    Rng rng_;
    Rng noise_;
    std::unique_ptr<DiscDamage> damage_;
    std::unique_ptr<ReadCache> cache_;
    std::vector<DeliveredBlock> blocks_, ahead_;  // the blocks of the read in progress
    std::vector<uint8_t> raw_, wrong_;
    std::optional<QFrame> readQ_;  // the last good position frame a read delivered
    int64_t created_;
    int64_t reads_ = 0;
    bool eventDone_ = false;
    int64_t readyAt_ = 0;  // the read-speed limit: when the drive can deliver the next data
    // Play clock.
    PlayState play_ = PlayState::Idle;
    int64_t playStart_ = 0, playEnd_ = 0;
    int64_t anchorBlock_ = 0, anchorMicros_ = 0;  // position at a moment while playing
    int64_t head_ = 0;                            // position when not playing
    std::unique_ptr<SoundSink> sound_;
    std::array<uint8_t, kRawBlockBytes> scratch_;
};

}  // namespace emu
