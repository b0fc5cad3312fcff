// Sony-type drives: audio read with the vendor command 0xD9 between two MSF addresses.
#pragma once

#include "emulator/drives/EmulatedDrive.h"

namespace emu {

class SonyDrive : public EmulatedDrive {
  public:
    SonyDrive(const DriveIdentity& id, DriveSettings settings, std::shared_ptr<Disc> disc,
              std::shared_ptr<Clock> clock)
        : EmulatedDrive(id, std::move(settings), std::move(disc), std::move(clock)) {}

  protected:
    size_t CdbLengthOf(uint8_t opcode) const override;
    bool ModelCommand(Command& c) override;
    // Whether this drive can deliver blocks [start, end); the Yamaha cannot always.
    virtual bool CanRead(int64_t start, int64_t end, Command& c) {
        (void)start, (void)end, (void)c;
        return true;
    }
};

}  // namespace emu
