#include "drivers/sgio/SysfsDiscovery.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <tuple>

namespace fs = std::filesystem;

namespace zyldrv {

namespace {

constexpr size_t kIdentityLength = 28;

bool ReadFile(const fs::path& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A sysfs attribute's text without its line end.
std::string ReadAttribute(const fs::path& path) {
    std::string text;
    if (!ReadFile(path, text)) {
        return {};
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
        text.pop_back();
    }
    return text;
}

long ReadNumber(const fs::path& path, long fallback) {
    const std::string text = ReadAttribute(path);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return (text.empty() || end == text.c_str()) ? fallback : value;
}

std::string Printable(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            c = ' ';
        }
    }
    return text;
}

std::string Padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

// INQUIRY bytes 8 to 35 of a SCSI device directory: from the raw INQUIRY data when the kernel
// shows it, else from the vendor, model and revision attributes (which hold the same bytes).
std::string Identity(const fs::path& device) {
    std::string inquiry;
    if (ReadFile(device / "inquiry", inquiry) && inquiry.size() >= 8 + kIdentityLength) {
        return Printable(inquiry.substr(8, kIdentityLength));
    }
    std::string vendor, model, rev;
    if (!ReadFile(device / "vendor", vendor) || !ReadFile(device / "model", model)) {
        return {};
    }
    ReadFile(device / "rev", rev);
    auto strip = [](std::string& s) {
        if (!s.empty() && s.back() == '\n') {
            s.pop_back();
        }
    };
    strip(vendor);
    strip(model);
    strip(rev);
    return Printable(Padded(vendor, 8) + Padded(model, 16) + Padded(rev, 4));
}

struct ScsiAddress {
    int host = 0, channel = 0, target = 0, lun = 0;
    auto Key() const { return std::tie(host, channel, target, lun); }
};

// The H:C:T:L name of the SCSI device directory a `device` link points to.
bool AddressOf(const fs::path& deviceLink, ScsiAddress& address) {
    std::error_code ec;
    const fs::path real = fs::canonical(deviceLink, ec);
    if (ec) {
        return false;
    }
    const std::string name = real.filename().string();
    return std::sscanf(name.c_str(), "%d:%d:%d:%d", &address.host, &address.channel,
                       &address.target, &address.lun) == 4;
}

std::vector<std::string> Entries(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

// sr0 < sr1 < sr10: by the number after the prefix.
void SortByNumber(std::vector<std::string>& names, size_t prefixLength) {
    std::sort(names.begin(), names.end(), [prefixLength](const auto& a, const auto& b) {
        return std::atol(a.c_str() + prefixLength) < std::atol(b.c_str() + prefixLength);
    });
}

uint8_t Byte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

bool IsCdType(const fs::path& device) {
    const long type = ReadNumber(device / "type", -1);
    return type == 4 || type == 5;
}

// A device is claimed when the sr driver made a block device of it.
bool ClaimedBySr(const fs::path& device) {
    return !Entries(device / "block", "sr").empty();
}

uint32_t QueueMaxTransfer(const fs::path& blockDevice) {
    const long kb = ReadNumber(blockDevice / "queue" / "max_sectors_kb", 0);
    if (kb <= 0) {
        return kDefaultMaxTransfer;
    }
    long bytes = kb * 1024;
    const long segments = ReadNumber(blockDevice / "queue" / "max_segments", 0);
    if (segments > 0) {
        bytes = std::min(bytes, segments * 4096);
    }
    return static_cast<uint32_t>(std::min<long>(bytes, UINT32_MAX));
}

}  // namespace

std::vector<FoundDrive> DiscoverDrives(const fs::path& sysRoot, const std::string& devRoot) {
    std::vector<FoundDrive> drives;

    // Unclaimed CD-ROM and write-once devices, by SCSI address.
    std::vector<std::pair<ScsiAddress, FoundDrive>> unclaimed;
    const fs::path generic = sysRoot / "class" / "scsi_generic";
    for (const std::string& sg : Entries(generic, "sg")) {
        const fs::path device = generic / sg / "device";
        ScsiAddress address;
        if (!IsCdType(device) || ClaimedBySr(device) || !AddressOf(device, address)) {
            continue;
        }
        FoundDrive drive;
        drive.node = devRoot + "/" + sg;
        drive.name = Identity(device);
        if (drive.name.empty()) {
            drive.name = drive.node;
        }
        drive.host = Byte(address.host);
        drive.target = Byte(address.target);
        unclaimed.emplace_back(address, drive);
    }
    std::stable_sort(unclaimed.begin(), unclaimed.end(),
                     [](const auto& a, const auto& b) { return a.first.Key() < b.first.Key(); });
    for (auto& entry : unclaimed) {
        drives.push_back(std::move(entry.second));
    }

    // The sr drives, in the order of their numbers; commands go to their sg nodes.
    const fs::path block = sysRoot / "block";
    std::vector<std::string> srs = Entries(block, "sr");
    SortByNumber(srs, 2);
    for (const std::string& sr : srs) {
        const fs::path device = block / sr / "device";
        FoundDrive drive;
        const std::vector<std::string> sgs = Entries(device / "scsi_generic", "sg");
        if (!sgs.empty()) {
            drive.node = devRoot + "/" + sgs.front();
        } else {
            drive.node = devRoot + "/" + sr;
            drive.readOnlyNode = true;
        }
        drive.name = Identity(device);
        if (drive.name.empty()) {
            drive.name = devRoot + "/" + sr;
        }
        ScsiAddress address;
        if (AddressOf(device, address)) {
            drive.host = Byte(address.host);
            drive.target = Byte(address.target);
        }
        drive.maxTransfer = QueueMaxTransfer(block / sr);
        drives.push_back(std::move(drive));
    }
    return drives;
}

}  // namespace zyldrv
