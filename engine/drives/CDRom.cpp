#include "engine/drives/CDRom.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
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

}  // namespace

CCDRom::CCDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield)
    : m_driveId(driveId), m_interface(interface), m_yield(yield) {
    m_silentRecord.data = m_silentBlock;
    m_silentRecord.capacity = 1;
    m_silentRecord.delivered = 1;
    result = m_interface->OpenDrive(m_driveId);
    if (!result) {
        m_interface->GetReadBufferLength(m_driveId, m_readBufferLength);
    }
}

CCDRom::~CCDRom() {
    m_interface->CloseDrive(m_driveId);
}

CZylErr CCDRom::GetCDStatus(uint32_t& status) {
    return m_interface->GetDriveStatus(m_driveId, status);
}

CZylErr CCDRom::GetCDToc(CCDToc& toc) {
    CZylErr result = m_interface->GetTOC(m_driveId, toc);
    if (!result && toc.TocValid()) {
        if (toc.NumDataTracks() > 0 && toc.NumAudioTracks() > 0) {
            _ReadSessionInfo(toc);
        }
        m_endOfAudio = toc.AudioEndBlock();
    }
    return result;
}

void CCDRom::_ReadSessionInfo(CCDToc& toc) {
    // READ TOC format 1 (session information): the last session's number and first track. A
    // drive that does not know the format has one session as far as reading goes.
    const uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40};
    uint8_t reply[12] = {};
    if (!_PassThrough(m_interface, m_driveId, cdb, sizeof(cdb), reply, sizeof(reply))) {
        toc.SetSessionInfo(reply[3], reply[6]);
    }
}

CZylErr CCDRom::ModeSelect(uint8_t cdbByte1, void* data, uint32_t length) {
    return m_interface->ModeSelect(m_driveId, cdbByte1, data, length);
}

CZylErr CCDRom::GetDeviceBlockSize(uint32_t& size) {
    return m_interface->GetDeviceBlockSize(m_driveId, size);
}

CZylErr CCDRom::SetDeviceBlockSize(uint32_t size) {
    return m_interface->SetDeviceBlockSize(m_driveId, size);
}

CZylErr CCDRom::PresyncOn() {
    m_presync = 1;
    return CZylCDRomErr();
}

CZylErr CCDRom::PresyncOff() {
    m_presync = 0;
    return CZylCDRomErr();
}

uint8_t CCDRom::AlwaysPresync() {
    return 0;
}

CZylErr CCDRom::SetAudioReadMode() {
    m_lastDelivered = -1;
    m_tailSilent = 0;
    m_tailUniform = 0;
    m_drift = 0;
    m_historyLength = 0;
    m_lastError = 0;
    m_errorSum = 0;
    m_errorCount = 0;
    return CZylCDRomErr();
}

CZylErr CCDRom::SetNormalReadMode() {
    return CZylCDRomErr();
}

CZylErr CCDRom::ReleaseBuffer(CCDBuffer&) {
    return CZylCDRomErr();
}

CZylErr CCDRom::PlayAudio(const CCDTime& start, const CCDTime& end) {
    int32_t first = 0;
    int32_t last = 0;
    start.GetTime(first);
    end.GetTime(last);
    if (m_endOfAudio > 0 && last >= static_cast<int32_t>(m_endOfAudio)) {
        last = static_cast<int32_t>(m_endOfAudio) - 1;
    }
    return m_interface->PlayAudio(m_driveId, static_cast<uint32_t>(std::max(first, 0)),
                                  static_cast<uint32_t>(std::max(last, 0)));
}

CZylErr CCDRom::Stop() {
    return m_interface->Stop(m_driveId);
}

CZylErr CCDRom::Pause() {
    return m_interface->Pause(m_driveId);
}

CZylErr CCDRom::Resume() {
    return m_interface->Resume(m_driveId);
}

CZylErr CCDRom::Eject() {
    return m_interface->Eject(m_driveId);
}

CZylErr CCDRom::GetPlaybackTime(CCDTime& time) {
    uint32_t block = 0;
    CZylErr result = m_interface->GetPlaybackPosition(m_driveId, block);
    if (!result) {
        time.SetTime(static_cast<int32_t>(block));
    }
    return result;
}

CZylErr CCDRom::GetCDVolume(uint16_t& volume) {
    return m_interface->GetCDVolume(m_driveId, volume);
}

CZylErr CCDRom::SetCDVolume(uint16_t volume) {
    return m_interface->SetCDVolume(m_driveId, volume);
}

CZylErr CCDRom::ReadAudioData(CCDBuffer& buffer, uint32_t start, uint16_t count) {
    const int64_t end = m_endOfAudio;
    const int64_t s = start;
    if (s > end) {
        return CZylCDRomErr(0, kOutsideAudio);
    }
    CZylErr result = CZylCDRomErr();
    if (s == end) {
        // Nothing is left before the lead-out: an empty piece, whatever the presync setting.
        _DeliverNothing(buffer);
        return result;
    }
    if (m_lastBlockSyn && m_tailSilent && m_lastDelivered != -1) {
        // The previous piece already reached the substituted block: all that follows it up to
        // the lead-out is that block's silence. (A new read could not be matched: its silence
        // would begin at another sample frame whenever the drive positions by varying frames.)
        _DeliverSilence(buffer);
        m_lastDelivered = static_cast<int32_t>(s);
        return result;
    }
    uint32_t w = std::min<uint32_t>(count, m_readBufferLength);
    int tries = 0;
    int busyInARow = 0;
    int32_t overlap = m_defaultOverlap;
    bool widened = false;
    bool needsSync = false;
    int64_t r = s;
    uint32_t n = 0;
    // Bytes of real data before the substituted block in the buffer, when there is one.
    size_t silentFrom = SIZE_MAX;

    // The first piece of a range, and each one after digital silence (whose tail matches
    // anywhere), is read where it starts and placed by the first-read check instead of being
    // joined onto the one before.
    const bool place = m_presync && m_checkFirstRead && (m_lastDelivered == -1 || m_tailUniform);

    while (tries < kMaxTries) {
        bool substituted = false;
        silentFrom = SIZE_MAX;
        if ((m_presync == 0 && tries == 0) || m_lastDelivered == -1 || place) {
            if (s + w > end) {
                w = static_cast<uint32_t>(end - s);
            }
            r = s;
            n = w;
            if (n == 0) {
                _DeliverNothing(buffer);
                return result;
            }
        } else {
            needsSync = true;
            r = s + m_drift - overlap;
            // Never before the first block, however early the drive delivers.
            if ((overlap > 0 && s < overlap) || r < 0) {
                r = 0;
            }
            if (r >= end) {
                n = 0;
            } else {
                n = w;
                if (r + w > end) {
                    n = static_cast<uint32_t>(end - r);
                }
            }
            if (n == 0 || overlap < -m_overlapLimit) {
                overlap = m_defaultOverlap;
                widened = false;
                _Emit(ZylEventRetry, s, w);
                tries++;
                continue;
            }
        }

        bool doRead = true;
        if (m_lastBlockSyn && r + n == end) {
            substituted = true;
            n -= 1;
            doRead = n > 0;
        }

        if (doRead) {
            result = RawAudioRead(buffer, static_cast<uint32_t>(r), static_cast<uint16_t>(n));
            if (!result) {
                result = AwaitRead();
            }
            ++m_readStats.reads;
            if (result) {
                ++m_readStats.failed;
                if (result.GetGeneralError() == kTransferTooLarge) {
                    m_readBufferLength--;
                    if (w > 0) {
                        w--;
                    }
                    if (m_readBufferLength == 0 || w == 0) {
                        return result;
                    }
                    uint16_t length = m_readBufferLength;
                    m_interface->Ioctl(m_driveId, ZYL_IOCTL_SETREADLENGTH, &length);
                    _Emit(ZylEventRetry, r, n);
                    continue;
                }
                if (_MediumMayHaveChanged(result)) {
                    // The disc may not be the one the range belongs to: reading on would join
                    // another disc's audio to it.
                    _Emit(ZylEventDiscChanged, r, n);
                    return result;
                }
                // BUSY says "ask again", not that the read failed: it uses up no attempt while
                // the drive comes back within a while.
                if (result.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI &&
                    result.GetGeneralError() == ZYLDRV_BUSY && busyInARow < kBusyRetries) {
                    busyInARow++;
                    _Emit(ZylEventBusy, r, n);
                    CallYield();
                    std::this_thread::sleep_for(kBusyWait);
                    continue;
                }
                busyInARow = 0;
                _Emit(ZylEventError, r, n);
                tries++;
                continue;
            }
            busyInARow = 0;
            _Emit(ZylEventRead, r, n);
        }

        if (doRead && !result && buffer.TransferLen() == 0) {
            // A good read that delivered nothing (a bridge reporting the whole transfer as
            // residual) holds no audio to deliver or to match: it is a failed attempt.
            result = CZylOSAPIErr(0, ZYLDRV_OS_ERROR);
            _Emit(ZylEventError, r, n);
            tries++;
            continue;
        }

        if (substituted) {
            CDBuffer* record = buffer.GetRecord();
            if (doRead && record->delivered < n) {
                // A short transfer ended before the unreadable block: the blocks it left out
                // are read next time, so no silence stands in for them.
                substituted = false;
            } else if (doRead && record->delivered < record->capacity) {
                // The silence stands for the block after the n read, the one before the
                // lead-out.
                silentFrom = static_cast<size_t>(n) * CD_BLOCK_BYTES;
                std::memset(record->data + silentFrom, 0, CD_BLOCK_BYTES);
                record->delivered = n + 1;
            } else if (doRead) {
                substituted = false;
            } else {
                // The one block asked for is the unreadable one: it is delivered as silence.
                _DeliverSilence(buffer);
                silentFrom = 0;
            }
        }

        if (result) {
            _Emit(ZylEventError, r, n);
            tries++;
            continue;
        }

        if (!needsSync) {
            buffer.SetSyncOffset(0);
            buffer.SetSyncTransferLength(buffer.TransferLen());
            if (place && !substituted) {
                m_firstRead.Confirm(
                    [this](CCDBuffer& b, uint32_t at, uint16_t blocks) {
                        CZylErr e = RawAudioRead(b, at, blocks);
                        for (uint8_t busy = 1; !e && busy && !RawReadStatus(busy);) {
                            CallYield();
                        }
                        return e;
                    },
                    buffer, static_cast<uint32_t>(s), r, n);
            }
            break;
        }
        // Where the tail lies in the new data if the drive positions as it did last time, and
        // where if it positions with its usual error.
        const int64_t exactTail =
            m_streamEnd - static_cast<int64_t>(CD_BLOCK_BYTES) - r * CD_BLOCK_BYTES;
        m_expectedTail = exactTail - m_lastError;
        m_usualTail = exactTail - (m_errorCount > 0 ? m_errorSum / m_errorCount / 4 * 4 : 0);
        if (SyncCDData(buffer, static_cast<uint32_t>(r), n)) {
            // The drive's error: where the piece began against where block s begins in the read.
            const int64_t error =
                static_cast<int64_t>(buffer.SyncOffset()) - (s - r) * int64_t{CD_BLOCK_BYTES};
            _Emit(ZylEventHit, r, n, static_cast<int32_t>(error / 4));
            break;
        }
        _Emit(ZylEventMiss, r, n);
        result = CZylCDRomErr(0, kCannotResync);
        ++m_readStats.misses;
        if (!widened) {
            widened = true;
            overlap = m_wideOverlap - m_drift;
            m_drift = 0;
        } else {
            // At least one block a step, so that the window always moves on.
            overlap -= std::max<int32_t>(m_readBufferLength / 3, 1);
        }
    }
    if (tries >= kMaxTries) {
        // Attempts that were all abandoned before reading leave no error behind; they delivered
        // nothing all the same.
        if (!result) {
            result = CZylCDRomErr(0, kCannotResync);
        }
        return result;
    }

    const uint32_t k = buffer.SyncTransferLength();
    m_tailSilent = buffer.SyncOffset() + static_cast<size_t>(k) * CD_BLOCK_BYTES > silentFrom;
    const uint8_t* delivered = buffer.ReadBuffer() + buffer.SyncOffset();
    std::memcpy(m_previousTail,
                delivered + static_cast<size_t>(k) * CD_BLOCK_BYTES - CD_BLOCK_BYTES,
                CD_BLOCK_BYTES);
    m_tailUniform = 1;
    for (size_t i = 4; i < CD_BLOCK_BYTES && m_tailUniform; i += 4) {
        m_tailUniform = std::memcmp(m_previousTail, m_previousTail + i, 4) == 0;
    }
    m_lastDelivered = static_cast<int32_t>(s + k - 1);
    if (needsSync) {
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
    _Remember(delivered, static_cast<size_t>(k) * CD_BLOCK_BYTES);
    m_drift = static_cast<int32_t>(buffer.SyncOffset() / CD_BLOCK_BYTES + r - s);
    return result;
}

CZylErr CCDRom::_SendRead(CCDBuffer& buffer, uint32_t start, uint16_t count, const uint8_t* cdb,
                          uint8_t cdbLength) {
    CSCSICommand command;
    GenericScsi& record = command.Record();
    std::memcpy(record.cdb, cdb, cdbLength);
    record.cdbLength = cdbLength;
    record.dataLength = static_cast<uint32_t>(count) * CD_BLOCK_BYTES;
    record.senseLength = 0;
    return m_interface->ReadAudioData(m_driveId, command, buffer, start, count);
}

CZylErr CCDRom::_SendRead10(CCDBuffer& buffer, uint32_t start, uint16_t count, uint8_t opcode) {
    const uint8_t cdb[10] = {opcode,
                             0,
                             static_cast<uint8_t>(start >> 24),
                             static_cast<uint8_t>(start >> 16),
                             static_cast<uint8_t>(start >> 8),
                             static_cast<uint8_t>(start),
                             0,
                             0,
                             static_cast<uint8_t>(count),
                             0};
    return _SendRead(buffer, start, count, cdb, sizeof(cdb));
}

CZylErr CCDRom::_PassThrough(CInterface* interface, uint32_t driveId, const uint8_t* cdb,
                             uint8_t cdbLength, void* data, uint32_t length) {
    GenericScsi record = {};
    std::memcpy(record.cdb, cdb, cdbLength);
    record.cdbLength = cdbLength;
    record.data = data;
    record.dataLength = length;
    return interface->Ioctl(driveId, ZYL_IOCTL_PASSTHROUGH, &record);
}

CZylErr CCDRom::AwaitRead() {
    uint8_t busy = 0;
    CZylErr status;
    while (!(status = RawReadStatus(busy)) && busy) {
        CallYield();
        busy = 0;
    }
    // A module that reads synchronously has nothing to report here. One that reads in the
    // background (the forwarding module) reports the read's own failure when it ends: that is
    // the read's result, or its buffer would be taken for audio.
    return status;
}

CZylErr CCDRom::_CheckReadStatus(uint8_t& busy) {
    uint32_t status = 0;
    CZylErr result = m_interface->CheckReadStatus(m_driveId, status);
    busy = status == 1 ? 1 : 0;
    return result;
}

bool CCDRom::_MediumMayHaveChanged(const CZylErr& error) {
    if (error.GetGeneralErrorClass() != ZYL_ERRCLASS_OSAPI ||
        error.GetGeneralError() != ZYLDRV_CHECK_CONDITION || error.ExtendedInfoLength() < 3) {
        return false;
    }
    const CZylOSAPIErr driverError(error);
    return (driverError.GetExtendedInfo()[2] & 0x0F) == kSenseUnitAttention;
}

void CCDRom::_DeliverSilence(CCDBuffer& buffer) {
    std::memset(m_silentBlock, 0, sizeof(m_silentBlock));
    m_silentRecord.delivered = 1;
    buffer.SetBuffer(&m_silentRecord);
    buffer.SetSyncOffset(0);
    buffer.SetSyncTransferLength(1);
}

void CCDRom::_DeliverNothing(CCDBuffer& buffer) {
    buffer.SetBuffer(nullptr);
    buffer.SetSyncOffset(0);
    buffer.SetSyncTransferLength(0);
}

namespace {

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

const uint8_t* CCDRom::_FindTail(const uint8_t* data, size_t lastCandidate, size_t from) const {
    // A full match holds every frame of the tail, so positions are first filtered on the tail's
    // loudest frame, which few positions share, eight positions at a time; each survivor is then
    // compared in full. Positions are taken in order, so the first full match is found, exactly
    // as by comparing the whole tail at every position.
    constexpr size_t kFrames = CD_BLOCK_BYTES / 4;
    size_t keyFrame = 0;
    uint32_t loudest = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        const uint32_t loudness = Loudness(LoadWord(m_previousTail + 4 * i));
        if (loudness > loudest) {
            loudest = loudness;
            keyFrame = i;
        }
    }
    const uint32_t key = LoadWord(m_previousTail + 4 * keyFrame);
    const uint8_t* keyData = data + 4 * keyFrame;
    auto fullMatch = [&](size_t p) {
        return LoadWord(keyData + p) == key &&
               std::memcmp(data + p, m_previousTail, CD_BLOCK_BYTES) == 0;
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

const uint8_t* CCDRom::_NearestUniformMatch(const uint8_t* data, size_t lastCandidate) const {
    constexpr size_t kTailWords = CD_BLOCK_BYTES / 4;
    uint32_t frame;
    std::memcpy(&frame, m_previousTail, 4);
    const size_t lastStart = lastCandidate / 4;   // last candidate, in sample frames
    const size_t words = lastStart + kTailWords;  // frames a candidate's tail may cover
    const size_t expected = static_cast<size_t>(m_expectedTail) / 4;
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

void CCDRom::_Remember(const uint8_t* delivered, size_t bytes) {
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

bool CCDRom::_AgreesWithHistory(const uint8_t* data, size_t p) const {
    const size_t before = m_historyLength > CD_BLOCK_BYTES ? m_historyLength - CD_BLOCK_BYTES : 0;
    const size_t n = std::min(p, before);
    return std::memcmp(data + p - n, m_history + before - n, n) == 0;
}

const uint8_t* CCDRom::_NearestPeriodicMatch(const uint8_t* data, size_t lastCandidate,
                                             const uint8_t* first) {
    if (m_matches.capacity() == 0) {
        m_matches.reserve(static_cast<size_t>(m_readBufferLength) * (CD_BLOCK_BYTES / 4) + 1);
    }
    m_matches.clear();
    for (const uint8_t* p = first; p != nullptr;
         p = _FindTail(data, lastCandidate, static_cast<size_t>(p - data) + 4)) {
        m_matches.push_back(static_cast<uint32_t>(p - data));
    }
    // Nearest to the expected place first; of two as near, the earlier.
    const int64_t expected = m_usualTail;
    std::stable_sort(m_matches.begin(), m_matches.end(), [expected](uint32_t a, uint32_t b) {
        return std::abs(int64_t{a} - expected) < std::abs(int64_t{b} - expected);
    });
    for (const uint32_t p : m_matches) {
        if (_AgreesWithHistory(data, p)) {
            return data + p;
        }
    }
    return data + m_matches.front();
}

uint8_t CCDRom::SyncCDData(CCDBuffer& buffer, uint32_t start, uint32_t) {
    const uint8_t* data = buffer.ReadBuffer();
    const uint32_t m = buffer.TransferLen();
    if (!data || m < 2) {
        return 0;
    }
    // Candidates are the sample-frame positions p with p + 2352 < the end of the data; the first
    // one whose 2352 bytes equal the tail is the match.
    const size_t lastCandidate = static_cast<size_t>(m - 1) * CD_BLOCK_BYTES - 4;
    const uint8_t* match = _FindTail(data, lastCandidate);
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
    const bool reachesEnd = int64_t{start} + m >= int64_t{m_endOfAudio};
    if (m_tailUniform) {
        const size_t lastUseful =
            std::min(lastCandidate, static_cast<size_t>(m - 2) * CD_BLOCK_BYTES);
        if (m_expectedTail < 0 ||
            (static_cast<size_t>(m_expectedTail) > lastUseful && !reachesEnd)) {
            return 0;
        }
        match = _NearestUniformMatch(data, lastUseful);
        if (!match) {
            return 0;
        }
    } else if (static_cast<int64_t>(match - data) != m_usualTail &&
               _FindTail(data, lastCandidate, static_cast<size_t>(match - data) + 4)) {
        // Periodic audio (a tone, a square wave, a loop) holds its tail many times over, and
        // the first occurrence may lie a period or more before the right one. The audio before
        // the tail rules out the matches it disagrees with; of the rest, the one nearest to
        // where the drive usually puts the tail wins, which is right while the drive's
        // positioning varies by less than the period. That needs the expected place inside
        // the data: otherwise a wider read is tried. (A first match at the expected place is
        // also the nearest: no other needs looking for, which keeps an exact drive's reads
        // cheap.)
        if (m_usualTail < 0 || (static_cast<size_t>(m_usualTail) > lastCandidate && !reachesEnd)) {
            return 0;
        }
        match = _NearestPeriodicMatch(data, lastCandidate, match);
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
