// The choice of backend for every new sound output: a factory a program or test installs, else
// ALSA on the device named by the settings.
#include "engine/soundout/SoundBackend.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/soundout/AlsaSoundBackend.h"

namespace {

ZylSoundBackendFactory g_factory = nullptr;
std::string g_deviceName;
std::mutex g_settingsLock;

}  // namespace

void ZylSetSoundBackendFactory(ZylSoundBackendFactory factory) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_factory = factory;
}

std::unique_ptr<CSoundBackend> ZylCreateSoundBackend() {
    ZylSoundBackendFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_settingsLock);
        factory = g_factory;
    }
    if (factory != nullptr) {
        return factory();
    }
    return std::make_unique<CAlsaSoundBackend>(ZylSoundDeviceName());
}

void ZylSetSoundDeviceName(const char* name) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_deviceName = name != nullptr ? name : "";
}

const char* ZylSoundDeviceName() {
    {
        std::lock_guard<std::mutex> guard(g_settingsLock);
        if (!g_deviceName.empty()) {
            return g_deviceName.c_str();
        }
    }
    const char* env = std::getenv("TRELL_SOUND_DEVICE");
    return env != nullptr && *env != '\0' ? env : "default";
}
