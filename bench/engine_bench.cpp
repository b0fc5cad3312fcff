// The engine over an emulated drive, in-process, as the program drives it: a whole-disc copy to a
// WAVE file and the waveform data of the whole disc at 600 points, with the longest gap between
// two calls of the yield callback (how long the user interface would go without handling a
// message), and the time from STOP, pressed in the middle of a copy, to the end of CopyToFile.
//
//   trell-bench-engine SPEC [DIR]    SPEC: an emulated drive (TRELL_EMULATE syntax); DIR: where
//                                    the copies are written (default: the current directory)
//
// Prints one "LABEL<TAB>VALUE<TAB>UNIT" line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"
#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/files/ZylWavFile.h"
#include "engine/interface/SCSIInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the yield callback observes.
struct YieldWatch {
    CEngine* engine = nullptr;
    Clock::time_point last;
    double longestGap = 0;  // seconds
    uint64_t calls = 0;
    Clock::time_point stopAt = Clock::time_point::max();  // when to press STOP
    Clock::time_point stopped;
    bool stopPressed = false;

    void Start() {
        last = Clock::now();
        longestGap = 0;
        calls = 0;
        stopPressed = false;
    }
};

YieldWatch g_watch;

void Yield() {
    const Clock::time_point now = Clock::now();
    g_watch.longestGap =
        std::max(g_watch.longestGap, std::chrono::duration<double>(now - g_watch.last).count());
    ++g_watch.calls;
    if (!g_watch.stopPressed && now >= g_watch.stopAt && g_watch.engine) {
        g_watch.engine->Stop();
        g_watch.stopPressed = true;
        g_watch.stopped = Clock::now();
    }
    g_watch.last = Clock::now();
}

double Since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void Print(const char* label, double value, const char* unit) {
    std::printf("%s\t%.3f\t%s\n", label, value, unit);
}

int Fail(const char* what, const CZylErr& error) {
    std::fprintf(stderr, "trell-bench-engine: %s failed: %s\n", what,
                 ZylErrorMessage(error).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: trell-bench-engine SPEC [DIR]\n");
        return 2;
    }
    const std::string dir = argc > 2 ? argv[2] : ".";
    const std::string path = dir + "/engine-bench.wav";
    setenv("TRELL_EMULATE", argv[1], 1);

    CZylOSAPIErr loaded;
    CSCSIInterface interface(loaded);
    if (loaded) {
        return Fail("loading the driver module", loaded);
    }
    CZylErr result;
    CEngine engine(result, Yield, &interface, nullptr, 0);
    if (result) {
        return Fail("listing the drives", result);
    }
    g_watch.engine = &engine;
    CDriveInf info{};
    if (!engine.GetFirstDrive(info)) {
        std::fprintf(stderr, "trell-bench-engine: no drive\n");
        return 1;
    }
    CCDRom* drive = nullptr;
    result = engine.SetCurrentDrive(info.driveId, drive);
    if (result || !drive) {
        return Fail("selecting the drive", result);
    }
    CCDToc toc;
    result = drive->GetCDToc(toc);
    if (result || !toc.TocValid()) {
        return Fail("reading the table of contents", result);
    }
    CCDTime start;
    start.SetTime(0);
    const CCDTime end = *toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1));
    drive->PresyncOn();

    // A whole-disc copy with overlap on, watching the gaps between yields.
    {
        CZylWavFile file(path.c_str(), 0);
        g_watch.Start();
        const Clock::time_point begin = Clock::now();
        result = engine.CopyToFile(start, end, file, nullptr, 0);
        const double seconds = Since(begin);
        if (result) {
            return Fail("the copy", result);
        }
        Print("whole-disc copy in-process, overlap on", seconds, "s");
        Print("longest gap between yields during a copy", g_watch.longestGap * 1e3, "ms");
        Print("mean gap between yields during a copy", seconds / g_watch.calls * 1e6, "µs");
    }
    std::remove(path.c_str());

    // Waveform data of the whole disc at 600 points.
    {
        std::vector<_Viewdata> records(600);
        g_watch.Start();
        const Clock::time_point begin = Clock::now();
        result = engine.GetViewData(start, end, records.data(), 600);
        const double seconds = Since(begin);
        if (result) {
            return Fail("the waveform view", result);
        }
        Print("waveform data of the whole disc, 600 points", seconds, "s");
        Print("longest gap between yields during a view", g_watch.longestGap * 1e3, "ms");
    }

    // STOP a quarter of a second into a copy, then the time until CopyToFile has returned.
    {
        CZylWavFile file(path.c_str(), 0);
        g_watch.Start();
        const Clock::time_point begin = Clock::now();
        g_watch.stopAt = begin + std::chrono::milliseconds(250);
        result = engine.CopyToFile(start, end, file, nullptr, 0);
        const Clock::time_point returned = Clock::now();
        g_watch.stopAt = Clock::time_point::max();
        if (result) {
            return Fail("the stopped copy", result);
        }
        if (!g_watch.stopPressed) {
            std::fprintf(stderr,
                         "trell-bench-engine: the copy ended before STOP (after %.3f s, %llu "
                         "yields)\n",
                         std::chrono::duration<double>(returned - begin).count(),
                         static_cast<unsigned long long>(g_watch.calls));
            return 1;
        }
        Print("STOP to the end of CopyToFile",
              std::chrono::duration<double>(returned - g_watch.stopped).count() * 1e3, "ms");
    }
    std::remove(path.c_str());
    return 0;
}
