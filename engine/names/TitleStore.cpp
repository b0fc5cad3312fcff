/*
 * Keeps the names of one current disc in memory and their stored form in a settings file. SetDisc
 * computes the disc's key and track range, then LoadNames fills m_title and m_names from the
 * section of that key, and the getters answer from this cache. WriteNames changes the file first
 * and then reloads the cache, so the two stay in step. Before the first SetDisc the track range is
 * empty and no track has a name.
 */
#include "engine/names/TitleStore.h"

#include <cstdio>
#include <cstring>

#include "engine/disc/CDToc.h"

namespace {

const char kTitleKey[] = "CDTitle";

std::string TrackKey(unsigned track) {
    return "Track Number " + std::to_string(track);
}

// Copies at most size - 1 bytes of text and a NUL, cutting before a UTF-8 character that would
// not fit whole (a cut one would make the whole text unreadable to the toolkit).
bool CopyName(const std::string& text, char* buffer, uint16_t size) {
    if (text.empty() || buffer == nullptr || size == 0) {
        return false;
    }
    // For "a" followed by 0xC3 0xA9 and a size of 3, n starts at 2, where text[2] is a
    // continuation byte; n drops to 1 and only "a" is copied.
    size_t n = std::min<size_t>(text.size(), size - 1u);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;  // text[n] continues a character that begins before it
        }
    }
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

}  // namespace

CTitleStore::CTitleStore(std::string settingsPath) : m_path(std::move(settingsPath)) {}

uint32_t CTitleStore::DiscKey(const CCDToc& toc) {
    uint32_t sum = 0;
    // The extra step past the last track takes in the lead-out. Starts at blocks 0 and 1000 with a
    // lead-out at 3000 sum to 4000, giving key 12001 and section "2ee1". Stored names are found by
    // this value, so any change to the sum loses them.
    for (unsigned n = toc.FirstTrack(); n <= toc.LastTrack() + 1u; ++n) {
        const CCDTime* start = toc.TrackTime(static_cast<uint8_t>(n));
        int32_t block = 0;
        if (start != nullptr) {
            start->GetTime(block);
        }
        sum += static_cast<uint32_t>(block);
    }
    return 1 + 3 * sum;
}

std::string CTitleStore::SectionName(uint32_t key) {
    char section[16];
    std::snprintf(section, sizeof section, "%lx", static_cast<unsigned long>(key));
    return section;
}

bool CTitleStore::SetDisc(const CCDToc& toc, uint32_t) {
    m_key = DiscKey(toc);
    m_firstTrack = toc.FirstTrack();
    m_lastTrack = toc.LastTrack();
    return LoadNames();
}

bool CTitleStore::LoadNames() {
    m_names.clear();
    CProfileFile settings;
    settings.Load(m_path);  // a missing file holds no names
    const std::string section = SectionName(m_key);
    m_title = settings.GetString(section, kTitleKey, "");
    // Without the test for 0, the loop would look up a track 0 before any disc is set. A missing
    // entry is stored as an empty string, which keeps the positions in m_names aligned with the
    // track numbers.
    for (unsigned n = m_firstTrack; n <= m_lastTrack && m_firstTrack != 0; ++n) {
        m_names.push_back(settings.GetString(section, TrackKey(n), ""));
    }
    return true;
}

// The reference points into m_names or to a shared empty string, so it should not be held across
// LoadNames, which rebuilds the vector.
const std::string& CTitleStore::TrackName(uint8_t track) const {
    static const std::string none;
    if (track < m_firstTrack || track - m_firstTrack >= static_cast<int>(m_names.size())) {
        return none;
    }
    return m_names[track - m_firstTrack];
}

bool CTitleStore::GetCDTitle(char* buffer, uint16_t size) {
    return CopyName(m_title, buffer, size);
}

bool CTitleStore::GetTrackName(uint8_t track, char* buffer, uint16_t size) {
    return CopyName(TrackName(track), buffer, size);
}

std::string CTitleStore::NameProblem(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            return c == '\n' || c == '\r' ? "a title or name cannot hold a line break"
                                          : "a title or name cannot hold a tab or another "
                                            "control character";
        }
    }
    return "";
}

bool CTitleStore::WriteNames(const CCDToc& toc, const ZylNameChanges& changes, std::string& error) {
    // The entries point to the texts inside changes, which outlives them.
    std::vector<std::pair<std::string, const std::string*>> entries;
    if (changes.title) {
        entries.emplace_back(kTitleKey, &*changes.title);
    }
    for (const auto& [track, name] : changes.tracks) {
        entries.emplace_back(TrackKey(track), &name);
    }
    // Every text is checked before the file is opened, so one bad name holds back the whole set of
    // changes.
    for (const auto& entry : entries) {
        const std::string problem = NameProblem(*entry.second);
        if (!problem.empty()) {
            error = problem;
            return false;
        }
    }
    CProfileFile settings;
    settings.Load(m_path);
    const std::string section = SectionName(DiscKey(toc));
    for (const auto& [key, text] : entries) {
        if (text->empty()) {
            settings.DeleteKey(section, key);
        } else {
            settings.SetString(section, key, *text);
        }
    }
    const bool saved = settings.Save(m_path, error);
    // Reloads the disc given to SetDisc, which need not be the disc of toc. It also runs after a
    // failed save, leaving the cache equal to what the file holds.
    LoadNames();
    return saved;
}
