// The first-read check. Re-synchronisation joins each piece of a range onto the piece before,
// but the first piece has nothing before it: a drive that misplaces that read moves the whole
// copy (a track's leading silence grows or shrinks, and its end takes in the next track's first
// blocks), and nothing later can notice. So, with overlapped reading on, the first piece is read
// again from other approaches (a few blocks earlier each time) until two reads agree on where
// it lies: the same audio at the same place relative to the blocks that were asked for. A drive
// that misplaces only some of its reads then almost never misplaces two reads alike. The tries
// are bounded; a first piece that no two reads confirm is delivered as the drive first read it,
// and counted.
//
// Digital silence holds no position: a piece that follows nothing but silence cannot be joined
// onto it (its tail matches anywhere). So while all a range has delivered is one sample frame
// repeated, each piece is read and placed as a first piece.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/errors/ZylErr.h"
#include "engine/interface/CDBuffer.h"

class CFirstReadCheck {
  public:
    // Reads count blocks from start into buffer and waits for the read to end.
    using Reader = std::function<CZylErr(CCDBuffer& buffer, uint32_t start, uint16_t count)>;

    // Extra reads of one first piece, at most.
    static constexpr int MaxExtraReads = 6;

    // Whether the next piece is to be placed as a first one: at the start of a range, and while
    // the range has delivered only silence.
    bool Placing(bool rangeStart);
    // The piece delivered (blocks of CD audio), for Placing.
    void Delivered(const uint8_t* data, uint32_t blocks);

    // buffer holds the first read of a range, count blocks from start. On return it describes
    // the piece to deliver, from start on: a confirmed read's blocks, or the first read's when
    // none was confirmed; readStart and readCount are the read it comes from (its requested
    // start and blocks).
    void Confirm(const Reader& read, CCDBuffer& buffer, uint32_t start, int64_t& readStart,
                 uint32_t& readCount);

    // Reads made for the check, and first pieces no two reads confirmed, since the drive
    // object was made.
    uint32_t ExtraReads() const { return m_extraReads; }
    uint32_t Unconfirmed() const { return m_unconfirmed; }

  private:
    struct Read {
        int64_t start = 0;
        uint32_t blocks = 0;
        std::vector<uint8_t> data;
    };
    // True when a and b hold the same audio from block `from` on, over all they share.
    static bool Agree(const Read& a, const uint8_t* bData, int64_t bStart, uint32_t bBlocks,
                      int64_t from);

    bool m_silentSoFar = false;
    bool m_silenceKnown = false;
    uint8_t m_silence[4] = {};  // the sample frame the range's silence repeats
    uint32_t m_extraReads = 0;
    uint32_t m_unconfirmed = 0;
    // The first read, delivered from here when no read confirms it.
    Read m_first;
    CDBuffer m_record = {};
};
