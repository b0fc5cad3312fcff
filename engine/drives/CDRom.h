// The drive object: the one CD-ROM drive the user selected. The engine creates it as one of the
// model classes and destroys it when another drive is selected; the program calls its control
// operations directly. Every operation but the mode and presync ones is one call to the device
// interface with the object's drive ID; the interface's error is passed on unchanged.
//
// ReadAudioData reads one piece of a range and, with presync on, re-synchronises it onto the
// piece before: it starts the read a few blocks early, finds the previous piece's last block in
// the new data and delivers only what follows, so that consecutive pieces join without gap or
// repetition although the drive does not position exactly. Failed reads are tried again, except
// one that reports UNIT ATTENTION: the disc may have been changed.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/common/ZylDrv.h"
#include "engine/core/CopyEvents.h"
#include "engine/errors/ZylErr.h"
#include "engine/interface/CDBuffer.h"

class CCDTime;
class CFirstReadCheck;
class CCDToc;
class CInterface;
class PieceReader;

using ZylYieldCallback = void (*)();

// Model types of the drive table (the type byte of a CDriveInf).
enum CDRomType : uint8_t {
    CDRomTypeSony561 = 1,
    CDRomTypeToshiba3401 = 2,
    CDRomTypeNEC3X = 3,
    CDRomTypeMMC = 4,
    CDRomTypeUnknown = 0xFF,
};

class CCDRom {
  public:
    // Opens the drive; result receives OpenDrive's outcome.
    CCDRom(uint32_t driveId, CInterface* interface, CZylErr& result, ZylYieldCallback yield);
    CCDRom(const CCDRom&) = delete;
    CCDRom& operator=(const CCDRom&) = delete;

  protected:
    // The model's read command for count blocks from start into the module's buffer.
    virtual CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) = 0;
    // busy = 1 while the last read is still running.
    virtual CZylErr RawReadStatus(uint8_t& busy) = 0;

  public:
    // Closes the drive.
    virtual ~CCDRom();
    // Bit 0 no disc or disc changed, bit 1 playing, bit 2 paused.
    virtual CZylErr GetCDStatus(uint32_t& status);
    // Reads the table of contents; a valid table sets the end of audio to its lead-out.
    virtual CZylErr GetCDToc(CCDToc& toc);
    virtual CZylErr ModeSelect(uint8_t cdbByte1, void* data, uint32_t length);
    virtual CZylErr GetDeviceBlockSize(uint32_t& size);
    virtual CZylErr SetDeviceBlockSize(uint32_t size);
    virtual CZylErr PresyncOn();
    virtual CZylErr PresyncOff();
    // 1 when the model re-synchronises every read whatever the presync setting.
    virtual uint8_t AlwaysPresync();
    // Before a series of reads: the next read is a plain one, drift forgotten.
    virtual CZylErr SetAudioReadMode();
    virtual CZylErr SetNormalReadMode();
    // One piece of at most count blocks from start; see the file comment.
    virtual CZylErr ReadAudioData(CCDBuffer& buffer, uint32_t start, uint16_t count);
    virtual CZylErr ReleaseBuffer(CCDBuffer& buffer);
    // Plays [start, end) through the drive's own output; an end at or past the lead-out plays up
    // to the block before it.
    virtual CZylErr PlayAudio(const CCDTime& start, const CCDTime& end);
    virtual CZylErr Stop();
    virtual CZylErr Pause();
    virtual CZylErr Resume();
    virtual CZylErr Eject();
    // The play position; left unchanged when the drive reports an error.
    virtual CZylErr GetPlaybackTime(CCDTime& time);
    // Low byte left, high byte right, 0 to 255 each.
    virtual CZylErr GetCDVolume(uint16_t& volume);
    virtual CZylErr SetCDVolume(uint16_t volume);

    // What the reads of audio took, for a rip log: read commands sent, those that failed (and
    // were tried again) and re-synchronisations that found no match.
    struct ReadStats {
        uint64_t reads = 0;
        uint64_t failed = 0;
        uint64_t misses = 0;
    };
    const ReadStats& GetReadStats() const;
    void ResetReadStats();

    CInterface* GetInterface() const { return m_interface; }
    uint32_t GetID() const { return m_driveId; }
    // The lead-out block: reads never go past it.
    uint32_t GetLastAddrBlock() const { return m_endOfAudio; }
    // For drives that cannot read the block before the lead-out: it is delivered as silence.
    void SetLastBlockSynFlag(uint8_t flag) { m_lastBlockSyn = flag; }

    uint8_t GetLastBlockSynFlag() const { return m_lastBlockSyn; }
    uint8_t IsPresyncOn() const { return m_presync; }
    uint16_t GetReadLength() const { return m_readBufferLength; }
    int32_t GetDrift() const;
    // With presync and the first-read check on, the first piece of every range is read again
    // until three reads agree on where it lies (FirstReadCheck.h). Off unless a front end asks:
    // it costs at least one extra read per range.
    void SetFirstReadCheck(uint8_t on);
    uint8_t IsFirstReadCheckOn() const;
    const CFirstReadCheck& FirstReadCheck() const;
    // Where the reads report what they do (null: nowhere).
    void SetEventSink(ZylEventSink sink, void* context);

  protected:
    // Finds the previous tail in the new data and sets the buffer's sync fields; 1 on a match
    // followed by at least one whole new block. The match is the sample-frame position holding
    // the tail; of several (periodic audio, silence), the one the audio before the tail agrees
    // with, and of those the one nearest to where the tail is expected.
    uint8_t SyncCDData(CCDBuffer& buffer, uint32_t start, uint32_t count);

    // Sends a model's read command (cdbLength bytes of cdb) for count blocks from start.
    CZylErr _SendRead(CCDBuffer& buffer, uint32_t start, uint16_t count, const uint8_t* cdb,
                      uint8_t cdbLength);
    // Sends a ten-byte read command laid out as READ(10) is: the opcode, the block number in
    // bytes 2 to 5 and the count in byte 8.
    CZylErr _SendRead10(CCDBuffer& buffer, uint32_t start, uint16_t count, uint8_t opcode);
    // Asks the drive for the disc's session information and hands it to the table.
    void _ReadSessionInfo(CCDToc& toc);
    // Sends a pass-through command (cdbLength bytes of cdb) that moves length bytes of data.
    static CZylErr _PassThrough(CInterface* interface, uint32_t driveId, const uint8_t* cdb,
                                uint8_t cdbLength, void* data, uint32_t length);
    // The module's read status: busy = 1 while the last read runs.
    CZylErr _CheckReadStatus(uint8_t& busy);
    // Polls the read status, yielding, until the read has ended; a failure reported then is the
    // read's own.
    CZylErr AwaitRead();

    void CallYield() const {
        if (m_yield) {
            m_yield();
        }
    }
    // The piece reader behind ReadAudioData and SyncCDData (PieceReader.h).
    PieceReader& Pieces() { return *m_pieces; }

    uint32_t m_driveId;
    CInterface* m_interface;
    ZylYieldCallback m_yield;
    uint8_t m_audioMode = 0;
    uint32_t m_audioBlockLength = 0;
    uint32_t m_savedBlockLength = 0;
    uint8_t m_presync = 0;
    uint16_t m_readBufferLength = 0;
    uint32_t m_endOfAudio = 0;
    uint8_t m_lastBlockSyn = 0;

  private:
    friend class PieceReader;
    std::unique_ptr<PieceReader> m_pieces;
};
