#include "engine/drives/PieceReader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/interface/Interface.h"

namespace {

// The general error of a read that asked for more than the drive transfers at once.
constexpr uint32_t kTransferTooLarge = ZYLDRV_TRANSFER_TOO_LARGE;
// CD processing errors.
constexpr uint32_t kCannotResync = 1;
constexpr uint32_t kOutsideAudio = 2;
// Counted attempts of one read.
constexpr int kMaxTries = 4;
// A drive that answers BUSY is asked again after a short wait, this many times in a row before a
// BUSY counts as a failed attempt.
constexpr int kBusyRetries = 100;
constexpr auto kBusyWait = std::chrono::milliseconds(5);
// Sense key of UNIT ATTENTION: the disc was changed, or the drive reset, since the last command.
constexpr uint8_t kSenseUnitAttention = 0x06;

uint32_t LoadWord(const uint8_t* p) {
    uint32_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// How much a sample frame stands out: the sum of its two samples' magnitudes.
uint32_t Loudness(uint32_t frame) {
    const int16_t left = static_cast<int16_t>(frame);
    const int16_t right = static_cast<int16_t>(frame >> 16);
    return static_cast<uint32_t>(std::abs(left) + std::abs(right));
}

}  // namespace

PieceReader::PieceReader(CCDRom& drive) : m_drive(drive) {
    m_silentRecord.data = m_silentBlock;
    m_silentRecord.capacity = 1;
    m_silentRecord.delivered = 1;
}

void PieceReader::StartRange() {
    m_lastDelivered = -1;
    m_tailSilent = 0;
    m_tail.uniform = 0;
    m_drift = 0;
    m_historyLength = 0;
    m_lastError = 0;
    m_errorSum = 0;
    m_errorCount = 0;
}

CZylErr PieceReader::ReadPiece(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    const int64_t end = m_drive.m_endOfAudio;
    const int64_t s = start;
    if (s > end) {
        return CZylCDRomErr(0, kOutsideAudio);
    }
    CZylErr result = CZylCDRomErr();
    if (s == end) {
        // Nothing is left before the lead-out: an empty piece, whatever the presync setting.
        DeliverNothing(buffer);
        return result;
    }
    if (m_drive.m_lastBlockSyn && m_tailSilent && m_lastDelivered != -1) {
        // The previous piece already reached the substituted block: all that follows it up to
        // the lead-out is that block's silence. (A new read could not be matched: its silence
        // would begin at another sample frame whenever the drive positions by varying frames.)
        DeliverSilence(buffer);
        m_lastDelivered = static_cast<int32_t>(s);
        return result;
    }
    Attempt a;
    a.width = std::min<uint32_t>(count, m_drive.m_readBufferLength);
    a.overlap = m_defaultOverlap;
    a.first = s;

    // The first piece of a range, and each one after digital silence (whose tail matches
    // anywhere), is read where it starts and placed by the first-read check instead of being
    // joined onto the one before.
    const bool place =
        m_drive.m_presync && m_checkFirstRead && (m_lastDelivered == -1 || m_tail.uniform);

    while (a.tries < kMaxTries) {
        const Step planned = Plan(a, s, place);
        if (planned == Step::Empty) {
            DeliverNothing(buffer);
            return result;
        }
        if (planned == Step::Abandon) {
            Emit(ZylEventRetry, s, a.width);
            a.tries++;
            continue;
        }
        const Step read = Read(buffer, a, result);
        if (read == Step::Fatal) {
            return result;
        }
        if (read == Step::Again) {
            continue;
        }
        if (read == Step::Failed) {
            a.tries++;
            continue;
        }
        Substitute(buffer, a);
        if (result) {
            Emit(ZylEventError, a.first, a.blocks);
            a.tries++;
            continue;
        }
        if (!a.needsSync) {
            buffer.SetSyncOffset(0);
            buffer.SetSyncTransferLength(buffer.TransferLen());
            if (place && !a.substituted) {
                m_firstRead.Confirm(
                    [this](CCDBuffer& b, uint32_t at, uint16_t blocks) {
                        CZylErr e = m_drive.RawAudioRead(b, at, blocks);
                        for (uint8_t busy = 1; !e && busy && !m_drive.RawReadStatus(busy);) {
                            m_drive.CallYield();
                        }
                        return e;
                    },
                    buffer, static_cast<uint32_t>(s), a.first, a.blocks);
            }
            break;
        }
        if (Join(buffer, a, s, result)) {
            break;
        }
    }
    if (a.tries >= kMaxTries) {
        // Attempts that were all abandoned before reading leave no error behind; they delivered
        // nothing all the same.
        if (!result) {
            result = CZylCDRomErr(0, kCannotResync);
        }
        return result;
    }
    Delivered(buffer, a, s);
    return result;
}

PieceReader::Step PieceReader::Plan(Attempt& a, int64_t s, bool place) const {
    const int64_t end = m_drive.m_endOfAudio;
    a.substituted = false;
    a.silentFrom = SIZE_MAX;
    if ((m_drive.m_presync == 0 && a.tries == 0) || m_lastDelivered == -1 || place) {
        if (s + a.width > end) {
            a.width = static_cast<uint32_t>(end - s);
        }
        a.first = s;
        a.blocks = a.width;
        if (a.blocks == 0) {
            return Step::Empty;
        }
    } else {
        a.needsSync = true;
        a.first = s + m_drift - a.overlap;
        // Never before the first block, however early the drive delivers.
        if ((a.overlap > 0 && s < a.overlap) || a.first < 0) {
            a.first = 0;
        }
        if (a.first >= end) {
            a.blocks = 0;
        } else {
            a.blocks = a.width;
            if (a.first + a.width > end) {
                a.blocks = static_cast<uint32_t>(end - a.first);
            }
        }
        if (a.blocks == 0 || a.overlap < -m_overlapLimit) {
            a.overlap = m_defaultOverlap;
            a.widened = false;
            return Step::Abandon;
        }
    }
    a.doRead = true;
    if (m_drive.m_lastBlockSyn && a.first + a.blocks == end) {
        // The drive cannot read the block before the lead-out: it is read up to the block
        // before, and silence stands in for it.
        a.substituted = true;
        a.blocks -= 1;
        a.doRead = a.blocks > 0;
    }
    return Step::Go;
}

PieceReader::Step PieceReader::Read(CCDBuffer& buffer, Attempt& a, CZylErr& result) {
    if (!a.doRead) {
        return Step::Go;
    }
    const int64_t r = a.first;
    const uint32_t n = a.blocks;
    result = m_drive.RawAudioRead(buffer, static_cast<uint32_t>(r), static_cast<uint16_t>(n));
    if (!result) {
        result = m_drive.AwaitRead();
    }
    ++m_readStats.reads;
    if (result) {
        ++m_readStats.failed;
        if (result.GetGeneralError() == kTransferTooLarge) {
            m_drive.m_readBufferLength--;
            if (a.width > 0) {
                a.width--;
            }
            if (m_drive.m_readBufferLength == 0 || a.width == 0) {
                return Step::Fatal;
            }
            uint16_t length = m_drive.m_readBufferLength;
            m_drive.m_interface->Ioctl(m_drive.m_driveId, ZYL_IOCTL_SETREADLENGTH, &length);
            Emit(ZylEventRetry, r, n);
            return Step::Again;
        }
        if (MediumMayHaveChanged(result)) {
            // The disc may not be the one the range belongs to: reading on would join another
            // disc's audio to it.
            Emit(ZylEventDiscChanged, r, n);
            return Step::Fatal;
        }
        // BUSY says "ask again", not that the read failed: it uses up no attempt while the
        // drive comes back within a while.
        if (result.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI &&
            result.GetGeneralError() == ZYLDRV_BUSY && a.busyInARow < kBusyRetries) {
            a.busyInARow++;
            Emit(ZylEventBusy, r, n);
            m_drive.CallYield();
            std::this_thread::sleep_for(kBusyWait);
            return Step::Again;
        }
        a.busyInARow = 0;
        Emit(ZylEventError, r, n);
        return Step::Failed;
    }
    a.busyInARow = 0;
    Emit(ZylEventRead, r, n);
    if (buffer.TransferLen() == 0) {
        // A good read that delivered nothing (a bridge reporting the whole transfer as
        // residual) holds no audio to deliver or to match: it is a failed attempt.
        result = CZylOSAPIErr(0, ZYLDRV_OS_ERROR);
        Emit(ZylEventError, r, n);
        return Step::Failed;
    }
    return Step::Go;
}

void PieceReader::Substitute(CCDBuffer& buffer, Attempt& a) {
    if (!a.substituted) {
        return;
    }
    const uint32_t n = a.blocks;
    CDBuffer* record = buffer.GetRecord();
    if (a.doRead && record->delivered < n) {
        // A short transfer ended before the unreadable block: the blocks it left out are read
        // next time, so no silence stands in for them.
        a.substituted = false;
    } else if (a.doRead && record->delivered < record->capacity) {
        // The silence stands for the block after the n read, the one before the lead-out.
        a.silentFrom = static_cast<size_t>(n) * CD_BLOCK_BYTES;
        std::memset(record->data + a.silentFrom, 0, CD_BLOCK_BYTES);
        record->delivered = n + 1;
    } else if (a.doRead) {
        a.substituted = false;
    } else {
        // The one block asked for is the unreadable one: it is delivered as silence.
        DeliverSilence(buffer);
        a.silentFrom = 0;
    }
}

bool PieceReader::Join(CCDBuffer& buffer, Attempt& a, int64_t s, CZylErr& result) {
    const int64_t r = a.first;
    const uint32_t n = a.blocks;
    // Where the tail lies in the new data if the drive positions as it did last time, and where
    // if it positions with its usual error.
    const int64_t exactTail =
        m_streamEnd - static_cast<int64_t>(CD_BLOCK_BYTES) - r * CD_BLOCK_BYTES;
    m_tail.expected = exactTail - m_lastError;
    m_tail.usual = exactTail - (m_errorCount > 0 ? m_errorSum / m_errorCount / 4 * 4 : 0);
    if (Match(buffer, static_cast<uint32_t>(r))) {
        // The drive's error: where the piece began against where block s begins in the read.
        const int64_t error =
            static_cast<int64_t>(buffer.SyncOffset()) - (s - r) * int64_t{CD_BLOCK_BYTES};
        Emit(ZylEventHit, r, n, static_cast<int32_t>(error / 4));
        return true;
    }
    Emit(ZylEventMiss, r, n);
    result = CZylCDRomErr(0, kCannotResync);
    ++m_readStats.misses;
    if (!a.widened) {
        a.widened = true;
        a.overlap = m_wideOverlap - m_drift;
        m_drift = 0;
    } else {
        // At least one block a step, so that the window always moves on.
        a.overlap -= std::max<int32_t>(m_drive.m_readBufferLength / 3, 1);
    }
    return false;
}

void PieceReader::Delivered(CCDBuffer& buffer, const Attempt& a, int64_t s) {
    const int64_t r = a.first;
    const uint32_t k = buffer.SyncTransferLength();
    m_tailSilent = buffer.SyncOffset() + static_cast<size_t>(k) * CD_BLOCK_BYTES > a.silentFrom;
    const uint8_t* delivered = buffer.ReadBuffer() + buffer.SyncOffset();
    std::memcpy(m_tail.bytes, delivered + static_cast<size_t>(k) * CD_BLOCK_BYTES - CD_BLOCK_BYTES,
                CD_BLOCK_BYTES);
    m_tail.uniform = 1;
    for (size_t i = 4; i < CD_BLOCK_BYTES && m_tail.uniform; i += 4) {
        m_tail.uniform = std::memcmp(m_tail.bytes, m_tail.bytes + i, 4) == 0;
    }
    m_lastDelivered = static_cast<int32_t>(s + k - 1);
    if (a.needsSync) {
        // The tail was expected to end at m_streamEnd of a drive positioning exactly.
        m_lastError = m_streamEnd - r * CD_BLOCK_BYTES - buffer.SyncOffset();
        m_errorSum += m_lastError;
        m_errorCount++;
        m_streamEnd += static_cast<int64_t>(k) * CD_BLOCK_BYTES;
    } else {
        // A plain read starts the stream: where it ended is where the next piece begins.
        m_streamEnd =
            r * CD_BLOCK_BYTES + buffer.SyncOffset() + static_cast<int64_t>(k) * CD_BLOCK_BYTES;
        m_lastError = 0;
        m_errorSum = 0;
        m_errorCount = 1;
        m_historyLength = 0;
    }
    Remember(delivered, static_cast<size_t>(k) * CD_BLOCK_BYTES);
    m_drift = static_cast<int32_t>(buffer.SyncOffset() / CD_BLOCK_BYTES + r - s);
}

bool PieceReader::MediumMayHaveChanged(const CZylErr& error) {
    if (error.GetGeneralErrorClass() != ZYL_ERRCLASS_OSAPI ||
        error.GetGeneralError() != ZYLDRV_CHECK_CONDITION || error.ExtendedInfoLength() < 3) {
        return false;
    }
    const CZylOSAPIErr driverError(error);
    return (driverError.GetExtendedInfo()[2] & 0x0F) == kSenseUnitAttention;
}

void PieceReader::DeliverSilence(CCDBuffer& buffer) {
    std::memset(m_silentBlock, 0, sizeof(m_silentBlock));
    m_silentRecord.delivered = 1;
    buffer.SetBuffer(&m_silentRecord);
    buffer.SetSyncOffset(0);
    buffer.SetSyncTransferLength(1);
}

void PieceReader::DeliverNothing(CCDBuffer& buffer) {
    buffer.SetBuffer(nullptr);
    buffer.SetSyncOffset(0);
    buffer.SetSyncTransferLength(0);
}

const uint8_t* PieceReader::FindTail(const uint8_t* data, size_t lastCandidate, size_t from) const {
    // A full match holds every frame of the tail, so positions are first filtered on the tail's
    // loudest frame, which few positions share, eight positions at a time; each survivor is then
    // compared in full. Positions are taken in order, so the first full match is found, exactly
    // as by comparing the whole tail at every position.
    constexpr size_t kFrames = CD_BLOCK_BYTES / 4;
    size_t keyFrame = 0;
    uint32_t loudest = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        const uint32_t loudness = Loudness(LoadWord(m_tail.bytes + 4 * i));
        if (loudness > loudest) {
            loudest = loudness;
            keyFrame = i;
        }
    }
    const uint32_t key = LoadWord(m_tail.bytes + 4 * keyFrame);
    const uint8_t* keyData = data + 4 * keyFrame;
    auto fullMatch = [&](size_t p) {
        return LoadWord(keyData + p) == key &&
               std::memcmp(data + p, m_tail.bytes, CD_BLOCK_BYTES) == 0;
    };

    constexpr size_t kGroup = 8;
    size_t p = from;
    for (; p + 4 * (kGroup - 1) <= lastCandidate; p += 4 * kGroup) {
        uint32_t words[kGroup];
        std::memcpy(words, keyData + p, sizeof(words));
        bool any = false;
        for (size_t j = 0; j < kGroup; ++j) {
            any |= words[j] == key;
        }
        if (any) {
            for (size_t j = 0; j < kGroup; ++j) {
                if (words[j] == key && fullMatch(p + 4 * j)) {
                    return data + p + 4 * j;
                }
            }
        }
    }
    for (; p <= lastCandidate; p += 4) {
        if (fullMatch(p)) {
            return data + p;
        }
    }
    return nullptr;
}

const uint8_t* PieceReader::NearestUniformMatch(const uint8_t* data, size_t lastCandidate) const {
    constexpr size_t kTailWords = CD_BLOCK_BYTES / 4;
    uint32_t frame;
    std::memcpy(&frame, m_tail.bytes, 4);
    const size_t lastStart = lastCandidate / 4;   // last candidate, in sample frames
    const size_t words = lastStart + kTailWords;  // frames a candidate's tail may cover
    const size_t expected = static_cast<size_t>(m_tail.expected) / 4;
    size_t best = SIZE_MAX;
    size_t bestDistance = SIZE_MAX;
    size_t runStart = 0;
    for (size_t i = 0; i <= words; ++i) {
        if (i < words) {
            uint32_t word;
            std::memcpy(&word, data + 4 * i, 4);
            if (word == frame) {
                continue;
            }
        }
        // The run [runStart, i) of the repeated frame holds a match at every start up to
        // i - kTailWords; the one nearest to the expected place is the expected place clamped
        // into that span.
        if (i - runStart >= kTailWords) {
            const size_t last = std::min(i - kTailWords, lastStart);
            if (runStart <= last) {
                const size_t c = std::clamp(expected, runStart, last);
                const size_t distance = c > expected ? c - expected : expected - c;
                if (distance < bestDistance) {
                    best = c;
                    bestDistance = distance;
                }
            }
        }
        runStart = i + 1;
    }
    return best == SIZE_MAX ? nullptr : data + 4 * best;
}

void PieceReader::Remember(const uint8_t* delivered, size_t bytes) {
    if (bytes >= HISTORY_BYTES) {
        std::memcpy(m_history, delivered + bytes - HISTORY_BYTES, HISTORY_BYTES);
        m_historyLength = HISTORY_BYTES;
        return;
    }
    const size_t keep = std::min(m_historyLength, HISTORY_BYTES - bytes);
    std::memmove(m_history, m_history + m_historyLength - keep, keep);
    std::memcpy(m_history + keep, delivered, bytes);
    m_historyLength = keep + bytes;
}

bool PieceReader::AgreesWithHistory(const uint8_t* data, size_t p) const {
    const size_t before = m_historyLength > CD_BLOCK_BYTES ? m_historyLength - CD_BLOCK_BYTES : 0;
    const size_t n = std::min(p, before);
    return std::memcmp(data + p - n, m_history + before - n, n) == 0;
}

const uint8_t* PieceReader::NearestPeriodicMatch(const uint8_t* data, size_t lastCandidate,
                                                 const uint8_t* first) {
    if (m_matches.capacity() == 0) {
        m_matches.reserve(static_cast<size_t>(m_drive.m_readBufferLength) * (CD_BLOCK_BYTES / 4) +
                          1);
    }
    m_matches.clear();
    for (const uint8_t* p = first; p != nullptr;
         p = FindTail(data, lastCandidate, static_cast<size_t>(p - data) + 4)) {
        m_matches.push_back(static_cast<uint32_t>(p - data));
    }
    // Nearest to the expected place first; of two as near, the earlier.
    const int64_t expected = m_tail.usual;
    std::stable_sort(m_matches.begin(), m_matches.end(), [expected](uint32_t a, uint32_t b) {
        return std::abs(int64_t{a} - expected) < std::abs(int64_t{b} - expected);
    });
    for (const uint32_t p : m_matches) {
        if (AgreesWithHistory(data, p)) {
            return data + p;
        }
    }
    return data + m_matches.front();
}

uint8_t PieceReader::Match(CCDBuffer& buffer, uint32_t start) {
    const uint8_t* data = buffer.ReadBuffer();
    const uint32_t m = buffer.TransferLen();
    if (!data || m < 2) {
        return 0;
    }
    // Candidates are the sample-frame positions p with p + 2352 < the end of the data; the first
    // one whose 2352 bytes equal the tail is the match.
    const size_t lastCandidate = static_cast<size_t>(m - 1) * CD_BLOCK_BYTES - 4;
    const uint8_t* match = FindTail(data, lastCandidate);
    if (!match) {
        return 0;
    }
    // A tail of one repeated sample frame (digital silence above all) matches anywhere in a run
    // of that frame, so the data cannot say where the drive positioned. Such a tail is matched
    // only in a read that covers the place where the drive is expected to have put it, and there
    // the match nearest to that place wins. Taking the first match would add silence at seams
    // inside a silent stretch, and a window widened after a miss would jump back by up to the
    // whole widening, cutting as much audio from the end of the range. Only matches that leave
    // at least one whole block after the tail are of use.
    // At the end of the audio the stream may already be where the drive cannot go on (the
    // first read of the range landed late): the match nearest to the end is all there is.
    const bool reachesEnd = int64_t{start} + m >= int64_t{m_drive.m_endOfAudio};
    if (m_tail.uniform) {
        const size_t lastUseful =
            std::min(lastCandidate, static_cast<size_t>(m - 2) * CD_BLOCK_BYTES);
        if (m_tail.expected < 0 ||
            (static_cast<size_t>(m_tail.expected) > lastUseful && !reachesEnd)) {
            return 0;
        }
        match = NearestUniformMatch(data, lastUseful);
        if (!match) {
            return 0;
        }
    } else if (static_cast<int64_t>(match - data) != m_tail.usual &&
               FindTail(data, lastCandidate, static_cast<size_t>(match - data) + 4)) {
        // Periodic audio (a tone, a square wave, a loop) holds its tail many times over, and
        // the first occurrence may lie a period or more before the right one. The audio before
        // the tail rules out the matches it disagrees with; of the rest, the one nearest to
        // where the drive usually puts the tail wins, which is right while the drive's
        // positioning varies by less than the period. That needs the expected place inside
        // the data: otherwise a wider read is tried. (A first match at the expected place is
        // also the nearest: no other needs looking for, which keeps an exact drive's reads
        // cheap.)
        if (m_tail.usual < 0 ||
            (static_cast<size_t>(m_tail.usual) > lastCandidate && !reachesEnd)) {
            return 0;
        }
        match = NearestPeriodicMatch(data, lastCandidate, match);
    }
    const uint32_t offset = static_cast<uint32_t>(match - data) + CD_BLOCK_BYTES;
    const uint32_t q = (offset + CD_BLOCK_BYTES - 1) / CD_BLOCK_BYTES;
    if (m <= q) {
        return 0;
    }
    buffer.SetSyncOffset(offset);
    buffer.SetSyncTransferLength(m - q);
    return 1;
}
