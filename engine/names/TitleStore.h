// The titles and track names users give their discs, kept in the desktop program's settings file
// and found again whenever the same disc is in the drive, by a key computed from its table of
// contents: 1 + 3 x the sum of the start blocks of its tracks and of its lead-out, in 32 bits.
// Each named disc has a section named by the key in lower-case hexadecimal, with the entries
// "CDTitle" and "Track Number N". Both front ends read the names from here; the desktop program
// also writes them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/names/CDNamesSource.h"
#include "engine/profile/ProfileFile.h"

// Changes to the stored names of one disc, written together. An empty text removes the entry.
struct ZylNameChanges {
    std::optional<std::string> title;       // no value: the title stays as stored
    std::map<uint8_t, std::string> tracks;  // by track number
};

class CTitleStore : public CCDNamesSource {
  public:
    // Names kept in the file at settingsPath (the desktop program's settings file by default).
    explicit CTitleStore(std::string settingsPath = ZylSettingsFile());

    bool LoadNames() override;
    bool SetDisc(const CCDToc& toc, uint32_t unused) override;
    bool Reserved(uint32_t) override { return false; }
    // The title and the names cut to size - 1 bytes at most, never inside a UTF-8 character.
    bool GetCDTitle(char* buffer, uint16_t size) override;
    bool GetTrackName(uint8_t track, char* buffer, uint16_t size) override;
    void Flush() override {}

    // The key of a disc, and the name of its section ("%lx").
    static uint32_t DiscKey(const CCDToc& toc);
    static std::string SectionName(uint32_t key);

    // The current disc's key (0 before the first SetDisc), title and names, in full; empty when
    // there is none (also for a track outside the disc).
    uint32_t Key() const { return m_key; }
    const std::string& Title() const { return m_title; }
    const std::string& TrackName(uint8_t track) const;

    // Why a text cannot be stored as a title or a name, or "" when it can: a line break, a tab
    // or another control character would break the settings file's lines or show as garbage.
    static std::string NameProblem(const std::string& text);
    // Writes the changes into the section of the disc of toc: the file is read afresh, changed
    // and saved whole (atomically), then the names of the current disc are loaded again. False
    // with a reason, and nothing written, when a text is refused or the file cannot be saved.
    bool WriteNames(const CCDToc& toc, const ZylNameChanges& changes, std::string& error);

    const std::string& SettingsPath() const { return m_path; }

  private:
    std::string m_path;
    uint32_t m_key = 0;
    uint8_t m_firstTrack = 0;
    uint8_t m_lastTrack = 0;
    std::string m_title;
    std::vector<std::string> m_names;  // m_names[i]: track m_firstTrack + i
};
