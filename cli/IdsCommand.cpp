// ids: the disc IDs of the disc in the drive, computed from its table of contents (no network).
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "engine/verify/DiscIds.h"

namespace trell {

int RunIds(const Options& options) {
    Session session(options);
    if (int rc = session.Open(true)) {
        return rc;
    }
    ZylDiscIds ids;
    std::string error;
    if (!ZylComputeDiscIds(session.Toc(), ids, error)) {
        Complain(error);
        return ExitEngineError;
    }
    if (ids.musicBrainz.empty()) {
        std::printf("MusicBrainz disc ID:  none\n");
    } else {
        std::printf("MusicBrainz disc ID:  %s\n", ids.musicBrainz.c_str());
        std::printf("MusicBrainz lookup:   %s\n", ids.musicBrainzUrl.c_str());
    }
    std::printf("freedb ID:            %s\n", ids.freedb.c_str());
    std::printf("AccurateRip disc ID:  %03u-%08x-%08x-%08x\n", ids.arTracks, ids.arId1, ids.arId2,
                ids.arCddb);
    // The response file's place in the database, which `rip --accuraterip` takes.
    std::printf("AccurateRip response: http://www.accuraterip.com/accuraterip/%s\n",
                ids.arPath.c_str());
    for (const std::string& note : ids.notes) {
        std::printf("Note: %s\n", note.c_str());
    }
    return ExitOk;
}

}  // namespace trell
