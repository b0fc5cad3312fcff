// Throughput of the data translation a copy applies to every piece: the full-quality fast path
// and each of the slower conversions, on one read's worth of varied (never silent) audio.
// Counters: MB_per_s of input (10^6 bytes) and ns_per_frame (per input sample frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/core/Engine.h"
#include "engine/verify/Checksums.h"

namespace {

constexpr uint32_t kBlocks = 27;  // one read: 64 KiB, what the driver module transfers at once
constexpr uint32_t kInputBytes = kBlocks * CD_BLOCK_BYTES;
constexpr uint16_t kUnsigned8 = 1;
constexpr uint16_t kBigEndian16 = 2;

struct Mode {
    const char* name;
    MixType mix;
    uint16_t amplification;
    uint32_t rate;
    uint16_t size;
    uint8_t trim;
    uint16_t formatFlags;
    uint32_t outputSkew = 0;  // bytes by which the output lies past the input, modulo 4096
};

const Mode kModes[] = {
    {"fast_path", MixStereo, 100, 44100, 16, 0, 0},
    // The buffer placement that slows a single large memcpy on some processors.
    {"fast_path_skew16", MixStereo, 100, 44100, 16, 0, 0, 16},
    {"rate_22050", MixStereo, 100, 22050, 16, 0, 0},
    {"rate_11025", MixStereo, 100, 11025, 16, 0, 0},
    {"mix_mono", MixMono, 100, 44100, 16, 0, 0},
    {"bits_8_unsigned", MixStereo, 100, 44100, 8, 0, kUnsigned8},
    {"big_endian", MixStereo, 100, 44100, 16, 0, kBigEndian16},
    {"amplify_150", MixStereo, 150, 44100, 16, 0, 0},
    {"trim_silence", MixStereo, 100, 44100, 16, 1, 0},
    {"mono_11025_8bit", MixMono, 100, 11025, 8, 0, kUnsigned8},
};

// Room for a buffer that starts on a 4096-byte boundary plus a skew.
struct PageBuffer {
    std::vector<uint8_t> storage = std::vector<uint8_t>(kInputBytes + 8192);
    uint8_t* At(uint32_t skew) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(storage.data());
        return storage.data() + ((4096 - p % 4096) % 4096) + skew;
    }
};

// Deterministic loud, varied samples: an LCG, so no frame is silent and no branch is predictable.
void FillInput(uint8_t* input) {
    uint32_t state = 12345;
    for (uint32_t i = 0; i < kInputBytes; i += 2) {
        state = state * 1664525u + 1013904223u;
        const uint16_t sample = static_cast<uint16_t>(state >> 16) | 1;
        input[i] = static_cast<uint8_t>(sample);
        input[i + 1] = static_cast<uint8_t>(sample >> 8);
    }
}

void BM_Translate(benchmark::State& state, const Mode& mode) {
    PageBuffer in;
    PageBuffer out;
    uint8_t* input = in.At(0);
    uint8_t* output = out.At(mode.outputSkew);
    FillInput(input);
    CZylErr result;
    CEngine engine(result, nullptr, nullptr, nullptr, 0);
    engine.SetCDDataTranslationParams(mode.mix, mode.amplification, mode.rate, mode.size,
                                      mode.trim);
    for (auto _ : state) {
        uint32_t outputLength = 0;
        uint32_t silence = 0;
        engine.ProcessData(input, kInputBytes, output, outputLength, silence, mode.formatFlags);
        benchmark::DoNotOptimize(output);
        benchmark::DoNotOptimize(outputLength);
        benchmark::ClobberMemory();
    }
    const double frames = kInputBytes / 4.0;
    state.counters["MB_per_s"] =
        benchmark::Counter(kInputBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The checksums a verified rip takes of the same audio (both CRC-32s, AccurateRip v1 and v2, the
// offset-finding block), to set beside the translation they ride along with.
void BM_Checksums(benchmark::State& state) {
    PageBuffer in;
    uint8_t* input = in.At(0);
    FillInput(input);
    CTrackChecksums sums(uint64_t{1} << 40, true, false);
    for (auto _ : state) {
        sums.OnAudio(input, kInputBytes);
        benchmark::DoNotOptimize(sums);
    }
    benchmark::DoNotOptimize(sums.Sums());
    const double frames = kInputBytes / 4.0;
    state.counters["MB_per_s"] =
        benchmark::Counter(kInputBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
    for (const Mode& mode : kModes) {
        benchmark::RegisterBenchmark(mode.name, BM_Translate, mode);
    }
    benchmark::RegisterBenchmark("checksums", BM_Checksums);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
