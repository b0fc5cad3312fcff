// Toshiba-type drives read audio with READ(10) once MODE SELECT has set the density code 0x82
// and a block length of 2352; in any other mode audio blocks are refused.
#include "emulator/drives/Personalities.h"

namespace emu {

namespace {

constexpr uint8_t kAudioDensity = 0x82;

class ToshibaDrive : public EmulatedDrive {
  public:
    ToshibaDrive(const DriveIdentity& id, DriveSettings settings, std::shared_ptr<Disc> disc,
                 std::shared_ptr<Clock> clock)
        : EmulatedDrive(id, std::move(settings), std::move(disc), std::move(clock)) {}

  protected:
    bool AcceptsBlockDescriptor(uint8_t density, uint32_t blockLength) const override {
        if (density == kAudioDensity)
            return blockLength == kRawBlockBytes;
        return EmulatedDrive::AcceptsBlockDescriptor(density, blockLength);
    }
    bool ReadTenReadsAudio() const override {
        return density_ == kAudioDensity && blockLength_ == kRawBlockBytes;
    }
};

}  // namespace

std::unique_ptr<EmulatedDrive> MakeToshibaDrive(const DriveIdentity& id, DriveSettings settings,
                                                std::shared_ptr<Disc> disc,
                                                std::shared_ptr<Clock> clock) {
    return std::make_unique<ToshibaDrive>(id, std::move(settings), std::move(disc),
                                          std::move(clock));
}

}  // namespace emu
