// save and save-list: copying ranges of the disc into sound files.
#include <cstdio>
#include <filesystem>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "engine/lists/ListFile.h"
#include "engine/lists/NumberedName.h"
#include "engine/session/SessionChecks.h"

namespace trell {

namespace {

// The exit status of one save, its summary line or its refusal shown.
int Report(const Session& session, const Options& options, const std::string& path,
           const SaveResult& result, const CZylErr& err) {
    // A refusal comes first because SaveRange then returned before copying, and its text already
    // explains the failure.
    if (!result.refusal.empty()) {
        Complain(result.refusal);
        return ExitEngineError;
    }
    // A partial file that was kept gets its summary line before the error is shown, so the user
    // learns both. An empty path means that no file was left to describe.
    if (!result.path.empty() && !options.quiet) {
        PrintSaveLine(result);
    }
    if (err) {
        return session.Fail(err, path);
    }
    // A stopped save returns no error of its own, yet scripts must be able to tell it from a full
    // one.
    return result.stopped ? ExitEngineError : ExitOk;
}

double Seconds(const CCDTime& start, const CCDTime& end) {
    int32_t first = 0, last = 0;
    start.GetTime(first);
    end.GetTime(last);
    return (last - first) / 75.0;
}

}  // namespace

int RunSave(const Options& options) {
    const std::string& path = options.operands[0];
    ZylFileType type{};
    UsageError usage;
    // The type is settled before the session opens, so a bad format or file name fails without
    // touching a drive.
    if (!ResolveFileType(options.format, path, type, usage)) {
        return UsageFailure(usage.reason);
    }
    Session session(options);
    CCDTime start, end;
    if (int rc = session.OpenRange(options.range, start, end)) {
        return rc;
    }
    SaveResult result;
    const CZylErr err =
        SaveRange(session, start, end, type, options.format, path, !options.quiet, result);
    return Report(session, options, path, result, err);
}

int RunSaveList(const Options& options) {
    const std::string& listPath = options.operands[0];
    const std::string& path = options.operands[1];
    ZylFileType type{};
    UsageError usage;
    if (!ResolveFileType(options.format, path, type, usage)) {
        return UsageFailure(usage.reason);
    }
    CCDTimeList list;
    ListFileReading reading;
    Session session(options);
    // The list is read before any drive is opened. Fail already works at this point, since
    // Session::Describe does without the device interface when there is none.
    if (const CZylErr err = ReadListFile(listPath.c_str(), list, &reading)) {
        return session.Fail(err, listPath);
    }
    // Where a range of the list is, as the user finds it in the file.
    auto where = [&](uint32_t index) {
        return listPath + (reading.binary ? ": range " + std::to_string(index + 1)
                                          : ": line " + std::to_string(index + 2));
    };
    int status = ExitOk;
    // A list that is damaged part way is still used up to that point. The status starts as a
    // failure, and later successful saves do not reset it.
    if (reading.stoppedAt != 0) {
        const std::string at = reading.binary ? "range " + std::to_string(reading.stoppedAt)
                                              : "line " + std::to_string(reading.stoppedAt);
        Complain(listPath + ": unreadable from " + at + " on: read " +
                 std::to_string(list.GetListSize()) + " of the " +
                 std::to_string(reading.announced) + " ranges the file announces");
        status = ExitEngineError;
    }
    if (list.GetListSize() == 0) {
        Complain("the list file '" + listPath + "' holds no ranges");
        return ExitEngineError;
    }
    if (int rc = session.Open(true)) {
        return rc;
    }
    // Every range is checked before the first copy, so that a wrong line costs no time and
    // leaves no half of a batch behind.
    double all = 0;
    for (uint16_t i = 0; i < list.GetListSize(); ++i) {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        list.GetAt(i, start, stop);
        if (start == nullptr || stop == nullptr) {
            Complain(where(i) + ": no range");
            return ExitEngineError;
        }
        // The check converts to true when it has a reason to reject the range.
        if (const RangeCheck check = ZylCheckRange(session.Toc(), *start, *stop)) {
            Complain(where(i) + ": " + check.reason);
            return ExitEngineError;
        }
        // The sum becomes the batch total that the progress line measures against.
        all += Seconds(*start, *stop);
    }
    if (!options.quiet) {
        std::printf("%s: %u %s\n", listPath.c_str(), list.GetListSize(),
                    list.GetListSize() == 1 ? "range" : "ranges");
        std::fflush(stdout);
    }
    double before = 0;
    // An interrupt during a copy makes the engine stop that copy, and this test then keeps the
    // next range from starting.
    for (uint16_t i = 0; i < list.GetListSize() && !Interrupted(); ++i) {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        list.GetAt(i, start, stop);
        if (start == nullptr || stop == nullptr) {
            continue;
        }
        SaveResult result;
        const std::string name = NumberedFileName(path, i);
        // For the second of five ranges the label ends in "(2 of 5), in all", because the times
        // beside it count the whole batch.
        const std::string label = "Saving " + std::filesystem::path(name).filename().string() +
                                  " (" + std::to_string(i + 1) + " of " +
                                  std::to_string(list.GetListSize()) + "), in all";
        const CZylErr err = SaveRange(session, *start, *stop, type, options.format, name,
                                      !options.quiet, result, label, before, all);
        // One failed range does not end the batch. The remaining ranges are still tried, and the
        // latest failure gives the exit status.
        if (const int rc = Report(session, options, name, result, err)) {
            status = rc;
        }
        // The full length is added even after a failed or short copy, which keeps the progress in
        // step. With ranges of 60 and 120 seconds, the second starts at 60 of 180.
        before += Seconds(*start, *stop);
    }
    return status;
}

}  // namespace trell
