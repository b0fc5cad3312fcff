// save and save-list: copying ranges of the disc into sound files.
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Progress.h"
#include "cli/Save.h"
#include "engine/lists/ListFile.h"
#include "engine/lists/NumberedName.h"

namespace trell {

int RunSave(const Options& options) {
    const std::string& path = options.operands[0];
    ZylFileType type{};
    UsageError usage;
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
    if (!result.path.empty() && !options.quiet) {
        PrintSaveLine(result);
    }
    if (err) {
        return session.Fail(err);
    }
    return result.stopped ? ExitEngineError : ExitOk;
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
    Session session(options);
    if (const CZylErr err = ReadListFile(listPath.c_str(), list)) {
        return session.Fail(err);
    }
    if (list.GetListSize() == 0) {
        Complain("the list file '" + listPath + "' holds no ranges");
        return ExitEngineError;
    }
    if (int rc = session.Open(true)) {
        return rc;
    }
    int status = ExitOk;
    for (uint16_t i = 0; i < list.GetListSize() && !Interrupted(); ++i) {
        const CCDTime* start = nullptr;
        const CCDTime* stop = nullptr;
        list.GetAt(i, start, stop);
        if (start == nullptr || stop == nullptr) {
            continue;
        }
        SaveResult result;
        const std::string name = NumberedFileName(path, i);
        const CZylErr err =
            SaveRange(session, *start, *stop, type, options.format, name, !options.quiet, result);
        if (!result.path.empty() && !options.quiet) {
            PrintSaveLine(result);
        }
        if (err) {
            status = session.Fail(err);
        } else if (result.stopped) {
            status = ExitEngineError;
        }
    }
    return status;
}

}  // namespace trell
