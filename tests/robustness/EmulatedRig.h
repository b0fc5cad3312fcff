// The whole reading stack as the program has it: the driver module zyldrv32 loaded by the device
// interface, one emulated drive from an emulation setting (with its imperfections), the engine
// with that drive selected and the disc's table of contents read.
#pragma once

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/disc/CDTime.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"

namespace robust {

// The yield callback of the tests runs whatever the test set; it counts its calls.
inline std::function<void()> g_onYield;
inline uint64_t g_yields = 0;
inline void Yield() {
    ++g_yields;
    if (g_onYield)
        g_onYield();
}

// Sense key and additional sense code of a driver error that carries sense data, or -1.
inline int SenseKey(const CZylErr& err) {
    CZylOSAPIErr driver(err);
    return driver.GetExtendedInfo() ? driver.GetExtendedInfo()[2] & 0x0F : -1;
}
inline int SenseCode(const CZylErr& err) {
    CZylOSAPIErr driver(err);
    return driver.GetExtendedInfo() ? driver.GetExtendedInfo()[12] : -1;
}

// Watches the engine's position from the yield callback: Moves() is how often it changed so far.
class PieceCounter {
  public:
    explicit PieceCounter(CEngine& engine) : engine_(engine) {}
    int Moves() {
        CCDTime t;
        engine_.GetCopyProgress(t);
        int32_t block = 0;
        t.GetTime(block);
        if (block != last_) {
            last_ = block;
            ++moves_;
        }
        return moves_;
    }

  private:
    CEngine& engine_;
    int32_t last_ = INT32_MIN;
    int moves_ = -1;
};

// A yield callback that stops the engine at piece `piece` (0: at once), or pauses it there and
// resumes it a few yields later.
inline std::function<void()> InterruptAt(CEngine& engine, int piece, bool pause) {
    auto counter = std::make_shared<PieceCounter>(engine);
    auto pausedAt = std::make_shared<uint64_t>(0);
    return [&engine, piece, pause, counter, pausedAt] {
        if (*pausedAt == 0 && counter->Moves() >= piece) {
            *pausedAt = g_yields;
            pause ? engine.Pause() : engine.Stop();
        } else if (pause && *pausedAt != 0 && g_yields == *pausedAt + 3) {
            engine.Resume();
        }
    };
}

struct Rig {
    // `settings` is appended to the setting of a one-minute demo disc in `drive`.
    explicit Rig(const std::string& settings, const std::string& drive = "sony561") {
        g_onYield = nullptr;
        g_yields = 0;
        std::string setting = drive + ",minutes=1,seed=7" + settings;
        setenv("TRELL_EMULATE", setting.c_str(), 1);
        // The suite runs once per driver module; TRELL_TEST_DRIVER_MODULE names it (default
        // zyldrv32).
        const char* module = std::getenv("TRELL_TEST_DRIVER_MODULE");
        module ? setenv(CSCSIInterface::MODULE_VARIABLE, module, 1)
               : unsetenv(CSCSIInterface::MODULE_VARIABLE);
        CZylOSAPIErr result;
        iface = std::make_unique<CSCSIInterface>(result);
        if (result) {
            ADD_FAILURE() << "interface over " << setting << ": " << iface->GetLastErrorText();
            return;
        }
        CZylErr made;
        engine = std::make_unique<CEngine>(made, Yield, iface.get(), nullptr, 0);
        // The emulated drive is listed after any real ones: the last entry.
        CDriveInf info{};
        bool any = false;
        uint32_t id = 0;
        for (int more = engine->GetFirstDrive(info); more; more = engine->GetNextDrive(info)) {
            id = info.driveId;
            any = true;
        }
        if (made || !any) {
            ADD_FAILURE() << "no drive in " << setting;
            return;
        }
        CZylErr selected = engine->SetCurrentDrive(id, drive_);
        if (selected || !drive_) {
            ADD_FAILURE() << "cannot select the drive of " << setting;
            return;
        }
        EXPECT_FALSE(drive_->GetCDToc(toc));
        drive_->PresyncOn();
    }
    ~Rig() {
        engine.reset();
        iface.reset();
        unsetenv("TRELL_EMULATE");
        g_onYield = nullptr;
    }
    bool Ready() const { return drive_ != nullptr && toc.TocValid(); }
    CCDRom& Drive() { return *drive_; }

    // The range [first, first + blocks) from the start of the first audio track.
    void Range(uint32_t first, uint32_t blocks, CCDTime& start, CCDTime& end) const {
        int32_t base = 0;
        toc.TrackTime(toc.FirstAudioTrack())->GetTime(base);
        start.SetTime(static_cast<int32_t>(base + first));
        end.SetTime(static_cast<int32_t>(base + first + blocks));
    }

    std::unique_ptr<CSCSIInterface> iface;
    std::unique_ptr<CEngine> engine;
    CCDToc toc;

  private:
    CCDRom* drive_ = nullptr;
};

}  // namespace robust
