// What libzyleng.so shows its users: the engine's classes and functions, and none of the helpers
// they are built from (nor test code), so that nothing outside can come to depend on them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EngineLibrary, ExportsItsInterfaceAndHidesItsHelpers) {
    void* engine = dlopen(TRELL_LIB_DIR "/libzyleng.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    struct Case {
        const char* symbol;
        bool visible;
    };
    const Case cases[] = {
        {"_ZN7CEngine10CopyToFileERK7CCDTimeS2_R11CZylSndFilePhj", true},  // a class's member
        {"_ZTV14CSCSIInterface", true},                                    // a class's vtable
        {"_ZTI10CInterface", true},                                        // and typeinfo
        {"_Z11ZylMemAllocj", true},                                        // a Zyl function
        {"_Z12ReadListFilePKcR11CCDTimeListP15ListFileReading", true},     // a list function
        {"g_builtinCDTypes", true},                                        // the drive table
        {"_ZN11CWaveOutput4PollEv", false},          // the sound output's device
        {"_ZN17CAlsaSoundBackend5CloseEv", false},   // the ALSA backend
        {"_Z17NeedsLastBlockSynPKc", false},         // a drive helper
        {"_ZN17CTestSoundBackend6DeviceEv", false},  // test code
        {"ZYLDRV_FUNCTION_NAMES", false},            // the interface's binding table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(dlsym(engine, c.symbol) != nullptr, c.visible);
    }
    dlclose(engine);
}

}  // namespace
