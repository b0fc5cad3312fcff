// Copying a range of the disc into a sound file: the range is read piece by piece with
// re-synchronisation, each piece translated into the output format and written; a stop or a read
// error still ends with a valid header for what was written, a failed write with no file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/drives/CDRom.h"
#include "engine/files/ZylSndFile.h"
#include "engine/interface/Interface.h"
#include "engine/verify/AudioTap.h"
#include "engine/verify/ReadOffset.h"

namespace {

constexpr uint32_t kSilenceBufferBytes = 1024;
constexpr uint32_t kEngineNoDrive = 1;
constexpr uint32_t kEngineNoMemory = 3;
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

}  // namespace

CZylErr CEngine::CopyToFile(const CCDTime& start, const CCDTime& end, CZylSndFile& file,
                            uint8_t* block, uint32_t blockSize) {
    // Without a drive there is nothing to read; the file is left as it was.
    if (m_currentDrive == nullptr || m_interface == nullptr) {
        return CZylEngineErr(0, kEngineNoDrive);
    }
    ResetTrimState();

    CZylFileErr opened = file.Open(block, blockSize);
    if (opened && !IgnorableOpenError(opened)) {
        return opened;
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
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[pieceBlocks * CD_BLOCK_BYTES]);
    if (!output) {
        return CZylEngineErr(0, kEngineNoMemory);
    }

    m_currentDrive->SetAudioReadMode();

    CZylErr result = file.SetDataFormat(IsStereo(), m_sampleRate, m_sampleSize);
    if (result) {
        m_currentDrive->SetNormalReadMode();
        return result;
    }
    result = file.ClearData();
    if (result) {
        m_currentDrive->SetNormalReadMode();
        RemoveUnfinished(file);
        return result;
    }

    uint8_t silence[kSilenceBufferBytes];
    const uint16_t flags = file.GetFormatFlags();
    std::fill_n(silence, sizeof silence,
                ((flags & FormatUnsigned8) && m_sampleSize == 8) ? 0x80 : 0x00);

    CCDBuffer buffer;
    CReadOffsetReader reader(*m_currentDrive, buffer, m_readOffset);
    CZylErr loopError;
    while (m_copyPosition < endBlock && !loopError) {
        if (m_engineStatus & EngineStatusPause) {
            CallYield();
            continue;
        }
        if (m_engineStatus & EngineStatusStop) {
            break;
        }
        const uint8_t* data = nullptr;
        uint32_t delivered = 0;
        loopError = reader.Read(m_copyPosition, pieceBlocks, data, delivered);
        if (loopError) {
            break;
        }
        uint32_t blocks = std::min(delivered, endBlock - m_copyPosition);
        // A piece of nothing before the end of the range: the range runs past the audio.
        if (blocks == 0) {
            loopError = CZylCDRomErr(0, kCDOutsideAudio);
            break;
        }
        // The taps see the disc's own audio before it is translated.
        if (m_audioTap != nullptr) {
            m_audioTap->OnAudio(data, size_t{blocks} * CD_BLOCK_BYTES);
        }

        // The drive never delivers more than it was asked for; should it, the piece is
        // translated a buffer at a time so that nothing it delivered is lost.
        for (uint32_t done = 0; done < blocks && !loopError;) {
            const uint32_t chunk = std::min(blocks - done, pieceBlocks);
            uint32_t outLength = 0;
            uint32_t silenceBytes = 0;
            ProcessData(data + done * CD_BLOCK_BYTES, chunk * CD_BLOCK_BYTES, output.get(),
                        outLength, silenceBytes, file.GetFormatFlags());
            if (outLength != 0) {
                if (m_trimSilence) {
                    while (silenceBytes != 0 && !loopError) {
                        const uint32_t n = std::min(silenceBytes, kSilenceBufferBytes);
                        loopError = file.WriteSampleData(silence, n);
                        silenceBytes -= n;
                    }
                }
                if (!loopError) {
                    loopError = file.WriteSampleData(output.get(), outLength);
                }
            }
            done += chunk;
        }
        if (loopError) {
            break;
        }
        CallYield();
        m_copyPosition += blocks;
    }

    m_currentDrive->SetNormalReadMode();
    result = file.WriteSoundHeader();
    if (!result) {
        result = file.Close();
    }
    if (result || (loopError && loopError.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE)) {
        RemoveUnfinished(file);
    }
    return loopError ? loopError : result;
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

    m_currentDrive->SetAudioReadMode();
    CCDBuffer buffer;
    CReadOffsetReader reader(*m_currentDrive, buffer, m_readOffset);
    CZylErr error;
    while (m_copyPosition < endBlock) {
        if (m_engineStatus & EngineStatusPause) {
            CallYield();
            continue;
        }
        if (m_engineStatus & EngineStatusStop) {
            break;
        }
        const uint8_t* data = nullptr;
        uint32_t delivered = 0;
        if ((error = reader.Read(m_copyPosition, pieceBlocks, data, delivered))) {
            break;
        }
        const uint32_t blocks = std::min(delivered, endBlock - m_copyPosition);
        if (blocks == 0) {
            error = CZylCDRomErr(0, kCDOutsideAudio);
            break;
        }
        if (m_audioTap != nullptr) {
            m_audioTap->OnAudio(data, size_t{blocks} * CD_BLOCK_BYTES);
        }
        CallYield();
        m_copyPosition += blocks;
    }
    m_currentDrive->SetNormalReadMode();
    return error;
}

CZylErr CEngine::CopyListToFile(CCDTimeList&, CZylSndFile&) {
    // Listed ranges are saved one file each, by the caller, with CopyToFile.
    return CZylEngineErr();
}

CZylErr CEngine::GetCopyProgress(CCDTime& position) {
    position.SetTime(static_cast<int32_t>(m_copyPosition));
    return CZylEngineErr();
}
