// The first-read check. Re-synchronisation joins each piece of a range onto the piece before,
// but the first piece has nothing before it: a drive that misplaces that read moves the whole
// copy (a track's leading silence grows or shrinks, and its end takes in the next track's first
// blocks), and nothing later can notice. So, with overlapped reading on, the first piece is read
// again from other approaches (a few blocks earlier each time) until three reads agree on where
// it lies: the same audio at the same place relative to the blocks that were asked for. A drive
// that misplaces only some of its reads then almost never misplaces three reads alike (two alike
// happen often enough over a disc of many pieces to place at least one wrongly). The tries are
// bounded; a first piece that no three reads confirm is delivered from the first read another
// one agreed with, else as the drive first read it, and counted.
//
// Digital silence holds no position: a piece that follows silence cannot be joined onto it (the
// silent tail matches anywhere), so the drive object places each such piece as a first one too.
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

    // Reads that must agree, and extra reads of one first piece at most.
    static constexpr int AgreeingReads = 3;
    static constexpr int MaxExtraReads = 8;

    // buffer holds the first read of a range, count blocks from start. On return it describes
    // the piece to deliver, from start on: a confirmed read's blocks, else those of the first
    // read another agreed with, else the first read's; readStart and readCount are the read it
    // comes from (its requested start and blocks).
    void Confirm(const Reader& read, CCDBuffer& buffer, uint32_t start, int64_t& readStart,
                 uint32_t& readCount);

    // Reads made for the check, and first pieces no three reads confirmed, since the drive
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

    uint32_t m_extraReads = 0;
    uint32_t m_unconfirmed = 0;
    // The read delivered from here when none is confirmed.
    Read m_kept;
    CDBuffer m_record = {};
};
