// The device INI file: further drive models the engine should know, in section "CDTypes":
// "NumTypes" entries under the keys "1", "2", ..., each the start of a drive's inquiry identity,
// a comma and a model name (SONY561, TOSHIBA3401, NEC3X, or MMC for a current drive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drivers/common/ZylDrv.h"

class CProfileFile;

namespace trell {

// Reads the rows of the file; false with a reason when it cannot be read. An entry whose key is
// missing or whose model name is not one of the four matches no drive. With module given, it also
// receives the driver module the file names in section "Driver", key "Module" (for example
// "zyldrvtk", or a path), or stays empty when the file names none.
bool ReadDeviceIni(const std::string& path, std::vector<KnownCDTypes>& rows, std::string& error,
                   std::string* module = nullptr);

// The read offset correction the file names for a drive, in section "ReadOffset" under the
// drive's identity (without its trailing blanks): sample frames from -3000 to 3000 as AccurateRip
// counts them. found says whether the file names one. False with a reason naming the file and the
// key when the value is not such a number, or when the file cannot be read.
bool ReadDeviceIniOffset(const std::string& path, const std::string& identity, int32_t& offset,
                         bool& found, std::string& error);

// The rows of a profile already read: one per number from 1 to "NumTypes".
std::vector<KnownCDTypes> DeviceTypeRows(const CProfileFile& profile);

}  // namespace trell
