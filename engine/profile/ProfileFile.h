// A sectioned profile file ("INI") read and written with the semantics of the Windows profile
// functions: sections and keys are found in any case, values are trimmed and may be quoted,
// integers are decimal, and writing a key keeps every other line of the file (comments, other
// sections, other keys) as it was. Both front ends keep their settings and device files here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CProfileFile {
  public:
    // Reads the file; false (and an empty profile) when it cannot be read.
    bool Load(const std::string& path);
    void SetText(const std::string& text);
    std::string Text() const;

    // The value of the key, if the section holds it.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
    // The leading decimal number of the value (an optional sign, then digits; a value without
    // digits reads as 0), or the fallback when the key is missing. Like the Windows function the
    // result wraps to 32 bits; callers keep the width of their field.
    int32_t GetInt(const std::string& section, const std::string& key, int32_t fallback) const;

    // Replaces the key's value, or adds the key at the end of its section, or the section at the
    // end of the file. A value that would not read back as itself (one with spaces at either end,
    // or one that is itself in quotes) is written in quotes, which reading takes off again. A
    // section, key or value holding a line break is refused (false, nothing changed): it would
    // end the line early and start a new key or section with the rest.
    bool SetString(const std::string& section, const std::string& key, const std::string& value);
    void SetInt(const std::string& section, const std::string& key, int64_t value);
    // Removes the key's line; a section left without lines goes too. False when there was none.
    bool DeleteKey(const std::string& section, const std::string& key);

    // Writes the whole file atomically: a temporary file in the same folder, flushed to disk, then
    // renamed over the old one, so a crash while saving leaves the old file or the new one, never
    // a part. Missing folders are created. False with a reason on failure.
    bool Save(const std::string& path, std::string& error) const;

  private:
    // Index of the section's header line, or -1.
    int FindSection(const std::string& section) const;
    // Index of the key's line inside the section that starts at header, or -1.
    int FindKey(int header, const std::string& key) const;
    // One past the section's last line that is not blank.
    int SectionEnd(int header) const;

    std::vector<std::string> m_lines;
};

// The folder of the desktop program's settings, which both front ends read:
// $XDG_CONFIG_HOME/zyl4w, or ~/.config/zyl4w when that is unset or not absolute.
std::string ZylConfigFolder();
// The desktop program's settings file in that folder (zyl4w.ini): its options and the names of
// the discs.
std::string ZylSettingsFile();
