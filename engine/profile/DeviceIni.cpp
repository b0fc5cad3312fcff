/*
 * Takes drive settings from a device INI file. ReadDeviceIni loads the file and has DeviceTypeRows
 * turn the numbered entries of one section into KnownCDTypes rows, while ReadDeviceIniOffset loads
 * it separately to look up the read offset of a single drive. Both return false with a reason when
 * the file cannot be loaded, and leave the caller's rows or offset as they were.
 */
#include "engine/profile/DeviceIni.h"

#include <cerrno>
#include <charconv>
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
    // Entry n becomes rows[n - 1] even when it is missing or malformed, because a placeholder row
    // is added in its place. A count of 0 or less gives no rows.
    for (long n = 1; n <= count && n <= kMostTypes; ++n) {
        KnownCDTypes row{};
        row.modelType = 0xFF;
        std::memcpy(row.identity, kMissing, 8);
        row.compareLength = 8;  // "<Error>" and its NUL match no identity
        const std::string value =
            profile.GetString(kSection, std::to_string(n), kMissing).substr(0, kValueLength);
        const size_t comma = value.find(',');
        if (value != kMissing && comma != std::string::npos) {
            // The identity is cut to the size of the field, which keeps the memcpy below within
            // it.
            const std::string identity = value.substr(0, std::min(comma, sizeof row.identity));
            const std::string model = value.substr(comma + 1);
            for (const auto& [name, type] : kModels) {
                // The model must match exactly. "ACME,MMC" gives identity "ACME", compareLength 4
                // and type 4, but "ACME, MMC" with a space keeps the placeholder, as does an empty
                // identity.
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

bool ReadDeviceIniOffset(const std::string& path, const std::string& identity, int32_t& offset,
                         bool& found, std::string& error) {
    found = false;
    CProfileFile ini;
    if (!ini.Load(path)) {
        error = "cannot read the device INI file '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string value;
    // A drive without an entry is no error: the result is true, found stays false and offset is
    // not touched.
    if (!ini.Find("ReadOffset", identity, value)) {
        return true;
    }
    // A leading plus sign is how AccurateRip's lists write positive offsets.
    const char* begin = value.data() + (!value.empty() && value[0] == '+' ? 1 : 0);
    const char* end = value.data() + value.size();
    long n = 0;
    const auto [stop, ec] = std::from_chars(begin, end, n);
    // The number must fill the whole value: "+667" gives 667, while "667x", a lone "+" and an
    // empty value are refused. The range check comes before the cast to int32_t, so the narrowing
    // loses nothing.
    if (ec != std::errc() || stop != end || begin == end || n < -3000 || n > 3000) {
        error = path + ": [ReadOffset] " + identity + " = '" + value +
                "' is not a read offset (sample frames from -3000 to 3000)";
        return false;
    }
    offset = static_cast<int32_t>(n);
    found = true;
    return true;
}

}  // namespace trell
