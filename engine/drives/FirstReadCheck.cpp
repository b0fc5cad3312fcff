#include "engine/drives/FirstReadCheck.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlock = CD_BLOCK_BYTES;

}  // namespace

bool CFirstReadCheck::Agree(const Read& a, const uint8_t* bData, int64_t bStart, uint32_t bBlocks,
                            int64_t from) {
    const int64_t end = std::min(a.start + a.blocks, bStart + bBlocks);
    if (end <= from || from < a.start || from < bStart) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(end - from) * kBlock;
    return std::memcmp(a.data.data() + static_cast<size_t>(from - a.start) * kBlock,
                       bData + static_cast<size_t>(from - bStart) * kBlock, bytes) == 0;
}

void CFirstReadCheck::Confirm(const Reader& read, CCDBuffer& buffer, uint32_t start,
                              int64_t& readStart, uint32_t& readCount) {
    const uint32_t blocks = buffer.SyncTransferLength();
    if (blocks == 0 || buffer.Data() == nullptr) {
        return;
    }
    // The reads so far; the module's buffer holds only the latest, so each is kept.
    std::vector<Read> reads(1);
    reads[0].start = start;
    reads[0].blocks = blocks;
    reads[0].data.assign(buffer.Data(), buffer.Data() + static_cast<size_t>(blocks) * kBlock);

    // Each approach starts a little earlier, but leaves at least half the read after start.
    // Before a range there may be what cannot be read as audio (a data track): once a read from
    // earlier fails, the others start where the range does.
    const uint32_t step = std::max<uint32_t>(1, (blocks - 1) / (2 * MaxExtraReads));
    bool fromStart = false;
    size_t best = 0;  // the read to deliver when none is confirmed
    for (int k = 1; k <= MaxExtraReads; ++k) {
        const uint32_t back =
            fromStart ? 0 : std::min<uint32_t>(std::min<uint32_t>(k * step, start), blocks - 1);
        const uint32_t at = start - back;
        ++m_extraReads;
        if (read(buffer, at, static_cast<uint16_t>(blocks))) {
            fromStart = fromStart || back > 0;
            continue;
        }
        const uint32_t got = buffer.TransferLen();
        const uint8_t* data = buffer.ReadBuffer();
        if (data == nullptr || got <= back) {
            continue;
        }
        int agreeing = 0;
        for (const Read& earlier : reads) {
            agreeing += Agree(earlier, data, at, got, start) ? 1 : 0;
            if (agreeing + 1 >= AgreeingReads) {
                buffer.SetSyncOffset(back * kBlock);
                buffer.SetSyncTransferLength(got - back);
                readStart = at;
                readCount = got;
                return;
            }
        }
        Read kept;
        kept.start = at;
        kept.blocks = got;
        kept.data.assign(data, data + static_cast<size_t>(got) * kBlock);
        reads.push_back(std::move(kept));
        if (agreeing > 0 && best == 0) {
            best = reads.size() - 1;
        }
    }
    // Not confirmed: the first read that another one agreed with, else the first read, as
    // without the check.
    ++m_unconfirmed;
    m_kept = std::move(reads[best]);
    const uint32_t skip = static_cast<uint32_t>(start - m_kept.start);
    m_record.data = m_kept.data.data();
    m_record.capacity = m_kept.blocks;
    m_record.delivered = m_kept.blocks;
    buffer.SetBuffer(&m_record);
    buffer.SetSyncOffset(skip * kBlock);
    buffer.SetSyncTransferLength(m_kept.blocks - skip);
    readStart = m_kept.start;
    readCount = m_kept.blocks;
}
