// The table of known drives: which model class serves a drive, by the leading characters of its
// INQUIRY identity (vendor, 8 characters space-padded, then product).
#pragma once

#include <cstdint>

#include "drivers/common/ZylDrv.h"

// The built-in rows, used when the program supplies no table of its own.
extern const KnownCDTypes g_builtinCDTypes[];
extern const uint32_t g_builtinCDTypeCount;

// The identity prefix of the drives that cannot read the block before the lead-out.
extern const char g_lastBlockSynIdentity[];

// The model type of a drive: that of the last row whose first compare-length characters equal
// the identity's, or CDRomTypeUnknown when none does.
uint8_t FindCDType(const char* identity, const KnownCDTypes* rows, uint32_t count);

// The model type a device settings file names ("SONY561", "TOSHIBA3401", "NEC3X", "MMC"; case
// ignored), or CDRomTypeUnknown.
uint8_t CDTypeFromName(const char* name);

// 1 when the identity is that of a drive needing last-block substitution.
uint8_t NeedsLastBlockSyn(const char* identity);
