/*
 * Brings a command from its options to a usable drive, disc and range, and turns failures on the
 * way into messages and exit statuses. The steps build on each other: OpenEngine loads the driver
 * module and lists the drives, OpenDrive selects one and may read the table of contents, and Range
 * resolves tracks or times against that table. Each step returns zero for success, so callers pass
 * on a nonzero status unchanged. EngineActivity stands beside this and connects a running engine
 * copy to the progress line.
 */
#include "cli/Session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/Progress.h"
#include "drivers/common/ModuleChoice.h"
#include "engine/errors/ErrorMessage.h"
#include "engine/profile/DeviceIni.h"
#include "engine/session/SessionChecks.h"

namespace trell {

namespace {

// The general error, within the OS API class, that means no drives were found. OpenEngine
// tolerates it, and OpenDrive raises it when a drive is really needed.
constexpr uint32_t kNoDrives = 5;

}  // namespace

void Complain(const std::string& message) {
    std::fprintf(stderr, "trell: %s\n", message.c_str());
}

int UsageFailure(const std::string& reason) {
    Complain(reason);
    std::fprintf(stderr, "Try 'trell --help' for more information.\n");
    return ExitUsage;
}

const char* ModelName(uint8_t type) {
    switch (type) {
        case CDRomTypeSony561:
            return "SONY561";
        case CDRomTypeToshiba3401:
            return "TOSHIBA3401";
        case CDRomTypeNEC3X:
            return "NEC3X";
        case CDRomTypeMMC:
            return "MMC";
        default:
            return "unknown";
    }
}

std::string Identity(const CDriveInf& info) {
    // The name field may be filled to its last byte without a terminating null, so the length is
    // bounded by the field's size.
    std::string name(info.name, strnlen(info.name, sizeof info.name));
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

Session::~Session() {
    m_engine.reset();  // closes the drive before the module goes
    m_interface.reset();
}

// The extra text goes in parentheses after the message, and the file name goes in front only for
// errors of the file class. A drive error therefore does not seem to blame the file, even when the
// caller passes its name.
std::string ErrorText(const CZylErr& error, const std::string& file, const std::string& more) {
    std::string message = ZylErrorMessage(error);
    if (!more.empty()) {
        message += " (" + more + ")";
    }
    if (!file.empty() && error.GetGeneralErrorClass() == ZYL_ERRCLASS_FILE) {
        message = file + ": " + message;
    }
    return message;
}

int FailWith(const CZylErr& error, const std::string& file, const std::string& more) {
    Complain(ErrorText(error, file, more));
    return ExitEngineError;
}

std::string Session::Describe(const CZylErr& error, const std::string& file) const {
    std::string more;
    // The interface does not exist until OpenEngine has made it, and its last error text is asked
    // for only when the error is of the OS API class.
    if (m_interface && error.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI) {
        more = m_interface->GetLastErrorText();
    }
    return ErrorText(error, file, more);
}

int Session::Fail(const CZylErr& error, const std::string& file) const {
    Complain(Describe(error, file));
    return ExitEngineError;
}

int Session::OpenEngine() {
    // The emulated drives of --emulate join those of the environment there, where the driver
    // module (and any driver process it starts) reads and checks them.
    if (!m_options.emulate.empty()) {
        const char* current = std::getenv(zyldrv::kEmulateVariable);
        // The value is copied at once, because the setenv below may invalidate the pointer from
        // getenv. With "a" in the environment and "b" and "c" from the options, the result is
        // "a;b;c".
        std::string drives = current ? current : "";
        for (const std::string& s : m_options.emulate) {
            drives += (drives.empty() ? "" : ";") + s;
        }
        setenv(zyldrv::kEmulateVariable, drives.c_str(), 1);
    }
    if (!m_options.deviceIni.empty()) {
        std::string error;
        // This has to run before the interface and the engine are made: it fills in the module
        // name for the first and the known drive types for the second.
        if (!ReadDeviceIni(m_options.deviceIni, m_knownTypes, error, &m_driverModule)) {
            Complain(error);
            return ExitEngineError;
        }
    }

    CZylOSAPIErr result;
    // TRELL_DRIVER_MODULE still wins over the device INI's choice (the interface's rule).
    m_interface = std::make_unique<CSCSIInterface>(
        result, m_driverModule.empty() ? nullptr : m_driverModule.c_str());
    // The interface object is kept even when its construction reports an error, because the
    // explanation is read from it.
    if (result) {
        // A malformed emulation setting is bad usage, whether it came from --emulate or from
        // the environment.
        const std::string text = m_interface->GetLastErrorText();
        // An rfind that may only match at position 0 is a test for the prefix.
        if (text.rfind(zyldrv::kEmulateFailurePrefix, 0) == 0) {
            return UsageFailure(text);
        }
        return Fail(result);
    }
    CZylErr engineResult = result;
    // The engine gets a plain pointer to the interface and does not own it, which is why the
    // destructor releases the engine first.
    m_engine = std::make_unique<CEngine>(engineResult, Yield, m_interface.get(),
                                         m_knownTypes.empty() ? nullptr : m_knownTypes.data(),
                                         static_cast<uint32_t>(m_knownTypes.size()));
    // No drives at all is an empty list, not a failure, for the listing.
    if (engineResult && !(engineResult.GetGeneralErrorClass() == ZYL_ERRCLASS_OSAPI &&
                          engineResult.GetGeneralError() == kNoDrives)) {
        return Fail(engineResult);
    }
    CDriveInf info{};
    for (int more = m_engine->GetFirstDrive(info); more; more = m_engine->GetNextDrive(info)) {
        // The position in this vector is the drive number that --drive takes and that messages
        // show.
        m_drives.push_back(info);
    }
    return ExitOk;
}

// Needs the drive list from OpenEngine. A lastDrive request wins over --drive, and without either
// the choice falls on a drive of a known model.
int Session::OpenDrive(bool needDisc, bool lastDrive) {
    if (m_drives.empty()) {
        return Fail(CZylOSAPIErr(0, kNoDrives));
    }
    if (m_options.drive && !lastDrive) {
        // Numbers start at 0, so with two drives listed, 2 is already out of range.
        if (*m_options.drive >= static_cast<int>(m_drives.size())) {
            return UsageFailure("there is no drive " + std::to_string(*m_options.drive) +
                                " ('trell drives' lists " + std::to_string(m_drives.size()) + ")");
        }
        m_driveIndex = *m_options.drive;
    } else if (lastDrive) {
        m_driveIndex = static_cast<int>(m_drives.size()) - 1;
    } else {
        // A negative index means that no listed drive has a known model.
        m_driveIndex = ZylChooseDrive(m_drives);
        if (m_driveIndex < 0) {
            Complain(
                "no drive of a known model ('trell drives' lists them; choose one with "
                "--drive, or name its model in a --device-ini file)");
            return ExitEngineError;
        }
    }
    const CZylErr selected = m_engine->SetCurrentDrive(m_drives[m_driveIndex].driveId, m_drive);
    if (selected || m_drive == nullptr) {
        return Fail(selected);
    }
    if (!needDisc) {
        return ExitOk;
    }
    const CZylErr read = m_drive->GetCDToc(m_toc);
    if (read) {
        return Fail(read);
    }
    // Reading the table can succeed without giving a valid one, so an empty drive is recognised
    // here and not by the error above.
    if (!m_toc.TocValid()) {
        Complain("no disc in drive " + std::to_string(m_driveIndex) + " (" +
                 Identity(m_drives[m_driveIndex]) + ")");
        return ExitEngineError;
    }
    return ExitOk;
}

int Session::Open(bool needDisc, bool lastDrive) {
    if (int rc = OpenEngine()) {
        return rc;
    }
    return OpenDrive(needDisc, lastDrive);
}

int Session::OpenRange(const RangeArg& range, CCDTime& start, CCDTime& end) {
    if (int rc = Open(true)) {
        return rc;
    }
    return Range(range, start, end);
}

Activity EngineActivity(std::string label, CEngine& engine, const CCDTime& start,
                        const CCDTime& end, double before, double all) {
    // The times become plain block numbers that the callback holds by value, so start and end need
    // not outlive this call. The engine is held by reference and must stay alive until the
    // activity has ended.
    int32_t first = 0, last = 0;
    start.GetTime(first);
    end.GetTime(last);
    Activity activity;
    activity.label = std::move(label);
    activity.stop = [&engine] { engine.Stop(); };
    activity.position = [&engine, first, last, before, all](double& done, double& total) {
        CCDTime at;
        engine.GetCopyProgress(at);
        int32_t block = 0;
        at.GetTime(block);
        // The clamp keeps a position outside this range from moving the progress backwards or past
        // its end. For blocks 300 to 750 with the engine at 525 and 60 seconds done before, done
        // is 60 + 225 / 75 = 63.
        done = before + std::clamp(block - first, 0, std::max(0, last - first)) / 75.0;
        // A negative all means a single operation, whose total is its own length: 6 seconds for
        // blocks 300 to 750.
        total = all >= 0 ? all : std::max(0, last - first) / 75.0;
    };
    return activity;
}

// Relies on the table of contents that OpenDrive reads when needDisc is set.
int Session::Range(const RangeArg& range, CCDTime& start, CCDTime& end) const {
    auto audioTrack = [&](int track, std::string& why) {
        // The track is compared as an int before it is narrowed to a byte, otherwise 257 would
        // pass as track 1.
        if (track < m_toc.FirstTrack() || track > m_toc.LastTrack()) {
            why = "there is no track " + std::to_string(track) + " (the disc has tracks " +
                  std::to_string(m_toc.FirstTrack()) + " to " + std::to_string(m_toc.LastTrack()) +
                  ")";
            return false;
        }
        if (!m_toc.IsAudioTrack(static_cast<uint8_t>(track))) {
            why = "track " + std::to_string(track) + " is a data track";
            return false;
        }
        return true;
    };

    switch (range.kind) {
        case RangeArg::Kind::Default: {
            // Without this test there would be no first audio track whose times could be looked up
            // below.
            if (m_toc.NumAudioTracks() == 0) {
                Complain("the disc has no audio tracks");
                return ExitEngineError;
            }
            const uint8_t t = m_toc.FirstAudioTrack();
            start = *m_toc.TrackTime(t);
            end = *m_toc.TrackEnd(t);
            break;
        }
        case RangeArg::Kind::Tracks: {
            std::string why;
            // Just the first and last track are tested here, which gives a message naming the
            // track.
            if (!audioTrack(range.firstTrack, why) || !audioTrack(range.lastTrack, why)) {
                return UsageFailure(why);
            }
            start = *m_toc.TrackTime(static_cast<uint8_t>(range.firstTrack));
            // The range runs from the start of the first track to the end of the last, so whatever
            // lies between them is included.
            end = *m_toc.TrackEnd(static_cast<uint8_t>(range.lastTrack));
            break;
        }
        case RangeArg::Kind::Times:
            start = range.from;
            end = range.to;
            break;
    }
    // All three kinds of range pass through this check, including times typed by the user. A
    // rejection counts as bad usage, not as an engine error.
    if (const RangeCheck check = ZylCheckRange(m_toc, start, end)) {
        return UsageFailure(check.reason);
    }
    return ExitOk;
}

}  // namespace trell
