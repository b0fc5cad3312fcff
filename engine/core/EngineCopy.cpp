// Copying a range of the disc into a sound file: the range is read piece by piece with
// re-synchronisation, each piece translated into the output format and written; a stop or a read
// error still ends with a valid header for what was written, a failed write with no file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDTimeList.h"
#include "engine/drives/CDRom.h"
#include "engine/files/ZylSndFile.h"
#include "engine/interface/Interface.h"
#include "engine/verify/AudioTap.h"
#include "engine/verify/ReadOffset.h"

namespace {

constexpr uint32_t kSilenceBufferBytes = 1024;
constexpr uint32_t kEngineNoDrive = 1;
constexpr uint32_t kEngineNoMemory = 3;
constexpr uint32_t kEngineInvalidRange = 4;
constexpr uint32_t kCDOutsideAudio = 2;

bool IgnorableOpenError(const CZylFileErr& err) {
    return err.GetGeneralError() == ZYL_FILE_UNRECOGNIZED ||
           err.GetGeneralError() == ZYL_FILE_UNSUPPORTED;
}

// A disk file whose writing failed once it was emptied is removed: after a failed write (a full
// disk, a size limit) bytes may have reached the disk that its header does not count, and the
// header itself may not have been rewritten, so what is left would describe other audio than it
// holds. Only a plain file is removed: never a device, a pipe or a link. A memory file stays with
// its owner.
void RemoveUnfinished(CZylSndFile& file) {
    file.Close();
    char* name = nullptr;
    file.GetFilename(name);
    if (name == nullptr || std::strcmp(name, ZYL_MEMFILE_NAME) == 0) {
        return;
    }
    std::error_code ec;
    if (std::filesystem::symlink_status(name, ec).type() == std::filesystem::file_type::regular) {
        std::filesystem::remove(name, ec);
    }
}

// Samples gathered into writes of a megabyte: a copy that leaves the disc's samples as they are
// writes them in few large pieces, so that saving runs at the speed of a plain file copy. A
// failed write is reported for the batch, whose samples then count as not written.
class WriteBatch {
  public:
    CZylErr Add(CZylSndFile& file, const uint8_t* data, uint32_t bytes) {
        if (!m_buffer) {
            m_buffer.reset(new (std::nothrow) uint8_t[kBytes]);
            if (!m_buffer) {
                return file.WriteSampleData(data, bytes);
            }
        }
        if (m_used + bytes > kBytes) {
            CZylErr err = Flush(file);
            if (err) {
                return err;
            }
        }
        if (bytes > kBytes) {
            return file.WriteSampleData(data, bytes);
        }
        std::memcpy(m_buffer.get() + m_used, data, bytes);
        m_used += bytes;
        return CZylErr();
    }
    CZylErr Flush(CZylSndFile& file) {
        const uint32_t used = m_used;
        m_used = 0;
        return used == 0 ? CZylErr() : CZylErr(file.WriteSampleData(m_buffer.get(), used));
    }

  private:
    static constexpr uint32_t kBytes = 1u << 20;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_used = 0;
};

}  // namespace

CZylErr CEngine::CopyToFile(const CCDTime& start, const CCDTime& end, CZylSndFile& file,
                            uint8_t* block, uint32_t blockSize) {
    const CopyRange range{&start, &end};
    return _CopyRanges(&range, 1, file, block, blockSize);
}

CZylErr CEngine::CopyListToFile(CCDTimeList& list, CZylSndFile& file) {
    // The list's ranges one after another into the one file.
    std::vector<CopyRange> ranges(list.GetListSize());
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        list.GetAt(i, ranges[i].start, ranges[i].end);
        if (ranges[i].start == nullptr || ranges[i].end == nullptr) {
            return CZylEngineErr(0, kEngineInvalidRange);
        }
    }
    if (ranges.empty()) {
        return CZylEngineErr(0, kEngineInvalidRange);
    }
    return _CopyRanges(ranges.data(), ranges.size(), file, nullptr, 0);
}

CZylErr CEngine::_CopyRanges(const CopyRange* ranges, size_t count, CZylSndFile& file,
                             uint8_t* block, uint32_t blockSize) {
    // Without a drive there is nothing to read; the file is left as it was.
    if (m_currentDrive == nullptr || m_interface == nullptr) {
        return CZylEngineErr(0, kEngineNoDrive);
    }
    // A range that ends before it starts holds no audio: refused before the file is touched.
    for (size_t i = 0; i < count; ++i) {
        if (*ranges[i].end < *ranges[i].start) {
            return CZylEngineErr(0, kEngineInvalidRange);
        }
    }
    ResetTrimState();

    // A disk file that did not exist before and is left without audio by a failed start is
    // removed again; an existing one is left as it was until it has been emptied.
    char* name = nullptr;
    file.GetFilename(name);
    std::error_code ec;
    const bool existed =
        name != nullptr && std::strcmp(name, ZYL_MEMFILE_NAME) != 0 &&
        std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;

    CZylFileErr opened = file.Open(block, blockSize);
    if (opened && !IgnorableOpenError(opened)) {
        return opened;
    }

    m_engineStatus = 0;
    uint16_t readLength = 0;
    m_interface->GetReadBufferLength(m_currentDriveId, readLength);
    const uint32_t pieceBlocks = std::max<uint32_t>(readLength, 1);
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[pieceBlocks * CD_BLOCK_BYTES]);
    CZylErr result = output ? file.SetDataFormat(IsStereo(), m_sampleRate, m_sampleSize)
                            : CZylErr(CZylEngineErr(0, kEngineNoMemory));
    if (result) {
        if (existed) {
            file.Close();
        } else {
            RemoveUnfinished(file);
        }
        return result;
    }
    result = file.ClearData();
    if (result) {
        RemoveUnfinished(file);
        return result;
    }

    uint8_t silence[kSilenceBufferBytes];
    const uint16_t flags = file.GetFormatFlags();
    std::fill_n(silence, sizeof silence,
                ((flags & FormatUnsigned8) && m_sampleSize == 8) ? 0x80 : 0x00);

    CZylErr loopError;
    for (size_t i = 0; i < count && !loopError && !(m_engineStatus & EngineStatusStop); ++i) {
        loopError =
            _CopyRange(*ranges[i].start, *ranges[i].end, file, output.get(), pieceBlocks, silence);
    }

    result = file.WriteSoundHeader();
    if (!result) {
        result = file.Close();
    }
    if (result || (loopError && loopError.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE)) {
        RemoveUnfinished(file);
    }
    return loopError ? loopError : result;
}

CZylErr CEngine::_CopyRange(const CCDTime& start, const CCDTime& end, CZylSndFile& file,
                            uint8_t* output, uint32_t pieceBlocks, const uint8_t* silence) {
    int32_t first = 0;
    int32_t last = 0;
    start.GetTime(first);
    end.GetTime(last);
    m_copyPosition = static_cast<uint32_t>(std::max(first, 0));
    const uint32_t endBlock = static_cast<uint32_t>(std::max(last, 0));

    const bool unchanged = _TranslationIsIdentity(file.GetFormatFlags());
    WriteBatch batch;
    CZylErr loopError =
        _ReadPieces(endBlock, pieceBlocks, [&](const uint8_t* data, uint32_t blocks) {
            if (unchanged) {
                // The file takes the disc's own samples: they are gathered into large writes.
                return batch.Add(file, data, blocks * CD_BLOCK_BYTES);
            }
            // The drive never delivers more than it was asked for; should it, the piece is
            // translated a buffer at a time so that nothing it delivered is lost.
            CZylErr error;
            for (uint32_t done = 0; done < blocks && !error;) {
                const uint32_t chunk = std::min(blocks - done, pieceBlocks);
                uint32_t outLength = 0;
                uint32_t silenceBytes = 0;
                ProcessData(data + done * CD_BLOCK_BYTES, chunk * CD_BLOCK_BYTES, output, outLength,
                            silenceBytes, file.GetFormatFlags());
                if (outLength != 0) {
                    if (m_trimSilence) {
                        while (silenceBytes != 0 && !error) {
                            const uint32_t n = std::min(silenceBytes, kSilenceBufferBytes);
                            error = file.WriteSampleData(silence, n);
                            silenceBytes -= n;
                        }
                    }
                    if (!error) {
                        error = file.WriteSampleData(output, outLength);
                    }
                }
                done += chunk;
            }
            return error;
        });
    if (!loopError || loopError.GetGeneralErrorClass() != ZYL_ERRCLASS_FILE) {
        // What was copied reaches the file, however the range ended.
        const CZylErr flushed = batch.Flush(file);
        if (!loopError) {
            loopError = flushed;
        }
    }
    return loopError;
}

CZylErr CEngine::TapRange(const CCDTime& start, const CCDTime& end) {
    if (m_currentDrive == nullptr || m_interface == nullptr) {
        return CZylEngineErr(0, kEngineNoDrive);
    }
    m_engineStatus = 0;
    int32_t first = 0;
    int32_t last = 0;
    start.GetTime(first);
    end.GetTime(last);
    m_copyPosition = static_cast<uint32_t>(std::max(first, 0));
    const uint32_t endBlock = static_cast<uint32_t>(std::max(last, 0));
    uint16_t readLength = 0;
    m_interface->GetReadBufferLength(m_currentDriveId, readLength);
    const uint32_t pieceBlocks = std::max<uint32_t>(readLength, 1);

    // The tap sees every piece; nothing else is done with the audio.
    return _ReadPieces(endBlock, pieceBlocks, [](const uint8_t*, uint32_t) { return CZylErr(); });
}

CZylErr CEngine::_ReadPieces(uint32_t endBlock, uint32_t pieceBlocks,
                             const std::function<CZylErr(const uint8_t*, uint32_t)>& use) {
    m_currentDrive->SetAudioReadMode();
    CCDBuffer buffer;
    CReadOffsetReader reader(*m_currentDrive, buffer, m_readOffset);
    CZylErr error;
    while (m_copyPosition < endBlock) {
        if (m_engineStatus & EngineStatusStop) {
            break;
        }
        if (m_engineStatus & EngineStatusPause) {
            _WaitWhilePaused();
            continue;
        }
        const uint8_t* data = nullptr;
        uint32_t delivered = 0;
        if ((error = reader.Read(m_copyPosition, pieceBlocks, data, delivered))) {
            break;
        }
        const uint32_t blocks = std::min(delivered, endBlock - m_copyPosition);
        // A piece of nothing before the end of the range: the range runs past the audio.
        if (blocks == 0) {
            error = CZylCDRomErr(0, kCDOutsideAudio);
            break;
        }
        // The taps see the disc's own audio before it is translated.
        if (m_audioTap != nullptr) {
            m_audioTap->OnAudio(data, size_t{blocks} * CD_BLOCK_BYTES);
        }
        if ((error = use(data, blocks))) {
            break;
        }
        CallYield();
        m_copyPosition += blocks;
        if (m_eventSink) {
            m_eventSink(m_eventContext,
                        ZylCopyEvent{ZylEventProgress, m_copyPosition, endBlock, 0});
        }
    }
    m_currentDrive->SetNormalReadMode();
    return error;
}

CZylErr CEngine::GetCopyProgress(CCDTime& position) {
    position.SetTime(static_cast<int32_t>(m_copyPosition));
    return CZylEngineErr();
}
