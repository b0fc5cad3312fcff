// The Yamaha CDR100 reads audio as the Sony-type drives do, but it cannot deliver the block just
// before a session's lead-out: any read that includes it fails.
#include "emulator/drives/Personalities.h"
#include "emulator/drives/SonyDrive.h"

namespace emu {

namespace {

class YamahaDrive : public SonyDrive {
  public:
    using SonyDrive::SonyDrive;

  protected:
    bool CanRead(int64_t start, int64_t end, Command& c) override {
        int64_t last = disc_->Layout().ReadableEnd(static_cast<int32_t>(start)) - 1;
        if (start <= last && last < end) {
            // End of user area encountered on this track.
            FailAt(c, SK_ILLEGAL_REQUEST, 0x63, 0, static_cast<uint32_t>(last));
            return false;
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<EmulatedDrive> MakeYamahaDrive(const DriveIdentity& id, DriveSettings settings,
                                               std::shared_ptr<Disc> disc,
                                               std::shared_ptr<Clock> clock) {
    return std::make_unique<YamahaDrive>(id, std::move(settings), std::move(disc),
                                         std::move(clock));
}

}  // namespace emu
