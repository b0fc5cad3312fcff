/*
 * Identifies a drive by comparing the start of its identity text with table rows, and turns a
 * model name from settings into the same type codes. Both lookups fall back to CDRomTypeUnknown.
 * The last-block test uses its own prefix and no table, so a caller's replacement rows don't
 * affect it.
 */
#include "engine/drives/KnownCDTypes.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "engine/drives/CDRom.h"

namespace {

// The row starts zeroed, so short text ends in zeros. Text that fills the field has no terminator,
// so comparisons must be bounded by length.
constexpr KnownCDTypes Row(const char* identity, uint16_t length, uint8_t type) {
    KnownCDTypes row{};
    for (uint16_t i = 0; i < sizeof(row.identity) && identity[i]; ++i) {
        row.identity[i] = identity[i];
    }
    row.compareLength = length;
    row.modelType = type;
    return row;
}

}  // namespace

const KnownCDTypes g_builtinCDTypes[] = {
    Row("SONY    CD-ROM CDU-561", 22, CDRomTypeSony561),
    Row("SONY    CD-ROM CDU-8003", 23, CDRomTypeSony561),
    Row("MATSHITACD-ROM CR-8004", 22, CDRomTypeSony561),
    Row("PLEXTOR CD-ROM PX-4XCH", 22, CDRomTypeSony561),
    Row("SONY    CD-ROM CDU-55S", 22, CDRomTypeSony561),
    Row("TOSHIBA CD-ROM XM-3401TA", 24, CDRomTypeToshiba3401),
    Row("TOSHIBA CD-ROM XM-4101TA", 24, CDRomTypeToshiba3401),
    Row("NEC     CD-ROM DRIVE:400", 24, CDRomTypeNEC3X),
    Row("NEC     CD-ROM DRIVE:500", 24, CDRomTypeNEC3X),
    Row("TOSHIBA CD-ROM XM-3501TA", 24, CDRomTypeToshiba3401),
    Row("YAMAHA  CDR100", 14, CDRomTypeSony561),
};
const uint32_t g_builtinCDTypeCount = sizeof(g_builtinCDTypes) / sizeof(g_builtinCDTypes[0]);

const char g_lastBlockSynIdentity[] = "YAMAHA  CDR100";

// The scan doesn't stop at a match, so later rows override earlier ones: put a general prefix
// before its exceptions. A compare length of 0 matches every identity.
uint8_t FindCDType(const char* identity, const KnownCDTypes* rows, uint32_t count) {
    uint8_t type = CDRomTypeUnknown;
    for (uint32_t i = 0; i < count; ++i) {
        // The identity field holds at most 26 characters; a longer compare length cannot match
        // more than those.
        const size_t length = std::min<size_t>(rows[i].compareLength, sizeof(rows[i].identity));
        if (std::strncmp(rows[i].identity, identity, length) == 0) {
            type = rows[i].modelType;
        }
    }
    return type;
}

uint8_t CDTypeFromName(const char* name) {
    static const struct {
        const char* name;
        uint8_t type;
    } names[] = {
        {"SONY561", CDRomTypeSony561},
        {"TOSHIBA3401", CDRomTypeToshiba3401},
        {"NEC3X", CDRomTypeNEC3X},
        {"MMC", CDRomTypeMMC},
    };
    for (const auto& entry : names) {
        if (name && strcasecmp(name, entry.name) == 0) {
            return entry.type;
        }
    }
    return CDRomTypeUnknown;
}

// Leaving out the terminator makes this a 14-character prefix test, so text after the model name
// doesn't prevent a match.
uint8_t NeedsLastBlockSyn(const char* identity) {
    return std::strncmp(identity, g_lastBlockSynIdentity, sizeof(g_lastBlockSynIdentity) - 1) == 0
               ? 1
               : 0;
}
