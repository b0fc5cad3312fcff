/*
 * Holds three checks that share no state. The time parser moves one cursor through three fields
 * and sets the time only after all of them pass their limits. The range check compares both ends
 * with the table of contents and reports the first fault found. The drive choice takes the first
 * record whose model type is known.
 */
#include "engine/session/SessionChecks.h"

#include "engine/drives/CDRom.h"

const char* ZylDiscTimeForm() {
    return "MM:SS:FF (minutes, seconds 0-59, frames 0-74)";
}

namespace {

// Reads one field of 1 to maxDigits digits ending at the end of the text or at a ':'.
bool Field(const std::string& text, size_t& at, size_t maxDigits, unsigned& value) {
    const size_t begin = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
        // Checked after each digit, so value never passes 9999 and cannot overflow, however long
        // the text is.
        if (++at - begin > maxDigits) {
            return false;
        }
    }
    // False for a field without digits, such as the middle one of "1::3".
    return at > begin;
}

}  // namespace

bool ZylParseDiscTime(const std::string& text, CCDTime& time) {
    unsigned fields[3] = {};
    const size_t maxDigits[3] = {3, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':') {
                return false;
            }
            ++at;
        }
        if (!Field(text, at, maxDigits[i], fields[i])) {
            return false;
        }
    }
    // Text left over after the third field is refused here, as in "00:03:00:50".
    if (at != text.size() || fields[0] > CCDTime::MAX_MINUTES || fields[1] > 59 || fields[2] > 74) {
        return false;
    }
    return time.SetTime(static_cast<uint8_t>(fields[0]), static_cast<uint8_t>(fields[1]),
                        static_cast<uint8_t>(fields[2])) == 0;
}

RangeCheck ZylCheckRange(const CCDToc& toc, const CCDTime& start, const CCDTime& end) {
    RangeCheck check;
    const std::string range = std::string(start.Text()) + " to " + end.Text();
    const CCDTime& first = *toc.TrackTime(toc.FirstTrack());
    // The entry after the last track is taken as the lead-out, so LastTrack() + 1 must be a valid
    // index.
    const CCDTime& leadOut = *toc.TrackTime(static_cast<uint8_t>(toc.LastTrack() + 1));
    // Reversed and empty ranges go first, so the tests below can rely on start < end.
    if (end < start) {
        check.fault = RangeFault::Reversed;
        check.reason = "the range " + range + " ends before it starts";
    } else if (end == start) {
        check.fault = RangeFault::Empty;
        check.reason = "the range " + range + " is empty";
    } else if (start < first) {
        check.fault = RangeFault::BeforeFirstTrack;
        check.reason =
            "the range " + range + " starts before the first track (" + first.Text() + ")";
    } else if (end > leadOut) {
        check.fault = RangeFault::PastLeadOut;
        check.reason = "the range " + range + " runs past the end of the disc (lead-out " +
                       leadOut.Text() + ")";
    } else {
        // The counter is an int because a uint8_t could never pass a last track of 255.
        for (int t = toc.FirstTrack(); t <= toc.LastTrack(); ++t) {
            const auto track = static_cast<uint8_t>(t);
            const CCDTime& trackStart = *toc.TrackTime(track);
            const CCDTime& trackEnd = *toc.TrackTime(static_cast<uint8_t>(t + 1));
            // Both ranges are half-open: one that ends exactly where a data track starts does not
            // touch it.
            if (toc.IsDataTrack(track) && start < trackEnd && trackStart < end) {
                check.fault = RangeFault::CoversDataTrack;
                check.track = track;
                check.reason = "range covers data track " + std::to_string(t);
                break;
            }
        }
    }
    return check;
}

int ZylChooseDrive(const std::vector<CDriveInf>& drives) {
    for (size_t i = 0; i < drives.size(); ++i) {
        const uint8_t type = drives[i].modelType;
        // Relies on the known model types having consecutive values between these two.
        if (type >= CDRomTypeSony561 && type <= CDRomTypeMMC) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
