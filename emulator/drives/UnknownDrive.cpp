// A plain SCSI-2 CD-ROM drive with no digital audio read of any kind.
#include "emulator/drives/Personalities.h"

namespace emu {

namespace {

class UnknownDrive : public EmulatedDrive {
  public:
    UnknownDrive(const DriveIdentity& id, DriveSettings settings, std::shared_ptr<Disc> disc,
                 std::shared_ptr<Clock> clock)
        : EmulatedDrive(id, std::move(settings), std::move(disc), std::move(clock)) {}
};

}  // namespace

std::unique_ptr<EmulatedDrive> MakeUnknownDrive(const DriveIdentity& id, DriveSettings settings,
                                                std::shared_ptr<Disc> disc,
                                                std::shared_ptr<Clock> clock) {
    return std::make_unique<UnknownDrive>(id, std::move(settings), std::move(disc),
                                          std::move(clock));
}

}  // namespace emu
