/*
 * Holds the table of drives that can be emulated and turns an entry into a running drive. A name
 * is looked up in the table, and the entry found supplies both the identity strings and the family
 * that selects the maker function. Several entries share a family, and so differ here only in name
 * and identity.
 */
#include "emulator/drives/Personalities.h"

namespace emu {

// Built on the first call and kept until the program ends, so pointers to its entries stay valid.
const std::vector<Personality>& Personalities() {
    static const std::vector<Personality> all = {
        {"sony561", DriveFamily::Sony, {"SONY", "CD-ROM CDU-561", "1.8k"}},
        {"sony8003", DriveFamily::Sony, {"SONY", "CD-ROM CDU-8003", "1.9a"}},
        {"sony55s", DriveFamily::Sony, {"SONY", "CD-ROM CDU-55S", "1.0u"}},
        {"matshita8004", DriveFamily::Sony, {"MATSHITA", "CD-ROM CR-8004", "1.1d"}},
        {"plextor4x", DriveFamily::Sony, {"PLEXTOR", "CD-ROM PX-4XCH", "1.01"}},
        {"toshiba3401", DriveFamily::Toshiba, {"TOSHIBA", "CD-ROM XM-3401TA", "3593"}},
        {"toshiba4101", DriveFamily::Toshiba, {"TOSHIBA", "CD-ROM XM-4101TA", "1096"}},
        {"toshiba3501", DriveFamily::Toshiba, {"TOSHIBA", "CD-ROM XM-3501TA", "1875"}},
        {"nec400", DriveFamily::Nec, {"NEC", "CD-ROM DRIVE:400", "1.0 "}},
        {"nec500", DriveFamily::Nec, {"NEC", "CD-ROM DRIVE:500", "2.0 "}},
        {"yamaha100", DriveFamily::Yamaha, {"YAMAHA", "CDR100", "1.11"}},
        {"mmc", DriveFamily::Mmc, {"TRELL", "EMU MMC CD-RW", "1.00"}},
        {"unknown", DriveFamily::Unknown, {"TRELL", "EMU SCSI-2 CDROM", "1.00"}},
    };
    return all;
}

// The match is exact, including case; an unknown name gives null, which the caller must check
// before passing the entry to MakeDrive.
const Personality* FindPersonality(const std::string& name) {
    for (const Personality& p : Personalities())
        if (name == p.name)
            return &p;
    return nullptr;
}

std::unique_ptr<EmulatedDrive> MakeDrive(const Personality& p, DriveSettings settings,
                                         std::shared_ptr<Disc> disc, std::shared_ptr<Clock> clock) {
    // The starting value serves the Unknown family, whose case below just leaves the switch.
    DriveMaker* make = MakeUnknownDrive;
    switch (p.family) {
        case DriveFamily::Sony:
            make = MakeSonyDrive;
            break;
        case DriveFamily::Yamaha:
            make = MakeYamahaDrive;
            break;
        case DriveFamily::Toshiba:
            make = MakeToshibaDrive;
            break;
        case DriveFamily::Nec:
            make = MakeNecDrive;
            break;
        case DriveFamily::Mmc:
            make = MakeMmcDrive;
            break;
        case DriveFamily::Unknown:
            break;
    }
    return make(p.identity, std::move(settings), std::move(disc), std::move(clock));
}

}  // namespace emu
