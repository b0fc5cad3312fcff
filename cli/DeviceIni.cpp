/*
 * Looks up keys in INI text and builds the table of known drives from section CDTypes.
 * ReadDeviceIni loads the whole file once, then searches that text with ReadProfileString for
 * NumTypes and for the numbered keys "1", "2" and so on, so the entries may stand in any order. A
 * row starts as a placeholder and is filled only from a usable entry.
 */
#include "cli/DeviceIni.h"

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace trell {

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return "";
    }
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Section and key match without regard to case. The first match wins, and value is left alone when
// nothing matches.
bool ReadProfileString(const std::string& text, const std::string& section, const std::string& key,
                       std::string& value) {
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            const size_t close = line.find(']');
            inSection =
                close != std::string::npos && SameText(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos && SameText(Trim(line.substr(0, eq)), key)) {
            value = Trim(line.substr(eq + 1));
            // One enclosing pair of quotes goes after the trim, so blanks inside it survive. The
            // size test keeps a lone quote from counting as both ends.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return true;
        }
    }
    return false;
}

bool ReadDeviceIni(const std::string& path, std::vector<KnownCDTypes>& rows, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the device INI file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    const std::string text = content.str();

    std::string value;
    // A missing or non-numeric NumTypes leaves 0, which gives an empty table and still success.
    long count = 0;
    if (ReadProfileString(text, "CDTypes", "NumTypes", value)) {
        count = std::strtol(value.c_str(), nullptr, 10);
    }
    rows.clear();
    static const std::pair<const char*, uint8_t> kModels[] = {
        {"SONY561", 1}, {"TOSHIBA3401", 2}, {"NEC3X", 3}, {"MMC", 4}};
    for (long n = 1; n <= count && n <= 1000; ++n) {
        KnownCDTypes row{};
        // A missing or unusable entry keeps this placeholder, so key n stays at index n - 1.
        row.modelType = 0xFF;
        std::memcpy(row.identity, "<Error>", 8);
        row.compareLength = 8;  // "<Error>" and its NUL match no identity
        if (ReadProfileString(text, "CDTypes", std::to_string(n), value)) {
            // Without a comma the model is empty and matches no name, so the placeholder stays.
            const size_t comma = value.find(',');
            const std::string identity = value.substr(0, std::min(comma, sizeof row.identity));
            const std::string model = comma == std::string::npos ? "" : value.substr(comma + 1);
            for (const auto& [name, type] : kModels) {
                if (model == name && !identity.empty()) {
                    std::memset(row.identity, 0, sizeof row.identity);
                    std::memcpy(row.identity, identity.data(), identity.size());
                    row.compareLength = static_cast<uint16_t>(identity.size());
                    row.modelType = type;
                }
            }
        }
        rows.push_back(row);
    }
    return true;
}

}  // namespace trell
