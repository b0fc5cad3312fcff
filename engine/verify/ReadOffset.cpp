/*
 * Delivers blocks of disc audio shifted by the drive's read offset. With no offset the drive's
 * buffer is handed on directly. Otherwise reads go through a stream of bytes that starts at a
 * known drive frame: each call drops what was used, fetches blocks until one whole shifted block
 * is present, and returns a pointer into the stream. Blocks outside the disc or in data tracks
 * enter the stream as silence. The returned pointer holds only until the next call.
 */
#include "engine/verify/ReadOffset.h"

#include <algorithm>
#include <cstring>

#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"

namespace {

// Rounds down for negative a, where plain division rounds towards zero: -6 / 588 gives -1, not 0.
// b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

}  // namespace

CReadOffsetReader::CReadOffsetReader(CCDRom& drive, CCDBuffer& buffer, int32_t offsetFrames)
    : m_drive(drive), m_buffer(buffer), m_offset(offsetFrames) {}

// boundary receives the first block after b where the answer may change, so that one fetch never
// mixes silence with a data track or the area before block 0.
bool CReadOffsetReader::Readable(int64_t b, int64_t& boundary) const {
    if (b < 0) {
        boundary = 0;
        return false;
    }
    if (m_leadOut > 0 && b >= m_leadOut) {
        boundary = INT64_MAX;
        return false;
    }
    int64_t next = m_leadOut > 0 ? m_leadOut : INT64_MAX;
    for (const auto& [start, end] : m_dataTracks) {
        if (b >= start && b < end) {
            boundary = end;
            return false;
        }
        if (start > b) {
            next = std::min(next, start);
        }
    }
    boundary = next;
    return true;
}

CZylErr CReadOffsetReader::Fetch(uint32_t maxBlocks, bool& delivered) {
    int64_t boundary = 0;
    const bool readable = Readable(m_nextBlock, boundary);
    // Up to the lead-out the drive object itself keeps the reads short: a short read asked for
    // here could not be re-synchronised (the overlap would be all it holds).
    const int64_t room = readable && boundary == m_leadOut
                             ? maxBlocks
                             : std::min<int64_t>(maxBlocks, boundary - m_nextBlock);
    // From block -2 with 26 asked for, this is 2: silence up to block 0, then a separate fetch
    // from the drive.
    const uint32_t count = static_cast<uint32_t>(std::max<int64_t>(room, 1));
    const size_t old = m_stream.size();
    if (!readable) {
        m_stream.resize(old + size_t{count} * CD_BLOCK_BYTES, 0);
        m_nextBlock += count;
        delivered = true;
        return CZylErr();
    }
    CZylErr err = m_drive.ReadAudioData(m_buffer, static_cast<uint32_t>(m_nextBlock),
                                        static_cast<uint16_t>(count));
    if (err) {
        return err;
    }
    // The request may reach past the lead-out, so blocks from there on are cut off; a later fetch
    // supplies them as silence.
    uint32_t got = std::min(m_buffer.SyncTransferLength(), count);
    if (m_leadOut > 0) {
        got = static_cast<uint32_t>(std::min<int64_t>(got, m_leadOut - m_nextBlock));
    }
    delivered = got != 0;
    m_stream.insert(m_stream.end(), m_buffer.Data(),
                    m_buffer.Data() + size_t{got} * CD_BLOCK_BYTES);
    m_nextBlock += got;
    return CZylErr();
}

CZylErr CReadOffsetReader::Read(uint32_t position, uint32_t maxBlocks, const uint8_t*& data,
                                uint32_t& blocks) {
    data = nullptr;
    blocks = 0;
    if (m_offset == 0) {
        CZylErr err = m_drive.ReadAudioData(m_buffer, position, static_cast<uint16_t>(maxBlocks));
        if (!err) {
            data = m_buffer.Data();
            blocks = m_buffer.SyncTransferLength();
        }
        return err;
    }
    if (!m_layoutKnown) {
        // Set before the attempt, so a table that cannot be read is not asked for again.
        m_layoutKnown = true;
        CCDToc toc;
        if (!m_drive.GetCDToc(toc) && toc.TocValid()) {
            m_leadOut = toc.TrackBlock(static_cast<uint8_t>(toc.LastTrack() + 1));
            for (int t = toc.FirstTrack(); t <= toc.LastTrack(); ++t) {
                if (toc.IsDataTrack(static_cast<uint8_t>(t))) {
                    m_dataTracks.emplace_back(toc.TrackBlock(static_cast<uint8_t>(t)),
                                              toc.TrackBlock(static_cast<uint8_t>(t + 1)));
                }
            }
        }
    }
    // The drive's frame that holds the disc's first frame of this piece.
    const int64_t wanted = int64_t{position} * kFramesPerBlock + m_offset;
    const int64_t have = m_streamFrame + static_cast<int64_t>(m_stream.size() / 4);
    // wanted equal to have still continues the series: everything held is used up and the next
    // block follows on.
    if (!m_started || wanted < m_streamFrame || wanted > have) {
        // A new series of reads (or a jump): start at the block holding the wanted frame.
        m_started = true;
        m_stream.clear();
        // Position 0 with offset -6 wants frame -6, so the stream starts at block -1, frame -588,
        // and 582 frames are skipped.
        m_nextBlock = FloorDiv(wanted, kFramesPerBlock);
        m_streamFrame = m_nextBlock * kFramesPerBlock;
    } else {
        // What was handed on before is dropped; less than a piece is moved.
        const size_t used = static_cast<size_t>(wanted - m_streamFrame) * 4;
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<std::ptrdiff_t>(used));
        m_streamFrame = wanted;
    }
    const size_t skip = static_cast<size_t>(wanted - m_streamFrame) * 4;
    while (m_stream.size() < skip + CD_BLOCK_BYTES) {
        bool delivered = false;
        CZylErr err = Fetch(maxBlocks, delivered);
        if (err) {
            return err;
        }
        if (!delivered) {
            // Success with 0 blocks tells the caller that the drive had nothing more to give.
            return CZylErr();
        }
    }
    // Only whole blocks are handed on. After 26 blocks fetched at offset +6, 25 are returned and
    // the 582 frames left over begin the next piece.
    blocks = std::min<uint32_t>(static_cast<uint32_t>((m_stream.size() - skip) / CD_BLOCK_BYTES),
                                maxBlocks);
    data = m_stream.data() + skip;
    return CZylErr();
}
