// Reading drive specifications: `MODEL[:DISC][,key=value]...`, several joined by `;`.
#pragma once

#include <memory>
#include <string>

#include "emulator/ScsiTarget.h"
#include "emulator/disc/DemoDisc.h"
#include "emulator/disc/Disc.h"
#include "emulator/drives/EmulatedDrive.h"
#include "emulator/drives/Personalities.h"

namespace emu {

// Opens the disc named by DISC (`demo`, `demo-mixed`, `demo-data`, `demo-extra`, `none`, or a .cue path) with
// the demo disc's length in minutes and number of audio tracks. `none` gives a null disc and true.
bool OpenDisc(const std::string& name, int minutes, int tracks, std::shared_ptr<Disc>& disc,
              std::string& error);
inline bool OpenDisc(const std::string& name, int minutes, std::shared_ptr<Disc>& disc,
                     std::string& error) {
    return OpenDisc(name, minutes, kDemoDefaultTracks, disc, error);
}

struct DriveSpec {
    const Personality* personality = nullptr;
    std::shared_ptr<Disc> disc;
    DriveSettings settings;
};

// Parses one drive's specification. Messages name the part that is wrong.
bool ParseDriveSpec(const std::string& text, DriveSpec& spec, std::string& error);

// Parses a disc specification `DISC[,minutes=N]` (what `trell-emu write-image` takes); a full
// drive specification is accepted too and its disc is used.
bool ParseDiscSpec(const std::string& text, std::shared_ptr<Disc>& disc, std::string& error);

std::unique_ptr<EmulatedDrive> CreateEmulatedDrive(const std::string& text, std::string& error,
                                                   std::shared_ptr<Clock> clock = nullptr);

}  // namespace emu
