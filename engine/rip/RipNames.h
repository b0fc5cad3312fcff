// The names of a rip: the disc's title and performer and each track's, gathered from the places
// that know them in one precedence. The names typed for this rip come first, then those the user
// keeps in the title store (the desktop program's disc titles), then the disc's own CD-TEXT; each
// name is taken from the first place that has it, so that a track the user never named still
// gets the name the disc carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCDNamesSource;
class CCDToc;
class CInterface;

struct ZylDiscNames {
    std::string title;      // the disc's; empty: none
    std::string performer;  // the disc's; empty: none

    // A track's name and performer; empty: none.
    const std::string& TrackTitle(uint8_t track) const;
    const std::string& TrackPerformer(uint8_t track) const;
    void SetTrackTitle(uint8_t track, std::string title);
    void SetTrackPerformer(uint8_t track, std::string performer);

    // True when no name at all is known.
    bool Empty() const;

  private:
    std::vector<std::string> m_titles;  // by track number
    std::vector<std::string> m_performers;
};

// The title and track names a names source holds for the disc of the table (the title store).
ZylDiscNames ZylNamesFromSource(CCDNamesSource& source, const CCDToc& toc);
// The CD-TEXT titles and performers the disc in the drive carries; none when it has no text.
ZylDiscNames ZylNamesFromCdText(CInterface* interface, uint32_t driveId);

// Every name from the first of the sources, in order, that has it.
ZylDiscNames ZylMergeNames(const std::vector<const ZylDiscNames*>& sources);
