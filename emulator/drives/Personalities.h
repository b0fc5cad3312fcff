// The emulated drive models, by the names a drive specification uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/drives/EmulatedDrive.h"

namespace emu {

enum class DriveFamily { Sony, Yamaha, Toshiba, Nec, Mmc, Unknown };

struct Personality {
    const char* name;
    DriveFamily family;
    DriveIdentity identity;
};

// Every model, in the order users see them.
const std::vector<Personality>& Personalities();
const Personality* FindPersonality(const std::string& name);

std::unique_ptr<EmulatedDrive> MakeDrive(const Personality& p, DriveSettings settings,
                                         std::shared_ptr<Disc> disc, std::shared_ptr<Clock> clock);

// One factory per drive family, each in its own file, all of this type.
using DriveMaker = std::unique_ptr<EmulatedDrive>(const DriveIdentity& id, DriveSettings settings,
                                                  std::shared_ptr<Disc> disc,
                                                  std::shared_ptr<Clock> clock);
DriveMaker MakeSonyDrive;
DriveMaker MakeYamahaDrive;
DriveMaker MakeToshibaDrive;
DriveMaker MakeNecDrive;
DriveMaker MakeMmcDrive;
DriveMaker MakeUnknownDrive;

}  // namespace emu
