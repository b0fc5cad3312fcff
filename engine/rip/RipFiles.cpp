/*
 * Turns the names of a rip into paths that the target folder can hold. A naming object supplies
 * the bare name, ZylNameRulesOf asks the system what the folder accepts, ZylFitFileName applies
 * those rules to name and extension, and ZylJoinPath adds the folder. No state is kept between
 * calls and no file is opened or created.
 */
#include "engine/rip/RipFiles.h"

#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

// File systems whose names follow Windows' rules (their statfs magic numbers).
constexpr long kWindowsNamed[] = {
    0x4d44,      // FAT
    0x2011BAB0,  // exFAT
    0x5346544e,  // NTFS
    0x7366746e,  // NTFS (ntfs3)
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB 2
    0x517B,      // SMB
};

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first n bytes of text, less a character the cut would split.
std::string CutAt(const std::string& text, size_t n) {
    if (text.size() <= n) {
        return text;
    }
    // text[n] is the first byte left out. If it continues a character, the cut moves back to where
    // that character starts: for "é" (C3 A9) and n = 1, text[1] is A9, so n falls to 0.
    while (n > 0 && IsContinuation(text[n])) {
        --n;
    }
    return text.substr(0, n);
}

}  // namespace

std::string CZylRipNaming::TrackName(const ZylNamingFields& fields) const {
    char number[8];
    std::snprintf(number, sizeof number, "%02u", fields.number);
    return std::string(number) + " - " + fields.title;
}

std::string CZylRipNaming::DiscName(const ZylNamingFields& fields) const {
    return fields.discTitle.empty() ? "disc" : fields.discTitle;
}

ZylNameRules ZylNameRulesOf(const std::string& folder) {
    ZylNameRules rules;
    // pathconf gives -1 on failure or when there is no limit; the default length then stays.
    const long most = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (most > 0) {
        rules.maxBytes = static_cast<size_t>(most);
    }
    struct statfs fs {};
    if (statfs(folder.c_str(), &fs) == 0) {
        for (long magic : kWindowsNamed) {
            rules.windowsCharacters = rules.windowsCharacters || fs.f_type == magic;
        }
    }
    return rules;
}

std::string ZylFitFileName(const std::string& name, const std::string& extension,
                           const ZylNameRules& rules) {
    std::string safe;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/') {
            safe += '-';
        } else if (u < 0x20 || u == 0x7F) {
            safe += ' ';
        } else if ((rules.windowsCharacters || rules.noQuotes) && c == '"') {
            safe += '\'';
        } else if (rules.windowsCharacters &&
                   std::string_view("\\:*?<>|").find(c) != std::string_view::npos) {
            safe += '-';
        } else {
            safe += c;
        }
    }
    std::string tail;
    if (!extension.empty()) {
        tail += '.';
        tail += extension;
    }
    // With 255 bytes allowed and ".flac" taking 5, the name has 250.
    const size_t room = rules.maxBytes > tail.size() ? rules.maxBytes - tail.size() : 1;
    safe = CutAt(safe, room);
    // This comes after the cut, which can itself leave a dot or space at the end.
    if (rules.windowsCharacters) {
        while (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
            safe.pop_back();
        }
    }
    // An empty string has no character other than a dot either, so one test covers both cases.
    if (safe.find_first_not_of('.') == std::string::npos) {
        safe.assign(1, '_');
    }
    safe.append(tail);
    return safe;
}

std::string ZylJoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // Adding a slash to an empty folder would move the name to the root.
    if (path.empty()) {
        return name;
    }
    if (path != "/") {
        path += '/';
    }
    path += name;
    return path;
}
