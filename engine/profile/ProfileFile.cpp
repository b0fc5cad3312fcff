/*
 * Keeps an INI file as a plain list of lines and answers each lookup by scanning it afresh. A
 * lookup finds the section's header line, then the key's line below it, then splits that line, so
 * the private finders hand around line indexes that hold only until the next insert or erase.
 * Edits touch single lines in memory, which is how comments and other sections survive. Nothing
 * reaches the disk until Save, which joins the lines again through Text.
 */
#include "engine/profile/ProfileFile.h"

#include <cstdlib>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Blank means space, tab or carriage return. An all-blank string is answered early, since substr
// would throw when started at npos.
std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The sizes are compared first because strcasecmp stops at a NUL byte and would call strings equal
// that differ after one.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The section named by a header line "[name]", or false when the line is no header.
bool HeaderName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') {
        return false;
    }
    const size_t close = t.find(']');
    // Text after the bracket is ignored, and without a closing bracket the rest of the line is the
    // name: both "[CDTypes] x" and "[CDTypes" give "CDTypes".
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// The key and value of a line "key=value"; false for comments and lines without '='.
bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') {
        return false;
    }
    // The first '=' divides the line, so a value may hold more of them: "a=b=c" gives key "a" and
    // value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    // Quotes come off after trimming, so blanks inside them survive. The size test keeps a lone
    // quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return true;
}

}  // namespace

bool CProfileFile::Load(const std::string& path) {
    // Cleared before the file is opened, so a failed load cannot leave the lines of an earlier
    // one.
    m_lines.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    SetText(content.str());
    return true;
}

void CProfileFile::SetText(const std::string& text) {
    m_lines.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline takes off only the '\n', so this removes the rest of a CRLF ending. Text ends
        // each line with '\n' alone, so such a file is saved with plain line feeds.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        m_lines.push_back(line);
    }
}

std::string CProfileFile::Text() const {
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The first match wins; a later section of the same name is not searched.
int CProfileFile::FindSection(const std::string& section) const {
    std::string name;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (HeaderName(m_lines[i], name) && SameText(name, section)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// header must be a valid index from FindSection. The scan ends at the next header line, so a key
// of the same name in another section is not found, and of duplicates in one section the first
// counts.
int CProfileFile::FindKey(int header, const std::string& key) const {
    std::string name, k, v;
    for (size_t i = header + 1; i < m_lines.size() && !HeaderName(m_lines[i], name); ++i) {
        if (KeyValue(m_lines[i], k, v) && SameText(k, key)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// With the header at index 4, a key at 5, a blank line at 6 and the next header at 7, the result
// is 6. A section without content gives header + 1. Comment lines count as content.
int CProfileFile::SectionEnd(int header) const {
    std::string name;
    int end = header + 1;
    for (size_t i = header + 1; i < m_lines.size() && !HeaderName(m_lines[i], name); ++i) {
        if (!Trim(m_lines[i]).empty()) {
            end = static_cast<int>(i) + 1;
        }
    }
    return end;
}

bool CProfileFile::Find(const std::string& section, const std::string& key,
                        std::string& value) const {
    const int header = FindSection(section);
    const int line = header < 0 ? -1 : FindKey(header, key);
    if (line < 0) {
        return false;
    }
    std::string k;
    // FindKey has already split this line with success; it is split again to get the value. On a
    // miss above, value stays as the caller passed it.
    return KeyValue(m_lines[line], k, value);
}

std::string CProfileFile::GetString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    std::string value;
    return Find(section, key, value) ? value : fallback;
}

int32_t CProfileFile::GetInt(const std::string& section, const std::string& key,
                             int32_t fallback) const {
    std::string value;
    if (!Find(section, key, value)) {
        return fallback;
    }
    size_t i = 0;
    const bool negative = i < value.size() && value[i] == '-';
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        ++i;
    }
    // Unsigned arithmetic makes an overflow wrap, where a signed one would be undefined:
    // "4294967295" reads as -1. Reading stops at the first character that is no digit, so "12abc"
    // is 12.
    uint32_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint32_t>(value[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - number : number);
}

bool CProfileFile::SetString(const std::string& section, const std::string& key,
                             const std::string& value) {
    const auto breaksLine = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value)) {
        return false;
    }
    // Reading trims the value and takes off one pair of quotes around it.
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    // For example, the value "x" with its quotes is written with two pairs, and reading takes off
    // the outer one.
    const std::string entry =
        key + "=" + (quoted || Trim(value) != value ? "\"" + value + "\"" : value);
    int header = FindSection(section);
    if (header < 0) {
        // A new section is set apart by one blank line, unless the file is empty or already ends
        // in one.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) {
            m_lines.emplace_back();
        }
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(entry);
        return true;
    }
    const int line = FindKey(header, key);
    if (line >= 0) {
        m_lines[line] = entry;
    } else {
        // Inserting after the last non-blank line keeps the blank lines before the next section
        // below the new entry.
        m_lines.insert(m_lines.begin() + SectionEnd(header), entry);
    }
    return true;
}

bool CProfileFile::DeleteKey(const std::string& section, const std::string& key) {
    const int header = FindSection(section);
    const int line = header < 0 ? -1 : FindKey(header, key);
    if (line < 0) {
        return false;
    }
    m_lines.erase(m_lines.begin() + line);
    // The key's line was below the header, so header still points at the right line after the
    // erase. A remaining comment keeps the section.
    if (SectionEnd(header) == header + 1) {
        // Nothing but blank lines is left: the header and those lines go.
        std::string name;
        size_t end = static_cast<size_t>(header) + 1;
        while (end < m_lines.size() && !HeaderName(m_lines[end], name)) {
            ++end;
        }
        m_lines.erase(m_lines.begin() + header, m_lines.begin() + static_cast<long>(end));
    }
    return true;
}

void CProfileFile::SetInt(const std::string& section, const std::string& key, int64_t value) {
    // The value is written with up to 64 bits, but GetInt returns 32: 4294967296 reads back as 0.
    SetString(section, key, std::to_string(value));
}

bool CProfileFile::Save(const std::string& path, std::string& error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) {
        // The error code is not looked at, because a folder that could not be made shows up as a
        // failure of mkstemp below.
        fs::create_directories(target.parent_path(), ec);
    }
    // rename cannot cross file systems, so the temporary file is made beside the target. mkstemp
    // replaces the six X in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const std::string text = Text();
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        // write may take only part of the text, so the loop goes on from done; an interrupted call
        // is simply repeated.
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // mkstemp makes the file private; settings files are as readable as any other file.
    ok = ok && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // Saved before close, which may overwrite errno. close stands first in the next condition so
    // that the descriptor is released after a failed write too.
    const int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0) {
        return true;
    }
    error = "cannot write '" + path + "': " + std::strerror(ok ? errno : savedErrno);
    unlink(temp.c_str());
    return false;
}

std::string ZylConfigFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return std::string(config) + "/zyl4w";
    }
    const char* home = std::getenv("HOME");
    // A null HOME is replaced because building a string from a null pointer is undefined; the path
    // then starts at the root folder.
    return std::string(home != nullptr ? home : "") + "/.config/zyl4w";
}

std::string ZylSettingsFile() {
    return ZylConfigFolder() + "/zyl4w.ini";
}
