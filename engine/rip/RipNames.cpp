/*
 * Collects disc and track names from a names source or from CD-TEXT into ZylDiscNames, and merges
 * several such sets by precedence. The two readers return an empty set when their source has
 * nothing or fails, so a caller can pass every result to ZylMergeNames without checking it. Track
 * names sit in vectors indexed by track number, reached through At and Put, which handle numbers
 * outside the vector.
 */
#include "engine/rip/RipNames.h"

#include "engine/disc/CDToc.h"
#include "engine/names/CDNamesSource.h"
#include "engine/names/CDTextNames.h"

namespace {

// Track numbers run from 1 to 99; slot 0 lets the number serve as the index.
constexpr size_t kTracks = 100;
// The longest name a names source hands out, with its NUL.
constexpr uint16_t kNameBuffer = 4096;

// The static string gives a missing name something to refer to after the call returns.
const std::string& At(const std::vector<std::string>& names, uint8_t track) {
    static const std::string none;
    return track < names.size() ? names[track] : none;
}

// A number of 100 or more is dropped silently. The first write sizes the vector for all tracks,
// even if the text is empty.
void Put(std::vector<std::string>& names, uint8_t track, std::string text) {
    if (track >= kTracks) {
        return;
    }
    if (names.size() <= track) {
        names.resize(kTracks);
    }
    names[track] = std::move(text);
}

}  // namespace

const std::string& ZylDiscNames::TrackTitle(uint8_t track) const {
    return At(m_titles, track);
}

const std::string& ZylDiscNames::TrackPerformer(uint8_t track) const {
    return At(m_performers, track);
}

void ZylDiscNames::SetTrackTitle(uint8_t track, std::string title) {
    Put(m_titles, track, std::move(title));
}

void ZylDiscNames::SetTrackPerformer(uint8_t track, std::string performer) {
    Put(m_performers, track, std::move(performer));
}

bool ZylDiscNames::Empty() const {
    if (!title.empty() || !performer.empty()) {
        return false;
    }
    // The vectors' size proves nothing, since storing an empty name fills them too; each string
    // has to be looked at.
    for (const auto* names : {&m_titles, &m_performers}) {
        for (const std::string& name : *names) {
            if (!name.empty()) {
                return false;
            }
        }
    }
    return true;
}

ZylDiscNames ZylNamesFromSource(CCDNamesSource& source, const CCDToc& toc) {
    ZylDiscNames names;
    // The source must accept the disc before it is asked for names.
    if (!toc.TocValid() || !source.SetDisc(toc, 0)) {
        return names;
    }
    char buffer[kNameBuffer];
    if (source.GetCDTitle(buffer, sizeof buffer)) {
        names.title = buffer;
    }
    for (int n = toc.FirstTrack(); n <= toc.LastTrack(); ++n) {
        if (source.GetTrackName(static_cast<uint8_t>(n), buffer, sizeof buffer)) {
            names.SetTrackTitle(static_cast<uint8_t>(n), buffer);
        }
    }
    return names;
}

ZylDiscNames ZylNamesFromCdText(CInterface* interface, uint32_t driveId) {
    ZylDiscNames names;
    if (interface == nullptr) {
        return names;
    }
    CCDTextNames text(interface, driveId);
    if (!text.LoadNames()) {
        return names;
    }
    names.title = text.Title(0);
    names.performer = text.Performer(0);
    // No table of contents is at hand here, so every possible track number is asked for.
    for (uint8_t n = 1; n < kTracks; ++n) {
        names.SetTrackTitle(n, text.Title(n));
        names.SetTrackPerformer(n, text.Performer(n));
    }
    return names;
}

ZylDiscNames ZylMergeNames(const std::vector<const ZylDiscNames*>& sources) {
    ZylDiscNames merged;
    for (const ZylDiscNames* s : sources) {
        if (s == nullptr) {
            continue;
        }
        if (merged.title.empty()) {
            merged.title = s->title;
        }
        if (merged.performer.empty()) {
            merged.performer = s->performer;
        }
        // Title and performer are chosen separately. If the first source has only track 3's title
        // and the second has title and performer, track 3 gets the first's title and the second's
        // performer.
        for (uint8_t n = 1; n < kTracks; ++n) {
            if (merged.TrackTitle(n).empty() && !s->TrackTitle(n).empty()) {
                merged.SetTrackTitle(n, s->TrackTitle(n));
            }
            if (merged.TrackPerformer(n).empty() && !s->TrackPerformer(n).empty()) {
                merged.SetTrackPerformer(n, s->TrackPerformer(n));
            }
        }
    }
    return merged;
}
