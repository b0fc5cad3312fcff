// Disc IDs from a table of contents: the MusicBrainz disc ID and the freedb (CDDB) ID, computed
// by libdiscid, and the AccurateRip disc ID triple with the name of its database file.
//
// The first two follow what libdiscid reads from a real drive: an Enhanced CD's data track at the
// end (a second session) is left out and the audio ends 11400 blocks (the lead-out and lead-in
// between the sessions) before it; a data track first is counted. AccurateRip counts the audio
// tracks by their own numbers and ends at the disc's lead-out, its third ID being the freedb ID
// of the whole table.
//
// libdiscid takes discs of up to 90 minutes. Of a longer disc the freedb and AccurateRip IDs are
// still made (the freedb sum is simple enough to compute here); the MusicBrainz ID is left out,
// with a note saying why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCDToc;

struct ZylDiscIds {
    std::string musicBrainz;     // 28 characters; empty when it cannot be made (see notes)
    std::string musicBrainzUrl;  // the disc's page on MusicBrainz; empty without the ID
    std::string freedb;          // eight hex digits
    uint32_t arId1 = 0;
    uint32_t arId2 = 0;
    uint32_t arCddb = 0;
    uint32_t arTracks = 0;           // audio tracks
    std::string arFile;              // dBAR-NNN-XXXXXXXX-XXXXXXXX-XXXXXXXX.bin
    std::string arPath;              // the file under the database's folders: a/b/c/dBAR-...
    std::vector<std::string> notes;  // why an ID is missing, one sentence each
};

// Fills ids from the table; false with a reason for a table without audio tracks.
bool ZylComputeDiscIds(const CCDToc& toc, ZylDiscIds& ids, std::string& error);

// The blocks between an Enhanced CD's audio session and its data session.
constexpr uint32_t kZylSessionGapBlocks = 11400;
