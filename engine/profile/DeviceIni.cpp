#include "engine/profile/DeviceIni.h"

#include <cerrno>
#include <cstring>

#include "engine/profile/ProfileFile.h"

namespace trell {

namespace {

constexpr const char* kSection = "CDTypes";
constexpr const char* kMissing = "<Error>";
// Values are read into an 80-byte buffer: at most 79 characters count.
constexpr size_t kValueLength = 79;
// More entries than this are surely a mistake in the file (and cost a record each).
constexpr long kMostTypes = 1000;

}  // namespace

std::vector<KnownCDTypes> DeviceTypeRows(const CProfileFile& profile) {
    static const std::pair<const char*, uint8_t> kModels[] = {
        {"SONY561", 1}, {"TOSHIBA3401", 2}, {"NEC3X", 3}, {"MMC", 4}};
    std::vector<KnownCDTypes> rows;
    const long count = profile.GetInt(kSection, "NumTypes", 0);
    for (long n = 1; n <= count && n <= kMostTypes; ++n) {
        KnownCDTypes row{};
        row.modelType = 0xFF;
        std::memcpy(row.identity, kMissing, 8);
        row.compareLength = 8;  // "<Error>" and its NUL match no identity
        const std::string value =
            profile.GetString(kSection, std::to_string(n), kMissing).substr(0, kValueLength);
        const size_t comma = value.find(',');
        if (value != kMissing && comma != std::string::npos) {
            const std::string identity = value.substr(0, std::min(comma, sizeof row.identity));
            const std::string model = value.substr(comma + 1);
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
    return rows;
}

bool ReadDeviceIni(const std::string& path, std::vector<KnownCDTypes>& rows, std::string& error,
                   std::string* module) {
    CProfileFile profile;
    if (!profile.Load(path)) {
        error = "cannot read the device INI file '" + path + "': " + std::strerror(errno);
        return false;
    }
    rows = DeviceTypeRows(profile);
    if (module != nullptr) {
        *module = profile.GetString("Driver", "Module", "");
    }
    return true;
}

}  // namespace trell
