#include "emulator/DriveSpec.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "emulator/disc/CueImage.h"
#include "emulator/disc/DemoDisc.h"

namespace emu {

namespace {

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return parts;
}

bool ParseInt(const std::string& s, int64_t low, int64_t high, int64_t& v) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long long r = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || r < low || r > high)
        return false;
    v = r;
    return true;
}

bool ParseReal(const std::string& s, double low, double high, double& v) {
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    double r = std::strtod(s.c_str(), &end);
    if (errno || *end || !std::isfinite(r) || r < low || r > high)
        return false;
    v = r;
    return true;
}

// `N` (symmetric, -N..N) or `LOW..HIGH`.
bool ParseRange(const std::string& s, int64_t limit, int32_t& low, int32_t& high) {
    size_t dots = s.find("..");
    int64_t a, b;
    if (dots == std::string::npos) {
        if (!ParseInt(s, 0, limit, a))
            return false;
        low = static_cast<int32_t>(-a);
        high = static_cast<int32_t>(a);
        return true;
    }
    if (!ParseInt(s.substr(0, dots), -limit, limit, a) ||
        !ParseInt(s.substr(dots + 2), -limit, limit, b) || a > b)
        return false;
    low = static_cast<int32_t>(a);
    high = static_cast<int32_t>(b);
    return true;
}

// A moment for a disc event: a number of reads, or a time with the unit s or ms.
bool ParseMoment(const std::string& s, int64_t& reads, int64_t& micros) {
    double t;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, "ms") == 0) {
        if (!ParseReal(s.substr(0, s.size() - 2), 0, 1e9, t))
            return false;
        micros = static_cast<int64_t>(t * 1000);
        return true;
    }
    if (s.size() > 1 && s.back() == 's') {
        if (!ParseReal(s.substr(0, s.size() - 1), 0, 1e6, t))
            return false;
        micros = static_cast<int64_t>(t * 1e6);
        return true;
    }
    micros = -1;
    return ParseInt(s, 0, INT64_MAX, reads);
}

std::string ModelList() {
    std::string s;
    for (const Personality& p : Personalities())
        s += (s.empty() ? "" : ", ") + std::string(p.name);
    return s;
}

constexpr const char* kKeys =
    "jitter, jitter-rate, shift, shift-rate, drift, offset, errors, busy, speed, seed, "
    "maxblocks, eject-after, change-after, change-to, minutes, tracks, sound, q-crc-rate, "
    "q-ahead, readcd-sub, hidden-track, damage, damage-share, damage-rate, unreadable, c2, "
    "c2-miss, c2-false, cache, fua";

// The longest disc a drive may hold (an image of 100 minutes, with its lead-in pregap): no block
// range reaches further.
constexpr int64_t kLastBlock = 100 * 60 * 75;

// Block ranges `B1-B2[+B3-B4...]`, both ends included (a single block as `B`).
bool ParseBlockRanges(const std::string& s, std::vector<DriveSettings::BlockRange>& ranges) {
    ranges.clear();
    for (const std::string& part : Split(s, '+')) {
        const size_t dash = part.find('-');
        int64_t a, b;
        if (!ParseInt(part.substr(0, dash), 0, kLastBlock, a))
            return false;
        b = a;
        if (dash != std::string::npos && !ParseInt(part.substr(dash + 1), 0, kLastBlock, b))
            return false;
        if (b < a)
            return false;
        ranges.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b)});
    }
    return !ranges.empty();
}

bool ParseSwitch(const std::string& s, bool& on) {
    if (s == "on" || s == "1")
        on = true;
    else if (s == "off" || s == "0")
        on = false;
    else
        return false;
    return true;
}

}  // namespace

// A sheet's extension in any case: sheets made on Windows are often ALBUM.CUE.
bool IsCueName(const std::string& name) {
    if (name.size() <= 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".cue";
}

bool OpenDisc(const std::string& name, int minutes, int tracks, std::shared_ptr<Disc>& disc,
              std::string& error) {
    disc.reset();
    if (name == "none")
        return true;
    if (name == "demo")
        disc = MakeDemoDisc(DemoKind::Audio, minutes, tracks);
    else if (name == "demo-mixed")
        disc = MakeDemoDisc(DemoKind::Mixed, minutes, tracks);
    else if (name == "demo-data")
        disc = MakeDemoDisc(DemoKind::Data, minutes);
    else if (name == "demo-extra")
        disc = MakeDemoDisc(DemoKind::Extra, minutes, tracks);
    else if (IsCueName(name))
        disc = OpenCueImage(name, error);
    else {
        error = "unknown disc '" + name +
                "' (demo, demo-mixed, demo-data, demo-extra, none or a .cue file)";
        return false;
    }
    return disc != nullptr;
}

bool ParseDriveSpec(const std::string& raw, DriveSpec& spec, std::string& error) {
    spec = DriveSpec{};
    std::string text = Trim(raw);
    std::vector<std::string> parts = Split(text, ',');
    std::string head = Trim(parts[0]);
    size_t colon = head.find(':');
    std::string model = Trim(head.substr(0, colon));
    std::string discName = colon == std::string::npos ? "demo" : Trim(head.substr(colon + 1));
    auto fail = [&](const std::string& what) {
        error = "drive '" + text + "': " + what;
        return false;
    };
    if (model.empty())
        return fail("no model (one of " + ModelList() + ")");
    spec.personality = FindPersonality(model);
    if (!spec.personality)
        return fail("unknown model '" + model + "' (one of " + ModelList() + ")");
    if (discName.empty())
        return fail("empty disc after ':'");
    int64_t minutes = kDemoDefaultMinutes;
    int64_t tracks = kDemoDefaultTracks;
    std::string changeTo;
    int c2Given = -1;  // -1: the model's default
    bool c2KeysGiven = false, readCdSubGiven = false, damageRateGiven = false;
    DriveSettings& s = spec.settings;
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string item = Trim(parts[i]);
        size_t eq = item.find('=');
        if (eq == std::string::npos)
            return fail("'" + item + "' is not key=value");
        std::string key = Trim(item.substr(0, eq)), value = Trim(item.substr(eq + 1));
        auto bad = [&](const std::string& expected) {
            return fail("bad value in '" + item + "': " + expected);
        };
        int64_t n;
        if (key == "jitter") {
            if (!ParseRange(value, 1000, s.jitterLow, s.jitterHigh))
                return bad("blocks N or LOW..HIGH, within 1000");
        } else if (key == "shift") {
            if (!ParseRange(value, 100000, s.shiftLow, s.shiftHigh))
                return bad("sample frames N or LOW..HIGH");
        } else if (key == "jitter-rate") {
            if (!ParseReal(value, 0, 1, s.jitterRate))
                return bad("a rate from 0 to 1");
        } else if (key == "shift-rate") {
            if (!ParseReal(value, 0, 1, s.shiftRate))
                return bad("a rate from 0 to 1");
        } else if (key == "drift") {
            if (!ParseInt(value, -1000, 1000, n))
                return bad("blocks from -1000 to 1000");
            s.drift = static_cast<int32_t>(n);
        } else if (key == "offset") {
            if (!ParseInt(value, -100000, 100000, n))
                return bad("sample frames from -100000 to 100000");
            s.readOffset = static_cast<int32_t>(n);
        } else if (key == "errors") {
            if (!ParseReal(value, 0, 1, s.errorRate))
                return bad("a rate from 0 to 1");
        } else if (key == "busy") {
            if (!ParseReal(value, 0, 1, s.busyRate))
                return bad("a rate from 0 to 1");
        } else if (key == "speed") {
            if (!ParseReal(value, 0, 100, s.speed))
                return bad("a multiple of 1x from 0 (unlimited) to 100");
        } else if (key == "seed") {
            if (!ParseInt(value, 0, INT64_MAX, n))
                return bad("a non-negative integer");
            s.seed = static_cast<uint64_t>(n);
        } else if (key == "maxblocks") {
            if (!ParseInt(value, 1, 1000, n))
                return bad("blocks from 1 to 1000");
            s.maxBlocks = static_cast<uint32_t>(n);
        } else if (key == "eject-after" || key == "change-after") {
            if (!ParseMoment(value, s.eventReads, s.eventMicros))
                return bad("a number of reads, or a time such as 5s or 200ms");
            s.event =
                key == "eject-after" ? DriveSettings::Event::Eject : DriveSettings::Event::Change;
        } else if (key == "change-to") {
            if (value.empty())
                return bad("a disc");
            changeTo = value;
        } else if (key == "minutes") {
            if (!ParseInt(value, 1, kDemoMaxMinutes, minutes))
                return bad("minutes from 1 to " + std::to_string(kDemoMaxMinutes));
        } else if (key == "tracks") {
            if (!ParseInt(value, 1, kDemoMaxTracks - 1, tracks))
                return bad("audio tracks from 1 to " + std::to_string(kDemoMaxTracks - 1));
        } else if (key == "sound") {
            if (value == "0" || value == "off")
                s.sound = false;
            else if (value == "1" || value == "on")
                s.sound = true;
            else {
                s.sound = true;
                s.soundDevice = value;  // an ALSA device name
            }
        } else if (key == "q-crc-rate") {
            if (!ParseReal(value, 0, 1, s.qCrcRate))
                return bad("a rate from 0 to 1");
        } else if (key == "q-ahead") {
            if (!ParseInt(value, -100, 100, n))
                return bad("blocks from -100 to 100");
            s.qAhead = static_cast<int32_t>(n);
        } else if (key == "readcd-sub") {
            if (!ParseSwitch(value, s.readCdSubChannel))
                return bad("on or off");
            readCdSubGiven = s.readCdSubChannel;
        } else if (key == "hidden-track") {
            if (value != "readable" && value != "unreadable")
                return bad("readable or unreadable");
            s.hiddenUnreadable = value == "unreadable";
        } else if (key == "damage" || key == "unreadable") {
            if (!ParseBlockRanges(value, key == "damage" ? s.damaged : s.unreadable))
                return bad("block ranges B1-B2[+B3-B4...] from 0 to " + std::to_string(kLastBlock));
        } else if (key == "damage-share") {
            if (!ParseReal(value, 0, 1, s.damageShare))
                return bad("a share from 0 to 1");
        } else if (key == "damage-rate") {
            if (!ParseReal(value, 0, 1, s.damageRate))
                return bad("a chance from 0 to 1");
            damageRateGiven = true;
        } else if (key == "c2") {
            bool on;
            if (!ParseSwitch(value, on))
                return bad("on or off");
            c2Given = on ? 1 : 0;
        } else if (key == "c2-miss") {
            if (!ParseReal(value, 0, 1, s.c2Miss))
                return bad("a share from 0 to 1");
            c2KeysGiven = true;
        } else if (key == "c2-false") {
            if (!ParseReal(value, 0, 1, s.c2False))
                return bad("a rate from 0 to 1");
            c2KeysGiven = true;
        } else if (key == "cache") {
            if (!ParseInt(value, 0, 20000, n))
                return bad("blocks from 0 (none) to 20000");
            s.cacheBlocks = static_cast<uint32_t>(n);
        } else if (key == "fua") {
            if (!ParseSwitch(value, s.fua))
                return bad("on or off");
        } else {
            return fail("unknown key '" + key + "' (keys: " + std::string(kKeys) + ")");
        }
    }
    // What the models can do: C2 pointers and sub-channel data with READ CD are the mmc model's
    // (on by default there); the 1995 models have neither.
    const bool mmc = spec.personality->family == DriveFamily::Mmc;
    if (c2Given == 1 && !mmc)
        return fail("c2=on: only the mmc model reports C2 error pointers");
    s.c2 = mmc && c2Given != 0;
    if (c2KeysGiven && !s.c2)
        return fail("c2-miss and c2-false need C2 error pointers (the mmc model, c2=on)");
    if (readCdSubGiven && !mmc)
        return fail(
            "readcd-sub=on: only the mmc model has READ CD; the others report the "
            "sub-channel through READ SUB-CHANNEL alone");
    if (!mmc)
        s.readCdSubChannel = false;
    if (!s.damaged.empty() && s.damageShare > 0)
        return fail("damage and damage-share exclude each other");
    if (damageRateGiven && s.damaged.empty() && s.damageShare == 0)
        return fail("damage-rate needs damage or damage-share");
    if (!changeTo.empty() && s.event != DriveSettings::Event::Change)
        return fail("change-to needs change-after");
    if (!DemoShapeFits(static_cast<int>(minutes), static_cast<int>(tracks)))
        return fail(std::to_string(tracks) +
                    " audio tracks of at least 4 seconds do not fit on a " +
                    std::to_string(minutes) + "-minute disc (at most " +
                    std::to_string(minutes * 60 * 75 / kDemoMinTrackBlocks) + ")");
    std::string discError;
    if (!OpenDisc(discName, static_cast<int>(minutes), static_cast<int>(tracks), spec.disc,
                  discError))
        return fail(discError);
    if (!changeTo.empty()) {
        if (!OpenDisc(changeTo, static_cast<int>(minutes), static_cast<int>(tracks), s.changeTo,
                      discError))
            return fail("change-to: " + discError);
        if (!s.changeTo)
            return fail("change-to=none: use eject-after to remove the disc");
    }
    return true;
}

bool ParseDiscSpec(const std::string& raw, std::shared_ptr<Disc>& disc, std::string& error) {
    std::string text = Trim(raw);
    std::string head = Trim(Split(text, ',')[0]);
    if (head.find(':') != std::string::npos || FindPersonality(head)) {
        DriveSpec spec;
        if (!ParseDriveSpec(text, spec, error))
            return false;
        disc = spec.disc;
        if (!disc)
            error = "'" + text + "' holds no disc";
        return disc != nullptr;
    }
    DriveSpec spec;
    if (!ParseDriveSpec("unknown:" + text, spec, error)) {
        // Name the user's text, not the drive it was wrapped in.
        size_t at = error.find("': ");
        if (at != std::string::npos)
            error = "disc '" + text + error.substr(at);
        return false;
    }
    disc = spec.disc;
    if (!disc)
        error = "disc '" + text + "' is no disc";
    return disc != nullptr;
}

std::unique_ptr<EmulatedDrive> CreateEmulatedDrive(const std::string& text, std::string& error,
                                                   std::shared_ptr<Clock> clock) {
    DriveSpec spec;
    if (!ParseDriveSpec(text, spec, error))
        return nullptr;
    return MakeDrive(*spec.personality, std::move(spec.settings), std::move(spec.disc),
                     std::move(clock));
}

bool CreateEmulatedDrives(const std::string& spec, std::vector<std::unique_ptr<ScsiTarget>>& drives,
                          std::string& error, std::shared_ptr<Clock> clock) {
    std::vector<std::unique_ptr<ScsiTarget>> made;
    for (const std::string& part : Split(spec, ';')) {
        if (Trim(part).empty())
            continue;  // empty entries, a trailing ';'
        // The message names the entry by its text ("drive 'sony999:demo': ..."), not by a
        // number: front ends number drives by their place in the drive list, which an entry
        // that was refused never gets.
        std::unique_ptr<EmulatedDrive> d = CreateEmulatedDrive(part, error, clock);
        if (!d)
            return false;
        made.push_back(std::move(d));
    }
    for (auto& d : made)
        drives.push_back(std::move(d));
    return true;
}

bool CreateEmulatedDrives(const std::string& spec, std::vector<std::unique_ptr<ScsiTarget>>& drives,
                          std::string& error) {
    return CreateEmulatedDrives(spec, drives, error, nullptr);
}

std::vector<std::string> EmulatedModelNames() {
    std::vector<std::string> names;
    for (const Personality& p : Personalities())
        names.push_back(p.name);
    return names;
}

}  // namespace emu
