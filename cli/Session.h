// What every command of trell works with: the device interface over the driver module, the
// engine with its drive list, the selected drive and the disc's table of contents.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/Progress.h"
#include "engine/core/Engine.h"
#include "engine/disc/CDToc.h"
#include "engine/drives/CDRom.h"
#include "engine/interface/SCSIInterface.h"

namespace trell {

// Exit statuses.
enum Exit : int {
    ExitOk = 0,
    ExitEngineError = 1,
    ExitUsage = 2,
};

// Prints "trell: " and the message on stderr.
void Complain(const std::string& message);
// Prints a bad command line's reason and the pointer to --help; returns ExitUsage.
int UsageFailure(const std::string& reason);

// Shows an error value as Session::Fail does, for work without a session.
int FailWith(const CZylErr& error, const std::string& file = "", const std::string& more = "");
// The message FailWith shows.
std::string ErrorText(const CZylErr& error, const std::string& file = "",
                      const std::string& more = "");

// The model name of a drive-table type byte: SONY561, TOSHIBA3401, NEC3X, MMC or unknown.
const char* ModelName(uint8_t type);
// The identity of a drive record without trailing blanks.
std::string Identity(const CDriveInf& info);

// An engine operation over [start, end) as the progress line shows it: stopped by the engine's
// Stop, as far as the engine's copy progress. Within a batch, before is the seconds of audio done
// by the earlier operations and all the seconds of the whole batch.
Activity EngineActivity(std::string label, CEngine& engine, const CCDTime& start,
                        const CCDTime& end, double before = 0, double all = -1);

class Session {
  public:
    explicit Session(const Options& options) : m_options(options) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the driver module and lists the drives (emulated drives of --emulate added to those
    // of the environment). Returns an exit status.
    int OpenEngine();
    // Then selects the drive of --drive (or the first of a known model, or with lastDrive the last
    // one listed) and, with needDisc, reads the disc's table of contents.
    int OpenDrive(bool needDisc, bool lastDrive = false);
    // OpenEngine then OpenDrive: the start of every command that works on a drive.
    int Open(bool needDisc, bool lastDrive = false);
    // Open with the disc, then Range: the start of every command that works on a range of it.
    int OpenRange(const RangeArg& range, CCDTime& start, CCDTime& end);

    // Shows an error value as the program's message, with the driver module's explanation when
    // it has one, and a file error after the name of the file it is about; returns
    // ExitEngineError.
    int Fail(const CZylErr& error, const std::string& file = "") const;
    // The message Fail shows, without showing it.
    std::string Describe(const CZylErr& error, const std::string& file = "") const;

    // Resolves a range argument against the disc; returns an exit status.
    int Range(const RangeArg& range, CCDTime& start, CCDTime& end) const;

    CEngine& Engine() { return *m_engine; }
    CCDRom& Drive() { return *m_drive; }
    const CCDToc& Toc() const { return m_toc; }
    const std::vector<CDriveInf>& Drives() const { return m_drives; }
    int DriveIndex() const { return m_driveIndex; }

  private:
    const Options& m_options;
    std::unique_ptr<CSCSIInterface> m_interface;
    std::unique_ptr<CEngine> m_engine;
    std::vector<KnownCDTypes> m_knownTypes;
    std::string m_driverModule;  // the device INI's [Driver] Module, if it names one
    std::vector<CDriveInf> m_drives;
    CCDRom* m_drive = nullptr;
    int m_driveIndex = -1;
    CCDToc m_toc;
};

}  // namespace trell
