// Waveform data: a fixed number of columns spread evenly over a range of the disc, each holding
// the peak level per channel of its share of the audio, after the engine's sample-rate averaging
// and amplification, and whether amplification clipped.
#include <algorithm>
#include <cstdlib>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/Interface.h"

namespace {

constexpr uint32_t kBadDriveId = 1;
constexpr uint32_t kInvalidRange = 4;
constexpr uint32_t kOutsideAudio = 2;
constexpr uint32_t kFramesPerBlock = CD_BLOCK_BYTES / 4;

int16_t Sample(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

uint32_t Magnitude(const uint8_t* p) {
    return static_cast<uint32_t>(std::abs(Sample(p)));
}

// The largest average magnitude of each channel over the block's groups of d sample frames. The
// full-rate case is a plain maximum, which the compiler turns into vector code: the view then
// runs at the speed of reading.
void BlockPeaks(const uint8_t* block, uint32_t d, uint32_t& left, uint32_t& right) {
    uint32_t maxLeft = 0;
    uint32_t maxRight = 0;
    if (d == 1) {
        for (uint32_t f = 0; f < kFramesPerBlock; ++f) {
            maxLeft = std::max(maxLeft, Magnitude(block + f * 4));
            maxRight = std::max(maxRight, Magnitude(block + f * 4 + 2));
        }
    } else {
        for (uint32_t f = 0; f < kFramesPerBlock / d; ++f) {
            uint32_t sumLeft = 0;
            uint32_t sumRight = 0;
            for (uint32_t i = 0; i < d; ++i) {
                sumLeft += Magnitude(block + (f * d + i) * 4);
                sumRight += Magnitude(block + (f * d + i) * 4 + 2);
            }
            maxLeft = std::max(maxLeft, sumLeft / d);
            maxRight = std::max(maxRight, sumRight / d);
        }
    }
    left = maxLeft;
    right = maxRight;
}

}  // namespace

CZylErr CEngine::GetViewData(const CCDTime& start, const CCDTime& end, _Viewdata* records,
                             uint32_t count) {
    m_engineStatus = 0;
    if (!m_currentDrive) {
        return CZylEngineErr(0, kBadDriveId);
    }
    const uint32_t d = (m_sampleRate == 22050 || m_sampleRate == 11025) ? 44100 / m_sampleRate : 1;

    int32_t first = 0;
    int32_t last = 0;
    start.GetTime(first);
    end.GetTime(last);
    uint16_t readLength = 0;
    m_interface->GetReadBufferLength(m_currentDriveId, readLength);

    if (count == 0 || first < 0 || last < first) {
        return CZylEngineErr(0, kInvalidRange);
    }
    // Every point covers q or q + 1 blocks: the blocks per point and the remainder spread over
    // the points both come from the span itself, so that no point is left without blocks.
    const uint32_t span = static_cast<uint32_t>(last - first);
    const uint32_t q = span / count;
    const uint32_t remainder = span % count;
    if (q == 0) {
        return CZylEngineErr(0, kInvalidRange);
    }

    m_currentDrive->SetAudioReadMode();
    uint32_t endBlock = static_cast<uint32_t>(last);
    endBlock = std::min(endBlock, m_currentDrive->GetLastAddrBlock());

    m_copyPosition = static_cast<uint32_t>(first);
    uint32_t point = 0;
    uint32_t blocksForPoint = q;
    uint32_t blocksDone = 0;
    uint32_t accumulator = 0;
    uint32_t peakLeft = 0;
    uint32_t peakRight = 0;

    CCDBuffer buffer;
    CZylErr result = CZylEngineErr();
    const uint8_t* piece = nullptr;
    uint32_t pieceBlocks = 0;
    uint32_t pieceUsed = 0;

    auto storePoint = [&] {
        records[point].peaks = peakLeft << 16 | peakRight;
        records[point].flags |= ViewFilled;
    };

    while (m_copyPosition < endBlock) {
        // The last column takes whatever the spreading left over, so that nothing is written
        // past the caller's records.
        if (blocksDone >= blocksForPoint && point + 1 < count) {
            storePoint();
            CallYield();
            point++;
            peakLeft = peakRight = 0;
            blocksDone = 0;
            if (accumulator >= count) {
                blocksForPoint = q + 1;
                accumulator -= count;
            } else {
                blocksForPoint = q;
            }
            accumulator += remainder;
        }

        if (pieceUsed == pieceBlocks) {
            if (m_engineStatus & EngineStatusStop) {
                break;
            }
            if (m_engineStatus & EngineStatusPause) {
                _WaitWhilePaused();
                continue;
            }
            result = m_currentDrive->ReadAudioData(buffer, m_copyPosition, readLength);
            if (result) {
                if (result.GetGeneralErrorClass() == ZYL_ERRCLASS_CDROM &&
                    result.GetGeneralError() == kOutsideAudio) {
                    result = CZylEngineErr();
                }
                m_currentDrive->SetNormalReadMode();
                return result;
            }
            piece = buffer.ReadBuffer() + buffer.SyncOffset();
            pieceBlocks = std::min(buffer.SyncTransferLength(), endBlock - m_copyPosition);
            pieceUsed = 0;
            if (pieceBlocks == 0) {
                break;
            }
        }

        do {
            const uint8_t* block = piece + static_cast<size_t>(pieceUsed) * CD_BLOCK_BYTES;
            uint32_t blockLeft = 0;
            uint32_t blockRight = 0;
            BlockPeaks(block, d, blockLeft, blockRight);
            // Amplifying and clipping are monotonic, so applying them to the block's peaks gives
            // what applying them to every averaged frame would, clip flags included.
            if (m_amplification != 100) {
                blockLeft = blockLeft * m_amplification / 100;
                blockRight = blockRight * m_amplification / 100;
                if (blockLeft > 32767) {
                    blockLeft = 32767;
                    records[point].flags |= ViewClipLeft;
                }
                if (blockRight > 32767) {
                    blockRight = 32767;
                    records[point].flags |= ViewClipRight;
                }
            }
            CallYield();
            peakLeft = std::max(peakLeft, blockLeft);
            peakRight = std::max(peakRight, blockRight);
            blocksDone++;
            pieceUsed++;
        } while (pieceUsed < pieceBlocks && (blocksDone < blocksForPoint || point + 1 == count));

        CallYield();
        if (pieceUsed == pieceBlocks) {
            m_copyPosition += pieceBlocks;
        }
    }
    if (m_copyPosition >= endBlock) {
        storePoint();
    }

    m_currentDrive->SetNormalReadMode();
    return result;
}
