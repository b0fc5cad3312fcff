/*
 * Gives the sound formats their common behaviour: format checks, counted writes, durations and a
 * blocking playback loop. Writing and playback meet in m_dataBytes, which WriteCountedSamples
 * raises and PlaySoundA and GetTotalTime take as the amount of sound. OpenSound must succeed
 * before PlaySoundA, which pulls samples through the virtual ReadSampleData, so a format can hide
 * its own structure from the loop. The controls for pause, stop, resume and volume act on the same
 * m_soundOut and are meant to be reached from the yield function while PlaySoundA runs.
 */
#include "engine/files/ZylSndFile.h"

#include <cerrno>
#include <climits>
#include <memory>
#include <new>

#include "engine/disc/CDTime.h"
#include "engine/soundout/SoundOut.h"

namespace {

// Both limits are inclusive. At the upper one, 16-bit stereo comes to 384000 * 2 * 2 = 1536000
// bytes a second, well within 32 bits.
constexpr uint32_t kMinRate = 1000;
constexpr uint32_t kMaxRate = 384000;

void SetFrames(CCDTime& time, uint32_t milliseconds) {
    uint32_t frames = ZylSoundFrames(milliseconds);
    // Longer than a time can show: the longest time.
    if (frames > static_cast<uint32_t>(CCDTime::MAX_BLOCK)) {
        frames = static_cast<uint32_t>(CCDTime::MAX_BLOCK);
    }
    time.SetTime(static_cast<int32_t>(frames));
}

}  // namespace

uint32_t ZylSoundFrames(uint32_t milliseconds) {
    // Dividing first drops the unfinished step and keeps the product within 32 bits: 1039 ms gives
    // 25 steps and 75 frames, the same as 1000 ms.
    return milliseconds / 40 * 3;
}

CZylSndFile::CZylSndFile(const char* name, uint8_t mustExist) : CZylFile(name, mustExist) {}

CZylSndFile::~CZylSndFile() {
    // In a destructor this virtual call reaches this class's CloseSound, not an override in a
    // derived format.
    CloseSound();
}

bool CZylSndFile::IsPlayableFormat(uint32_t channels, uint32_t sampleRate, uint32_t sampleBits) {
    return (channels == 1 || channels == 2) && (sampleBits == 8 || sampleBits == 16) &&
           sampleRate >= kMinRate && sampleRate <= kMaxRate;
}

CZylFileErr CZylSndFile::SetDataFormat(uint8_t stereo, uint32_t sampleRate, uint16_t sampleBits) {
    // The check comes before the first assignment, so a refused format leaves the previous one
    // whole.
    if (!IsPlayableFormat(stereo ? 2 : 1, sampleRate, sampleBits)) {
        return CZylFileErr(0, ZYL_FILE_BADPARAM);
    }
    m_stereo = stereo;
    m_sampleRate = sampleRate;
    m_sampleBits = sampleBits;
    return CZylFileErr();
}

CZylFileErr CZylSndFile::SeekInSamples(int32_t offset, uint16_t origin, uint32_t dataOffset) {
    if (origin != ZYL_SEEK_SET) {
        return CZylFile::Seek(offset, origin);
    }
    // The sum is made in 64 bits because a large offset plus the header could pass the signed
    // 32-bit limit of the file's Seek. With samples at 44, offset 100 goes to 144.
    int64_t target = int64_t{offset} + dataOffset;
    if (target > INT32_MAX) {
        return CZylFileErr(EOVERFLOW, ZYL_FILE_SEEK);
    }
    return CZylFile::Seek(static_cast<int32_t>(target), ZYL_SEEK_SET);
}

CZylFileErr CZylSndFile::ClearWithHeader() {
    // The count is zeroed before the virtual WriteSoundHeader runs, so that the format's header
    // describes an empty file.
    m_dataBytes = 0;
    CZylFileErr err = CZylFile::ClearData();
    if (err) {
        return err;
    }
    return WriteSoundHeader();
}

CZylFileErr CZylSndFile::WriteCountedSamples(const void* src, uint32_t count) {
    CZylFileErr err = CZylFile::Write(src, count);
    if (!err) {
        // A failed write is not counted, so a header written later does not claim its bytes.
        m_dataBytes += count;
    }
    return err;
}

CZylFileErr CZylSndFile::WriteChunkPad(uint32_t dataOffset, uint32_t& pad) {
    // The pad is reported but not added to m_dataBytes. Five sample bytes from offset 44 put it at
    // 49; with an even count the file position is not touched.
    pad = m_dataBytes & 1;
    if (pad == 0) {
        return CZylFileErr();
    }
    CZylFileErr err = CZylFile::Seek(static_cast<int32_t>(dataOffset + m_dataBytes), ZYL_SEEK_SET);
    if (err) {
        return err;
    }
    const uint8_t zero = 0;
    return CZylFile::Write(&zero, 1);
}

uint16_t CZylSndFile::GetFormatFlags() {
    return 0;
}

CZylFileErr CZylSndFile::WriteSoundHeader() {
    return CZylFileErr();
}

CZylFileErr CZylSndFile::WriteSampleData(const void* src, uint32_t count) {
    return CZylFile::Write(src, count);
}

CZylFileErr CZylSndFile::ReadSampleData(void* dst, uint32_t count) {
    return CZylFile::Read(dst, count);
}

CZylFileErr CZylSndFile::GetTotalTime(CCDTime& time) {
    // The product is made in 64 bits and capped, since a rate taken from elsewhere need not have
    // passed IsPlayableFormat. CD audio gives 44100 * 2 * 2 = 176400 bytes a second.
    uint64_t perSecond = uint64_t{m_sampleRate} * (m_stereo ? 2 : 1) * (m_sampleBits == 16 ? 2 : 1);
    uint32_t rate = perSecond > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(perSecond);
    SetFrames(time, ZylBytesToMilliseconds(m_dataBytes, rate));
    return CZylFileErr();
}

CZylFileErr CZylSndFile::GetPlaybackTime(CCDTime& time) {
    if (m_soundOut == nullptr) {
        return CZylFileErr();
    }
    uint32_t milliseconds = 0;
    m_soundOut->GetBytePosition(milliseconds);
    SetFrames(time, milliseconds);
    return CZylFileErr();
}

CZylErr CZylSndFile::OpenSound(void (*yieldCallback)(), uint32_t reserved1, uint32_t reserved2) {
    if (!IsOpen()) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    m_yieldCallback = yieldCallback;
    m_reserved1 = reserved1;
    m_reserved2 = reserved2;
    // An earlier device is closed first; otherwise the pointer to it would be lost below.
    CloseSound();
    m_soundOut = new (std::nothrow) CSoundOut();
    if (m_soundOut == nullptr) {
        return CZylSoundOutErr(ENOMEM, ZYL_SOUND_NOMEM);
    }
    CZylSoundOutErr err = m_soundOut->OpenSoundDevice(m_stereo, m_sampleRate, m_sampleBits,
                                                      GetFormatFlags(), m_bufferBytes);
    if (err) {
        // A null m_soundOut is how the other methods know that playback is not open, so a device
        // that failed to open must not stay.
        delete m_soundOut;
        m_soundOut = nullptr;
    }
    return err;
}

CZylErr CZylSndFile::CloseSound() {
    if (m_soundOut != nullptr) {
        m_soundOut->CloseSoundDevice();
        delete m_soundOut;
        m_soundOut = nullptr;
    }
    return CZylErr();
}

CZylErr CZylSndFile::PlaySoundA() {
    if (!IsOpen()) {
        return CZylFileErr(0, ZYL_FILE_NOTOPEN);
    }
    if (m_soundOut == nullptr) {
        // Playback was never opened (or its open failed): there is no device to play on.
        return CZylSoundOutErr(0, ZYL_SOUND_NODEVICE);
    }
    uint32_t remaining = m_dataBytes;
    // The buffer starts as zeros, so a first read that fails outright does not play stray memory.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[m_bufferBytes]());
    if (buffer == nullptr) {
        return CZylSoundOutErr(ENOMEM, ZYL_SOUND_NOMEM);
    }
    while (remaining > 0) {
        uint32_t n = remaining < m_bufferBytes ? remaining : m_bufferBytes;
        // A short or failed read still plays the buffer: playback goes on to the end.
        ReadSampleData(buffer.get(), n);
        for (;;) {
            // The yield function may stop and close playback: look the device up each time.
            if (m_soundOut == nullptr) {
                return CZylSoundOutErr(0, ZYL_SOUND_STOPPED);
            }
            CZylSoundOutErr err = m_soundOut->WriteToSoundDevice(buffer.get(), n);
            if (!err) {
                break;
            }
            // Busy and paused are passing states: the same buffer is offered again after the yield
            // function has run. Without a yield function the loop spins until the device accepts
            // it.
            uint32_t code = err.GetGeneralError();
            if (code != ZYL_SOUND_BUSY && code != ZYL_SOUND_PAUSED) {
                return err;
            }
            if (m_yieldCallback != nullptr) {
                m_yieldCallback();
            }
        }
        remaining -= n;
    }
    // The last buffers may still be sounding after they were accepted, so the method waits for the
    // device. The pointer is tested on each turn because the yield function may close playback
    // here too.
    while (m_soundOut != nullptr && m_soundOut->SoundDeviceBusy()) {
        if (m_yieldCallback != nullptr) {
            m_yieldCallback();
        }
    }
    return CZylErr();
}

CZylErr CZylSndFile::PauseSound() {
    // Without a device this and the other controls do nothing and still report success.
    if (m_soundOut != nullptr) {
        m_soundOut->Pause();
    }
    return CZylErr();
}

CZylErr CZylSndFile::StopSound() {
    if (m_soundOut != nullptr) {
        m_soundOut->Stop();
    }
    return CZylErr();
}

CZylErr CZylSndFile::ResumeSound() {
    if (m_soundOut != nullptr) {
        m_soundOut->Resume();
    }
    return CZylErr();
}

CZylErr CZylSndFile::GetSoundVolume(uint32_t& volume) {
    // With no device the caller's volume keeps its value, so it should be set beforehand.
    if (m_soundOut != nullptr) {
        m_soundOut->GetVolume(volume);
    }
    return CZylErr();
}

CZylErr CZylSndFile::SetSoundVolume(uint32_t volume) {
    if (m_soundOut != nullptr) {
        m_soundOut->SetVolume(volume);
    }
    return CZylErr();
}

bool CZylSndFile::SetMetadata(const std::string&, const std::string&) {
    return false;
}

void CZylSndFile::SetCompressionLevel(unsigned) {}

std::string CZylSndFile::EncoderSettings() const {
    return std::string();
}
