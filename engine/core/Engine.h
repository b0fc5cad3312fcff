// The engine: the object through which the program uses the library. It lists the drives the
// driver module found and types each by model, owns the drive object of the selected drive, holds
// the translation settings and runs the long operations (copying a range to a sound file,
// computing waveform data), which the program pauses, resumes and stops through the engine status
// from inside the yield callback.
#pragma once

#include <cstdint>
#include <functional>

#include "drivers/common/ZylDrv.h"
#include "engine/core/CopyEvents.h"
#include "engine/errors/ZylErr.h"

#include "engine/files/ZylFile.h"

class CAudioTap;
class CCDRom;
class CCDTime;
class CCDTimeList;
class CInterface;
class CZylSndFile;

// Channel handling of the translation: what the left and right output channels carry.
enum MixType : uint32_t {
    MixStereo = 0,     // left, right unchanged
    MixBoth = 1,       // both channels carry (L + R) / 2
    MixMono = 2,       // one channel: (L + R) / 2
    MixLeftOnly = 3,   // left carries the mix, right silent
    MixRightOnly = 4,  // right carries the mix, left silent
    MixMonoLeft = 5,   // one channel: left
    MixMonoRight = 6,  // one channel: right
    MixBothLeft = 7,   // both channels carry left
    MixBothRight = 8,  // both channels carry right
};

// One column of waveform data (8 bytes).
struct _Viewdata {
    uint32_t peaks;  // left peak in bits 31..16, right peak in bits 15..0, each 0..32768
    uint32_t flags;  // ViewClipLeft, ViewClipRight, ViewFilled
};
static_assert(sizeof(_Viewdata) == 8);

enum ViewdataFlags : uint32_t {
    ViewClipLeft = 0x01,   // the left channel clipped under amplification
    ViewClipRight = 0x02,  // the right channel clipped under amplification
    ViewFilled = 0x10,     // the column has been computed
};

// Bits of the engine status.
enum EngineStatusBits : uint16_t {
    EngineStatusPause = 0x01,
    EngineStatusStop = 0x02,
};

class CEngine {
  public:
    using YieldCallback = void (*)();

    // Room of the drive table: at most this many drives, then a null pointer.
    static constexpr int MaxDrives = 34;

    // Lists the drives. result carries the interface's failure on entry (then nothing is done) and
    // the enumeration's failure on return. A null table selects the built-in one.
    CEngine(CZylErr& result, YieldCallback yield, CInterface* interface,
            const KnownCDTypes* knownTypes, uint32_t knownTypeCount);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    uint8_t IsInitialised() const { return m_initialised; }

    // Drive list: copies of the records, with the model type at byte 39. 1 = a record, 0 = end.
    int GetFirstDrive(CDriveInf& info, uint8_t flag = 0);
    int GetNextDrive(CDriveInf& info);

    // Creates the drive object of the drive with this ID (or keeps it when already current).
    CZylErr SetCurrentDrive(uint32_t driveId, CCDRom*& drive);
    CCDRom* GetCurrentDrive() const { return m_currentDrive; }
    uint32_t GetCurrentDriveID() const { return m_currentDriveId; }

    void SetYieldCallback(YieldCallback yield) { m_yield = yield; }
    YieldCallback GetYieldCallback() const { return m_yield; }

    // Translation settings (applied by copies).
    CZylErr SetCDDataTranslationParams(MixType mix, uint16_t amplification, uint32_t sampleRate,
                                       uint16_t sampleSize, uint8_t trimSilence);
    void GetCDDataTranslationParams(MixType& mix, uint16_t& amplification, uint32_t& sampleRate,
                                    uint16_t& sampleSize, uint8_t& trimSilence) const;
    // 0 for the one-channel mix types, else 1.
    uint8_t IsStereo() const;

    // Engine status, tested by the long operations between pieces.
    uint16_t GetEngineStatus() const { return m_engineStatus; }
    CZylErr Pause();
    CZylErr Resume();
    CZylErr Stop();

    // Copies [start, end) of the disc in the current drive into the file. block and blockSize
    // are handed to the file's Open (a memory block, or null and 0 for a disk file). An end
    // before the start is an invalid range and leaves the file alone.
    CZylErr CopyToFile(const CCDTime& start, const CCDTime& end, CZylSndFile& file, uint8_t* block,
                       uint32_t blockSize);
    // Copies the list's ranges one after another into the one file; an empty list, or a range
    // that ends before it starts, is an invalid range and leaves the file alone.
    CZylErr CopyListToFile(CCDTimeList& list, CZylSndFile& file);
    // Where reads and copies report their events, with the program's context (null: nowhere);
    // it applies to the current drive and to every drive selected later.
    void SetEventSink(ZylEventSink sink, void* context);
    // The block the running copy or view reads next.
    CZylErr GetCopyProgress(CCDTime& position);

    // Verified rips: the read offset correction in sample frames (see engine/verify/ReadOffset.h)
    // and a listener over the disc's own audio of every copy, after the correction and before
    // translation (null: none; the caller keeps it alive while copies run).
    void SetReadOffset(int32_t frames) { m_readOffset = frames; }
    int32_t GetReadOffset() const { return m_readOffset; }
    void SetAudioTap(CAudioTap* tap) { m_audioTap = tap; }
    // Reads [start, end) of the disc exactly as a copy does, into the audio tap only: no file is
    // written (the second reading of a verified rip).
    CZylErr TapRange(const CCDTime& start, const CCDTime& end);

    // A new sound-file object of the type (owned by the caller), or null.
    CZylSndFile* GetFileObj(const char* name, ZylFileType type, uint8_t mustExist);

    // Fills count columns of waveform data for [start, end) of the disc in the current drive.
    CZylErr GetViewData(const CCDTime& start, const CCDTime& end, _Viewdata* records,
                        uint32_t count);

    // Translates whole blocks of CD audio into the output format (used by the copy). The output
    // must hold at least inputLength bytes. silenceBytes: silence to write before the output.
    void ProcessData(const uint8_t* input, uint32_t inputLength, uint8_t* output,
                     uint32_t& outputLength, uint32_t& silenceBytes, uint16_t formatFlags);
    // Starts the trimming of silence afresh, as at the start of a copy: what comes before the
    // first non-silent frame is dropped.
    void ResetTrimState();

  private:
    void CallYield() const {
        if (m_yield) {
            m_yield();
        }
    }
    struct CopyRange {
        const CCDTime* start;
        const CCDTime* end;
    };
    // Opens and prepares the file, copies the ranges into it in turn and finishes it.
    CZylErr _CopyRanges(const CopyRange* ranges, size_t count, CZylSndFile& file, uint8_t* block,
                        uint32_t blockSize);
    // Reads the blocks from m_copyPosition up to endBlock piece by piece, with the read offset
    // applied, and hands each piece of the disc's own audio to the tap and then to use; stop and
    // pause are honoured between pieces, and the program's yield and a progress event follow
    // each piece. The first error, the reader's or use's, ends it.
    CZylErr _ReadPieces(uint32_t endBlock, uint32_t pieceBlocks,
                        const std::function<CZylErr(const uint8_t*, uint32_t)>& use);
    // Copies one range into the prepared file; output holds pieceBlocks blocks.
    CZylErr _CopyRange(const CCDTime& start, const CCDTime& end, CZylSndFile& file, uint8_t* output,
                       uint32_t pieceBlocks, const uint8_t* silence);
    // True when the translation leaves the disc's samples as they are for a file of these
    // format flags (44100 Hz 16-bit stereo, little-endian, unamplified, untrimmed).
    bool _TranslationIsIdentity(uint16_t formatFlags) const;
    // One turn of a paused copy or view: the program gets its yield, then the thread rests a
    // moment instead of spinning until Resume or Stop.
    void _WaitWhilePaused() const;

    CDriveInf* m_driveTable[MaxDrives + 1] = {};
    CCDRom* m_currentDrive = nullptr;
    uint32_t m_currentDriveId = 0;
    YieldCallback m_yield = nullptr;
    CInterface* m_interface = nullptr;
    uint8_t m_initialised = 0;
    uint16_t m_enumPosition = 0;
    MixType m_mixType = MixStereo;
    uint16_t m_amplification = 100;
    uint32_t m_sampleRate = 44100;
    uint16_t m_sampleSize = 16;
    uint8_t m_trimSilence = 0;
    uint16_t m_engineStatus = 0;
    uint32_t m_copyPosition = 0;
    ZylEventSink m_eventSink = nullptr;
    void* m_eventContext = nullptr;
    uint8_t m_leadingSilence = 0;
    uint32_t m_withheldSilence = 0;
    int32_t m_readOffset = 0;
    CAudioTap* m_audioTap = nullptr;
};
