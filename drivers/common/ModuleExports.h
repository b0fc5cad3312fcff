// What a driver module built on CDriverModule provides besides ModuleExports.cpp: its one module
// instance, over the drives it serves.
#pragma once

#include "drivers/common/DriverModule.h"

namespace zyldrv {

// The module object every exported function forwards to; defined once per module.
CDriverModule& ModuleInstance();

}  // namespace zyldrv
