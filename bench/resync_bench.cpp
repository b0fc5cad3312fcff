// Cost of re-synchronising one read: the search for the previous piece's last block in the new
// data when it is found at the default overlap (every read of a copy with overlap on), and when
// it is not found at all (the full scan, and a read that fails after all its attempts).
//
// The drive here serves reads straight from an in-memory disc without copying, so the figures are
// the drive object's own work: the search and the bookkeeping around it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/drives/CDRom.h"
#include "engine/drives/PieceReader.h"
#include "engine/interface/CDBuffer.h"
#include "engine/interface/Interface.h"

namespace {

constexpr uint16_t kReadBlocks = 27;  // 64 KiB, what the driver module transfers at once
constexpr uint32_t kDiscBlocks = 4000;

// An interface that only opens and closes: the drive below reads by itself.
class QuietInterface : public CInterface {
  public:
    CZylOSAPIErr OpenDrive(uint32_t) override { return {}; }
    CZylOSAPIErr CloseDrive(uint32_t) override { return {}; }
    CZylOSAPIErr GetFirstDrive(CDriveInf&) override { return {}; }
    CZylOSAPIErr GetNextDrive(CDriveInf&) override { return {}; }
    CZylOSAPIErr GetTOC(uint32_t, CCDToc&) override { return {}; }
    CZylOSAPIErr GetDriveModel(uint32_t, char*) override { return {}; }
    InterfaceType GetType() override { return SCSI; }
    CZylOSAPIErr GetDriveStatus(uint32_t, uint32_t&) override { return {}; }
    CZylOSAPIErr ModeSelect(uint32_t, uint8_t, void*, uint32_t) override { return {}; }
    CZylOSAPIErr ModeSense(uint32_t, uint8_t, uint8_t, void*, uint32_t) override { return {}; }
    CZylOSAPIErr GetDeviceBlockSize(uint32_t, uint32_t&) override { return {}; }
    CZylOSAPIErr SetDeviceBlockSize(uint32_t, uint32_t) override { return {}; }
    CZylOSAPIErr Ioctl(uint32_t, uint32_t, void*) override { return {}; }
    CZylOSAPIErr GetReadBufferLength(uint32_t, uint16_t& blocks) override {
        blocks = kReadBlocks;
        return {};
    }
    CZylOSAPIErr ReadAudioData(uint32_t, CCommand&, CCDBuffer&, uint32_t, uint16_t) override {
        return {};
    }
    CZylOSAPIErr ReleaseBuffer(CCDBuffer&) override { return {}; }
    CZylOSAPIErr CheckReadStatus(uint32_t, uint32_t&) override { return {}; }
    CZylOSAPIErr PlayAudio(uint32_t, uint32_t, uint32_t) override { return {}; }
    CZylOSAPIErr Pause(uint32_t) override { return {}; }
    CZylOSAPIErr Resume(uint32_t) override { return {}; }
    CZylOSAPIErr Stop(uint32_t) override { return {}; }
    CZylOSAPIErr Eject(uint32_t) override { return {}; }
    CZylOSAPIErr GetPlaybackPosition(uint32_t, uint32_t&) override { return {}; }
    CZylOSAPIErr GetCDVolume(uint32_t, uint16_t&) override { return {}; }
    CZylOSAPIErr SetCDVolume(uint32_t, uint16_t) override { return {}; }
    CZylOSAPIErr GetUPCId(uint32_t, char*) override { return {}; }
};

// A drive that positions exactly and hands out the disc's own memory as its read buffer.
class MemoryDrive : public CCDRom {
  public:
    MemoryDrive(CInterface* interface, CZylErr& result, std::vector<uint8_t>& disc)
        : CCDRom(0, interface, result, nullptr), m_disc(disc) {
        m_endOfAudio = static_cast<uint32_t>(disc.size() / CD_BLOCK_BYTES);
    }

    uint32_t reads = 0;
    // Positioning error of every read: up to this many blocks and sample frames either way.
    int32_t jitterBlocks = 0;
    int32_t jitterFrames = 0;

    // Makes the next read an overlapped one that looks for this tail.
    void ExpectTail(const uint8_t* tail, int32_t lastDelivered) {
        std::memcpy(Pieces().PreviousTail().bytes, tail, CD_BLOCK_BYTES);
        Pieces().JoinAfter(lastDelivered);
    }
    uint8_t Search(CCDBuffer& buffer) { return SyncCDData(buffer, 0, 0); }
    // Describes blocks [start, start + count) of the disc as the last read.
    void Deliver(CCDBuffer& buffer, uint32_t start, uint32_t count) {
        m_record.data = m_disc.data() + static_cast<size_t>(start) * CD_BLOCK_BYTES;
        m_record.capacity = count;
        m_record.delivered = count;
        buffer.SetBuffer(&m_record);
        buffer.SetSyncOffset(0);
        buffer.SetSyncTransferLength(0);
    }

  protected:
    CZylErr RawAudioRead(CCDBuffer& buffer, uint32_t start, uint16_t count) override {
        ++reads;
        int64_t at = static_cast<int64_t>(start) * CD_BLOCK_BYTES;
        if (jitterBlocks != 0 || jitterFrames != 0) {
            at += Random(jitterBlocks) * static_cast<int64_t>(CD_BLOCK_BYTES) +
                  Random(jitterFrames) * 4;
            const int64_t last =
                static_cast<int64_t>(m_disc.size()) - static_cast<int64_t>(count) * CD_BLOCK_BYTES;
            at = std::clamp<int64_t>(at, 0, last);
        }
        m_record.data = m_disc.data() + at;
        m_record.capacity = count;
        m_record.delivered = count;
        buffer.SetBuffer(&m_record);
        return CZylCDRomErr();
    }
    CZylErr RawReadStatus(uint8_t& busy) override {
        busy = 0;
        return CZylCDRomErr();
    }

  private:
    // Uniform in [-limit, limit], from a fixed seed.
    int64_t Random(int32_t limit) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return limit == 0 ? 0 : static_cast<int64_t>((m_state >> 33) % (2 * limit + 1)) - limit;
    }

    std::vector<uint8_t>& m_disc;
    CDBuffer m_record = {};
    uint64_t m_state = 7;
};

// Loud, varied samples (no run of them repeats), or digital silence.
std::vector<uint8_t> MakeDisc(bool silent) {
    std::vector<uint8_t> disc(static_cast<size_t>(kDiscBlocks) * CD_BLOCK_BYTES, 0);
    if (!silent) {
        uint32_t state = 987654321;
        for (size_t i = 0; i < disc.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            disc[i] = static_cast<uint8_t>(state >> 24);
        }
    }
    return disc;
}

// Every benchmark here reports the same counters (the CSV report needs them all in each row).
void Counters(benchmark::State& state, double searchedBytes, double driveReads,
              double deliveredBlocks) {
    state.counters["us_per_read"] = benchmark::Counter(
        1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["MB_per_s_searched"] =
        benchmark::Counter(searchedBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["drive_reads_per_read"] =
        benchmark::Counter(driveReads, benchmark::Counter::kAvgIterations);
    state.counters["blocks_per_read"] =
        benchmark::Counter(deliveredBlocks, benchmark::Counter::kAvgIterations);
}

// Consecutive reads of a range, as a copy makes them, with overlap off (no search) or on, from a
// drive that positions exactly or one that misplaces every read by up to 8 blocks and 300 frames.
void BM_ConsecutiveReads(benchmark::State& state, bool presync, bool jitter) {
    std::vector<uint8_t> disc = MakeDisc(false);
    QuietInterface interface;
    CZylErr result;
    MemoryDrive drive(&interface, result, disc);
    if (jitter) {
        drive.jitterBlocks = 8;
        drive.jitterFrames = 300;
    }
    presync ? drive.PresyncOn() : drive.PresyncOff();
    drive.SetAudioReadMode();
    CCDBuffer buffer;
    uint32_t position = 0;
    uint64_t delivered = 0;
    for (auto _ : state) {
        if (position + kReadBlocks + 60 >= kDiscBlocks) {
            drive.SetAudioReadMode();
            position = 0;
        }
        if (drive.ReadAudioData(buffer, position, kReadBlocks) ||
            buffer.SyncTransferLength() == 0) {
            state.SkipWithError("read failed");
            break;
        }
        position += buffer.SyncTransferLength();
        delivered += buffer.SyncTransferLength();
    }
    // A hit at the default overlap of 3 blocks is found after two blocks of candidates.
    Counters(state, presync && !jitter ? 2.0 * CD_BLOCK_BYTES : 0, drive.reads, delivered);
}

// The search alone over one read that does not hold the tail: every candidate is tried. With
// silence and a tail that differs from silence in its last sample only, each candidate compares
// almost the whole block before it fails.
void BM_SearchMiss(benchmark::State& state, bool silent) {
    std::vector<uint8_t> disc = MakeDisc(silent);
    QuietInterface interface;
    CZylErr result;
    MemoryDrive drive(&interface, result, disc);
    std::vector<uint8_t> tail(CD_BLOCK_BYTES, 0);
    if (!silent) {
        for (size_t i = 0; i < tail.size(); ++i) {
            tail[i] = static_cast<uint8_t>(i * 7 + 3);
        }
    }
    tail[CD_BLOCK_BYTES - 1] = 1;
    drive.ExpectTail(tail.data(), 100);
    CCDBuffer buffer;
    drive.Deliver(buffer, 100, kReadBlocks);
    for (auto _ : state) {
        if (drive.Search(buffer)) {
            state.SkipWithError("unexpected match");
            break;
        }
    }
    Counters(state, (kReadBlocks - 1.0) * CD_BLOCK_BYTES, 0, 0);
}

// A read whose tail is nowhere on the disc: the widened window walks forward a third of a read
// at a time, and the whole cycle is tried four times before the read fails.
void BM_ReadMissAllAttempts(benchmark::State& state) {
    std::vector<uint8_t> disc = MakeDisc(false);
    QuietInterface interface;
    CZylErr result;
    MemoryDrive drive(&interface, result, disc);
    drive.PresyncOn();
    std::vector<uint8_t> tail(CD_BLOCK_BYTES, 0x5A);
    CCDBuffer buffer;
    for (auto _ : state) {
        drive.ExpectTail(tail.data(), 1999);
        if (!drive.ReadAudioData(buffer, 2000, kReadBlocks)) {
            state.SkipWithError("unexpected match");
            break;
        }
    }
    Counters(state, 0, drive.reads, 0);
}

BENCHMARK_CAPTURE(BM_ConsecutiveReads, overlap_off, false, false);
BENCHMARK_CAPTURE(BM_ConsecutiveReads, overlap_on_hit, true, false);
BENCHMARK_CAPTURE(BM_ConsecutiveReads, overlap_on_jittery_drive, true, true);
BENCHMARK_CAPTURE(BM_SearchMiss, audio, false);
BENCHMARK_CAPTURE(BM_SearchMiss, near_silence, true);
BENCHMARK(BM_ReadMissAllAttempts);

}  // namespace

BENCHMARK_MAIN();
