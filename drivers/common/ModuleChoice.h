// Which driver module serves when no setting names one. The engine's device interface and the
// driver process behind the forwarding module both choose by this rule, so that the drives a
// program sees do not depend on the way it reaches them.
#pragma once

#include <cstdlib>

namespace zyldrv {

// The emulation setting: emulated drives the program asks for (syntax in emulator/README.md).
// It reaches the module through the environment, and so reaches child processes too.
constexpr const char* kEmulateVariable = "TRELL_EMULATE";
// The text every failure of the emulation setting starts with, in the module's explanation.
constexpr const char* kEmulateFailurePrefix = "TRELL_EMULATE: ";

constexpr const char* kPassThroughModule = "zyldrv32";
constexpr const char* kEmulatedModule = "zyldrvemu";

// "zyldrvemu" (real drives, then emulated ones) when emulated drives are asked for, that is when
// `emulation` is a non-empty setting; "zyldrv32" (real drives only) otherwise.
inline const char* DefaultDriverModule(const char* emulation) {
    return emulation && *emulation ? kEmulatedModule : kPassThroughModule;
}

// The same rule over this process's environment.
inline const char* DefaultDriverModule() {
    return DefaultDriverModule(std::getenv(kEmulateVariable));
}

}  // namespace zyldrv
