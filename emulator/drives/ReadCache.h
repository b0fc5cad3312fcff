// An emulated drive's read cache: the blocks a read brought in from the disc, and those its
// read-ahead brought in after them, kept exactly as they were delivered (positioning errors,
// damage, C2 pointers and sub-channel included), so that a re-read of a cached block gets the
// same bytes again, as it does from a real drive's buffer.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "emulator/disc/SubChannel.h"
#include "emulator/drives/DiscDamage.h"

namespace emu {

// One block as the drive delivered it.
struct DeliveredBlock {
    std::array<uint8_t, kRawBlockBytes> audio;
    std::array<uint8_t, kC2Bytes> c2;  // C2 error pointers as the drive reports them
    QFrame q;                          // the Q frame that came with it
    bool p = false;                    // the P channel's flag
};

// Where a stream of reads lands on the disc: the positioning error of the seek that began it, in
// whole blocks and in sample frames (the read offset included). Blocks read on from a stream
// without a new seek keep its error.
struct StreamError {
    int64_t blocks = 0;
    int64_t frames = 0;
};

// A run of consecutive blocks [Start(), End()), at most `capacity` of them.
class ReadCache {
  public:
    explicit ReadCache(uint32_t capacity) : capacity_(capacity) {}

    uint32_t Capacity() const { return capacity_; }
    bool Holds(int64_t block) const { return !blocks_.empty() && block >= start_ && block < End(); }
    int64_t End() const { return start_ + static_cast<int64_t>(blocks_.size()); }
    const DeliveredBlock& At(int64_t block) const {
        return blocks_[static_cast<size_t>(block - start_)];
    }
    // The positioning error of the stream the cached blocks came from.
    const StreamError& Stream() const { return stream_; }

    void Clear() { blocks_.clear(); }
    // Starts a new run at `block` (after a seek) with the stream's error.
    void Restart(int64_t block, const StreamError& stream) {
        blocks_.clear();
        start_ = block;
        stream_ = stream;
    }
    // Adds the block at End(); the oldest block goes when the cache is full.
    void Append(const DeliveredBlock& b) {
        blocks_.push_back(b);
        if (blocks_.size() > capacity_) {
            blocks_.pop_front();
            ++start_;
        }
    }

  private:
    uint32_t capacity_;
    int64_t start_ = 0;
    StreamError stream_;
    std::deque<DeliveredBlock> blocks_;
};

}  // namespace emu
