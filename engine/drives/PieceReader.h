// The piece reader behind CCDRom::ReadAudioData: one piece of a range, in three steps a reader
// finds by name. Plan says where to ask the drive to read (the overlap before the piece, the
// window widened after a miss, the substituted block before the lead-out); Read sends the
// model's read command and sorts its outcome (BUSY asked again, failures counted, UNIT ATTENTION
// ending the piece); Match finds the previous piece's last block in the new data. The first-read
// check places the first piece of a range, and every step reports to the event sink.
//
// Internal to the engine: the drive object owns one and nothing outside the library sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/core/CopyEvents.h"
#include "engine/drives/CDRom.h"
#include "engine/drives/FirstReadCheck.h"
#include "engine/errors/ZylErr.h"
#include "engine/interface/CDBuffer.h"

class PieceReader {
  public:
    explicit PieceReader(CCDRom& drive);
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;

    // One piece of at most count blocks from start (CCDRom::ReadAudioData).
    CZylErr ReadPiece(CCDBuffer& buffer, uint32_t start, uint16_t count);
    // The next piece is the first of a range: a plain read, drift forgotten.
    void StartRange();

    // The match step: finds the previous tail in the new data and sets the buffer's sync fields;
    // 1 on a match followed by at least one whole new block (CCDRom::SyncCDData).
    uint8_t Match(CCDBuffer& buffer, uint32_t start);

    // What the match looks for: the last block of the previous piece, and where it lies in the
    // data of the read being matched if the drive positions as it did for the previous read
    // (expected) and if it positions with its usual error (usual); negative: before the data.
    struct Tail {
        uint8_t bytes[CD_BLOCK_BYTES] = {};
        int64_t expected = -1;
        int64_t usual = -1;
        // The tail is one sample frame repeated (digital silence): its match is ambiguous.
        uint8_t uniform = 0;
    };
    Tail& PreviousTail() { return m_tail; }
    // Makes the next piece one joined onto a piece that ended at block lastDelivered.
    void JoinAfter(int32_t lastDelivered) {
        m_lastDelivered = lastDelivered;
        m_drift = 0;
    }

    const CCDRom::ReadStats& Stats() const { return m_readStats; }
    void ResetStats() { m_readStats = CCDRom::ReadStats{}; }
    int32_t Drift() const { return m_drift; }
    void SetFirstReadCheck(uint8_t on) { m_checkFirstRead = on; }
    uint8_t IsFirstReadCheckOn() const { return m_checkFirstRead; }
    const CFirstReadCheck& FirstReadCheck() const { return m_firstRead; }
    void SetEventSink(ZylEventSink sink, void* context) {
        m_eventSink = sink;
        m_eventContext = context;
    }

  private:
    // One attempt at the piece: the window it reads and how it went.
    struct Attempt {
        uint32_t width = 0;      // blocks the piece may have
        int32_t overlap = 0;     // blocks read before the expected start
        bool widened = false;    // the window was widened after a miss
        bool needsSync = false;  // the read is matched onto the previous piece
        int64_t first = 0;       // the read: its first block and blocks
        uint32_t blocks = 0;
        bool substituted = false;      // the block before the lead-out stands in as silence
        bool doRead = true;            // false when that block is all there is to read
        size_t silentFrom = SIZE_MAX;  // bytes of real data before the substituted block
        int tries = 0;
        int busyInARow = 0;
    };
    enum class Step { Go, Empty, Abandon, Again, Failed, Fatal };

    // Plan: where the attempt reads. Empty when nothing is left to read, Abandon when the window
    // has no blocks or moved too far back.
    Step Plan(Attempt& a, int64_t start, bool place) const;
    // Read: the model's read command for the planned window; Again to ask once more without
    // using up an attempt, Failed for a failed attempt, Fatal to give up the piece.
    Step Read(CCDBuffer& buffer, Attempt& a, CZylErr& result);
    // Fills in the substituted block of a read that reached it.
    void Substitute(CCDBuffer& buffer, Attempt& a);
    // Where the tail should lie in the new read, then Match; on a miss widens or moves the window.
    bool Join(CCDBuffer& buffer, Attempt& a, int64_t start, CZylErr& result);
    // After a delivered piece: its tail, where the stream ends, the drive's errors, the history.
    void Delivered(CCDBuffer& buffer, const Attempt& a, int64_t start);

    // Makes the buffer describe a piece of no blocks.
    static void DeliverNothing(CCDBuffer& buffer);
    // Makes the buffer describe one block of silence.
    void DeliverSilence(CCDBuffer& buffer);
    // True for a drive error reporting UNIT ATTENTION.
    static bool MediumMayHaveChanged(const CZylErr& error);
    // The first sample-frame position from `from` up to lastCandidate (bytes) at which data
    // holds the previous tail, or null.
    const uint8_t* FindTail(const uint8_t* data, size_t lastCandidate, size_t from = 0) const;
    // For a tail found more than once (periodic audio): of the matches up to lastCandidate, the
    // one nearest to the usual tail position among those whose preceding data agree with the
    // audio delivered before the tail.
    const uint8_t* NearestPeriodicMatch(const uint8_t* data, size_t lastCandidate,
                                        const uint8_t* first);
    // True when the bytes before position p of data agree with the history before the tail.
    bool AgreesWithHistory(const uint8_t* data, size_t p) const;
    // Appends a delivered piece to the history.
    void Remember(const uint8_t* delivered, size_t bytes);
    // For a tail of one repeated sample frame: the match nearest to the expected tail position.
    const uint8_t* NearestUniformMatch(const uint8_t* data, size_t lastCandidate) const;
    void Emit(ZylCopyEventKind kind, int64_t block, uint32_t blocks, int32_t offset = 0) const {
        if (m_eventSink) {
            m_eventSink(m_eventContext,
                        ZylCopyEvent{kind, static_cast<uint32_t>(block), blocks, offset});
        }
    }

    CCDRom& m_drive;
    Tail m_tail;
    int32_t m_lastDelivered = -1;
    int32_t m_drift = 0;
    int32_t m_defaultOverlap = 3;
    int32_t m_wideOverlap = 50;
    int32_t m_overlapLimit = 50;
    CCDRom::ReadStats m_readStats;
    // Byte position, counted from block 0 as the drive addresses it, at which the delivered
    // audio ends if every read had been positioned as the range's first, plain one.
    int64_t m_streamEnd = 0;
    // How far, in bytes, the drive delivered each matched read from that stream: the last read's
    // error, and the sum and count of all since the plain read (their mean is the drive's usual
    // positioning error).
    int64_t m_lastError = 0;
    int64_t m_errorSum = 0;
    int64_t m_errorCount = 0;
    // The audio delivered last, up to and including the tail, oldest first: it tells apart the
    // matches of a tail that occurs more than once in a read.
    static constexpr size_t HISTORY_BYTES = 16 * CD_BLOCK_BYTES;
    uint8_t m_history[HISTORY_BYTES] = {};
    size_t m_historyLength = 0;
    // Match positions of a periodic tail, in bytes; reserved once for a whole read buffer.
    std::vector<uint32_t> m_matches;
    // 1 while the previous piece ended in the block substituted for the one before the lead-out.
    uint8_t m_tailSilent = 0;
    // Delivered when the only block asked for is the one a substituting drive cannot read, and
    // after a piece that reached the substituted block.
    uint8_t m_silentBlock[CD_BLOCK_BYTES] = {};
    CDBuffer m_silentRecord = {};
    uint8_t m_checkFirstRead = 0;
    CFirstReadCheck m_firstRead;
    ZylEventSink m_eventSink = nullptr;
    void* m_eventContext = nullptr;
};
