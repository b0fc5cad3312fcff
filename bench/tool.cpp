// Helpers of the benchmark script, so that it needs nothing beyond the build:
//
//   trell-bench-tool measure [-e ERRFILE] CMD [ARGS...]
//       runs the command with its standard output discarded (standard error into ERRFILE, else
//       discarded) and prints "SECONDS PEAK_RSS_KB EXIT_STATUS": wall-clock seconds, the child's
//       peak resident set size, its exit status (a signal gives 128 + its number).
//   trell-bench-tool compare OUTPUT IMAGE.bin [FIRST_BLOCK [BLOCKS]]
//       compares the audio of OUTPUT (a WAVE file's data chunk, or raw CD-format PCM) with BLOCKS
//       blocks of the image from FIRST_BLOCK on (default: the rest of the image) and prints
//       "DIFFERING_BYTES OUTPUT_BYTES EXPECTED_BYTES OFFSET_FRAMES SLIPS UNMATCHED_BLOCKS
//       SILENT_SLIPS WRONG_SILENT_BLOCKS". Bytes missing or in excess count as differing (the
//       image reads as silence outside its bounds). The rest follow the output as a slice of the
//       image: OFFSET_FRAMES is where its first placeable block lies relative to where it should
//       (a misplaced first read, as drives that do not position exactly deliver), SLIPS the
//       places inside audio where the slice jumps (a gap or a repetition), UNMATCHED_BLOCKS the
//       audio blocks found nowhere near; SILENT_SLIPS are jumps right after digital silence (a
//       silence made longer or shorter), WRONG_SILENT_BLOCKS silent blocks where the image, at
//       the current alignment, holds something else.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kBlockBytes = 2352;

int Measure(char** argv) {
    const char* errorFile = nullptr;
    if (std::strcmp(argv[0], "-e") == 0 && argv[1] && argv[2]) {
        errorFile = argv[1];
        argv += 2;
    }
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        const int error = errorFile ? open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
        }
        if (error >= 0) {
            dup2(error, STDERR_FILENO);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.3f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A whole file mapped read-only.
struct Mapped {
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    bool Open(const char* path) {
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            std::fprintf(stderr, "trell-bench-tool: cannot open %s\n", path);
            return false;
        }
        struct stat info {};
        fstat(fd, &info);
        size = static_cast<uint64_t>(info.st_size);
        if (size > 0) {
            void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED) {
                close(fd);
                std::fprintf(stderr, "trell-bench-tool: cannot map %s\n", path);
                return false;
            }
            madvise(p, size, MADV_SEQUENTIAL);
            data = static_cast<const uint8_t*>(p);
        }
        close(fd);
        return true;
    }
};

// The audio of a file: a WAVE file's data chunk, else all of it.
bool FindAudio(const Mapped& file, uint64_t& offset, uint64_t& length) {
    offset = 0;
    length = file.size;
    if (file.size < 12 || std::memcmp(file.data, "RIFF", 4) != 0 ||
        std::memcmp(file.data + 8, "WAVE", 4) != 0) {
        return true;
    }
    for (uint64_t at = 12; at + 8 <= file.size;) {
        const uint64_t chunkLength = Le32(file.data + at + 4);
        if (std::memcmp(file.data + at, "data", 4) == 0) {
            offset = at + 8;
            length = std::min(chunkLength, file.size - offset);
            return true;
        }
        at += 8 + chunkLength + (chunkLength & 1);
    }
    std::fprintf(stderr, "trell-bench-tool: no data chunk in the WAVE file\n");
    return false;
}

// Bytes of out that differ from ref shifted by `shift` bytes (ref outside its bounds is zero),
// plus the length difference of out and the expected length.
uint64_t Differing(const uint8_t* out, uint64_t outLength, const uint8_t* ref, uint64_t refLength,
                   int64_t shift, uint64_t expected) {
    uint64_t differing = outLength > expected ? outLength - expected : expected - outLength;
    const uint64_t common = std::min(outLength, expected);
    constexpr uint64_t kChunk = 1 << 16;
    for (uint64_t i = 0; i < common; i += kChunk) {
        const uint64_t n = std::min(kChunk, common - i);
        const int64_t from = static_cast<int64_t>(i) + shift;
        if (from >= 0 && static_cast<uint64_t>(from) + n <= refLength &&
            std::memcmp(out + i, ref + from, n) == 0) {
            continue;
        }
        for (uint64_t j = 0; j < n; ++j) {
            const int64_t at = from + static_cast<int64_t>(j);
            const uint8_t expect = (at >= 0 && static_cast<uint64_t>(at) < refLength) ? ref[at] : 0;
            differing += out[i + j] != expect;
        }
    }
    return differing;
}

int Compare(int argc, char** argv) {
    Mapped output;
    Mapped image;
    if (!output.Open(argv[0]) || !image.Open(argv[1])) {
        return 1;
    }
    uint64_t offset = 0;
    uint64_t length = 0;
    if (!FindAudio(output, offset, length)) {
        return 1;
    }
    const uint64_t first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) * kBlockBytes : 0;
    uint64_t expected = image.size > first ? image.size - first : 0;
    if (argc > 3) {
        expected = std::min<uint64_t>(expected, std::strtoull(argv[3], nullptr, 10) * kBlockBytes);
    }
    const uint8_t* out = output.data + offset;
    const uint8_t* ref = image.data;
    const int64_t base = static_cast<int64_t>(first);
    const uint64_t differing = Differing(out, length, ref, image.size, base, expected);

    // Follow the output block by block as a slice of the image: where a block is not where the
    // current alignment puts it, look for it nearby, and further away at the first block lost
    // and then once a second while the output stays lost. A uniform block (silence) cannot be
    // placed and only counts when it is not what the image holds there.
    const int64_t block = static_cast<int64_t>(kBlockBytes);
    const auto find = [&](const uint8_t* b, int64_t around, int64_t reach) -> const void* {
        const int64_t from = std::max<int64_t>(0, around - reach);
        const int64_t to =
            std::min<int64_t>(static_cast<int64_t>(image.size), around + reach + block);
        return from < to ? memmem(ref + from, static_cast<size_t>(to - from), b, kBlockBytes)
                         : nullptr;
    };
    const auto uniform = [](const uint8_t* b) {
        return std::all_of(b, b + kBlockBytes, [&](uint8_t v) { return v == b[0]; });
    };
    bool placed = false;
    int64_t align = 0;
    int64_t firstAlign = 0;
    uint64_t slips = 0;        // inside audio
    uint64_t silentSlips = 0;  // right after a silent block: the length of a silence changed
    uint64_t unmatched = 0;    // audio blocks found nowhere near
    uint64_t silentWrong = 0;  // silent blocks where the image holds something else
    uint64_t lostFor = 0;      // blocks since the output was last placed
    for (uint64_t at = 0; at + kBlockBytes <= length; at += kBlockBytes) {
        const uint8_t* b = out + at;
        const int64_t here = base + static_cast<int64_t>(at);
        if (Differing(b, kBlockBytes, ref, image.size, here + align, kBlockBytes) == 0) {
            lostFor = 0;
            continue;
        }
        if (uniform(b)) {
            ++silentWrong;
            continue;
        }
        const void* hit = find(b, here + align, 50 * block);
        if (!hit && lostFor % 75 == 0) {
            hit = find(b, here + align, 5000 * block);
        }
        if (!hit) {
            ++unmatched;
            ++lostFor;
            continue;
        }
        const int64_t found = static_cast<const uint8_t*>(hit) - ref - here;
        if (!placed) {
            firstAlign = found;
        } else if (at >= kBlockBytes && uniform(b - kBlockBytes)) {
            ++silentSlips;
        } else {
            ++slips;
        }
        placed = true;
        align = found;
        lostFor = 0;
    }
    std::printf("%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64 " %" PRIu64
                " %" PRIu64 "\n",
                differing, length, expected, firstAlign / 4, slips, unmatched, silentSlips,
                silentWrong);
    return 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: trell-bench-tool measure [-e ERRFILE] CMD [ARGS...]\n"
                 "       trell-bench-tool compare OUTPUT IMAGE.bin [FIRST_BLOCK [BLOCKS]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "measure") == 0) {
        return Measure(argv + 2);
    }
    if (argc >= 4 && argc <= 6 && std::strcmp(argv[1], "compare") == 0) {
        return Compare(argc - 2, argv + 2);
    }
    return Usage();
}
