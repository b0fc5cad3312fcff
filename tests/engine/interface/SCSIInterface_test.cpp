// The device interface over stand-in modules: how it chooses and binds a module, the stored
// initialisation error, the forwarding rule, and the operations it builds from simpler ones.
#include "engine/interface/SCSIInterface.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine/disc/CDToc.h"
#include "engine/interface/CDBuffer.h"
#include "tests/drivers/modules/ProbeModule.h"

namespace {

// The two paths below are built from this one, and objects in one source file are initialised from
// top to bottom, so it has to stay first.
const std::string kLib = TRELL_LIB_DIR;
const std::string kProbe = kLib + "/libzyldrv_probe.so";
const std::string kLacking = kLib + "/libzyldrv_lacking.so";

// Opening a library that is already loaded yields the same copy, so the test and the interface see
// one set of counters. The handle is never closed: this keeps the module loaded after an interface
// is destroyed, when its last counts are still to be read. RTLD_LOCAL and a lookup through the
// handle keep the same-named functions of the two modules apart.
ProbeState& StateOf(const std::string& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    auto state = reinterpret_cast<ZylProbeState_t>(dlsym(module, "ZylProbeState"));
    return *state();
}

// Gives each test the probe module in a known state. Tests set the errors and replies the module
// is to give, call the interface, and then read what the module recorded.
class ProbeInterface : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variable wins over the constructor argument, so a value left in the environment
        // would replace the probe module.
        unsetenv(CSCSIInterface::MODULE_VARIABLE);
        probe = &StateOf(kProbe);
        // The module stays loaded from one test to the next and would carry over its counters and
        // errors. Zero also means that initialisation and calls succeed until a test says
        // otherwise.
        std::memset(probe, 0, sizeof *probe);
    }
    // Sums the calls to all module functions, so that an unchanged total proves that nothing at
    // all reached the module.
    int Calls() const {
        int total = 0;
        for (int c : probe->calls) {
            total += c;
        }
        return total;
    }
    ProbeState* probe = nullptr;
};

// Every operation that follows the forwarding rule, by the ordinal of the module function.
std::vector<std::pair<int, std::function<CZylOSAPIErr(CSCSIInterface&)>>> ForwardedCalls() {
    // The arguments are static because the returned functions hold on to them after this function
    // has ended. They are shared by all calls, which is harmless here since only the results and
    // counters are compared.
    static CDriveInf info;
    static uint32_t value32;
    static uint16_t value16;
    static char text[16];
    static CSCSICommand command;
    static CCDBuffer buffer;
    static ZylModuleStatus status;
    static ZylBufferInfo bufferInfo{0, 0, &status};
    // Some ordinals are left out on purpose: 1 and 2 are the start and end of SCSI access, 10 and
    // 15 are not reached through the interface, and the volume calls 22 and 23 go through even
    // after a failed initialisation.
    return {
        {3, [](CSCSIInterface& i) { return i.OpenDrive(0); }},
        {4, [](CSCSIInterface& i) { return i.CloseDrive(0); }},
        {5, [](CSCSIInterface& i) { return i.GetFirstDrive(info); }},
        {6, [](CSCSIInterface& i) { return i.GetNextDrive(info); }},
        {8, [](CSCSIInterface& i) { return i.ModeSelect(0, 0x10, text, 12); }},
        {9, [](CSCSIInterface& i) { return i.ModeSense(0, 0, 0x0E, text, 12); }},
        {11, [](CSCSIInterface& i) { return i.GetDriveStatus(0, value32); }},
        {12, [](CSCSIInterface& i) { return i.Ioctl(0, 2, &bufferInfo); }},
        {13, [](CSCSIInterface& i) { return i.GetReadBufferLength(0, value16); }},
        {14, [](CSCSIInterface& i) { return i.ReadAudioData(0, command, buffer, 0, 1); }},
        {16, [](CSCSIInterface& i) { return i.CheckReadStatus(0, value32); }},
        {17, [](CSCSIInterface& i) { return i.PlayAudio(0, 0, 4500); }},
        {18, [](CSCSIInterface& i) { return i.Pause(0); }},
        {19, [](CSCSIInterface& i) { return i.Resume(0); }},
        {20, [](CSCSIInterface& i) { return i.Stop(0); }},
        {21, [](CSCSIInterface& i) { return i.Eject(0); }},
        {24, [](CSCSIInterface& i) { return i.GetPlaybackPosition(0, value32); }},
        {25, [](CSCSIInterface& i) { return i.GetUPCId(0, text); }},
    };
}

TEST_F(ProbeInterface, ForwardsEachCallToItsFunctionAndConvertsTheResult) {
    // Starts out as an error, so that the check below proves the constructor has cleared it.
    CZylOSAPIErr result(1, 1);
    {
        CSCSIInterface iface(result, kProbe.c_str());
        EXPECT_FALSE(result);
        EXPECT_EQ(iface.ModulePath(), kProbe);
        EXPECT_EQ(probe->calls[1], 1);
        EXPECT_EQ(iface.GetType(), CInterface::SCSI);
        for (const auto& [ordinal, call] : ForwardedCalls()) {
            SCOPED_TRACE(ordinal);
            // The round before left the module failing, so success has to be set again before the
            // first call.
            probe->callError = 0;
            const int before = probe->calls[ordinal];
            EXPECT_FALSE(call(iface));
            EXPECT_EQ(probe->calls[ordinal], before + 1);
            // A CHECK CONDITION arrives as a driver error carrying the 32 sense bytes.
            probe->callError = ZYLDRV_CHECK_CONDITION;
            // The bytes run from 0xA0 to 0xBF, all different, so a shifted or shortened copy shows
            // up in the comparison.
            for (int i = 0; i < 32; ++i) {
                probe->sense[i] = uint8_t(0xA0 + i);
            }
            const CZylOSAPIErr error = call(iface);
            EXPECT_EQ(error.GetGeneralError(), 2u);
            EXPECT_EQ(error.GetGeneralErrorClass(), uint32_t{ZYL_ERRCLASS_OSAPI});
            ASSERT_TRUE(error.HasExtendedInfo());
            EXPECT_EQ(error.GetExtendedInfoType(), 1u);
            EXPECT_EQ(0, std::memcmp(error.GetExtendedInfo(), probe->sense, 32));
        }
        // The interface is still alive here, so nothing may have ended SCSI access yet.
        EXPECT_EQ(probe->calls[2], 0);
    }
    // Destroying an interface whose initialisation succeeded ends SCSI access.
    EXPECT_EQ(probe->calls[2], 1);
}

TEST_F(ProbeInterface, AFailedInitialisationIsEveryLaterResult) {
    // Has to be set before the interface is made, because the constructor is what initialises the
    // module.
    probe->initError = ZYLDRV_NO_BUFFER_MEMORY;
    CZylOSAPIErr result;
    {
        CSCSIInterface iface(result, kProbe.c_str());
        EXPECT_EQ(result.GetGeneralError(), 6u);
        EXPECT_EQ(iface.StoredError().GetGeneralError(), 6u);
        // Taken after the constructor, as the failed initialisation is itself counted as a call.
        const int afterInit = Calls();
        for (const auto& [ordinal, call] : ForwardedCalls()) {
            SCOPED_TRACE(ordinal);
            EXPECT_EQ(call(iface).GetGeneralError(), 6u);
        }
        CCDToc toc;
        CCDBuffer buffer;
        EXPECT_EQ(iface.GetTOC(0, toc).GetGeneralError(), 6u);
        EXPECT_EQ(iface.ReleaseBuffer(buffer).GetGeneralError(), 6u);
        // A value that cannot be mistaken for the result: the size must be set to 0 on failure,
        // not left as it was.
        uint32_t size = 99;
        EXPECT_EQ(iface.GetDeviceBlockSize(0, size).GetGeneralError(), 6u);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(iface.SetDeviceBlockSize(0, 2048).GetGeneralError(), 6u);
        // None of the operations above, the compound ones included, may have reached the module.
        EXPECT_EQ(Calls(), afterInit);

        // The volume goes to the module regardless.
        uint16_t volume;
        // These calls succeed in spite of the stored error, since the module's own result is what
        // comes back.
        EXPECT_FALSE(iface.GetCDVolume(0, volume));
        EXPECT_FALSE(iface.SetCDVolume(0, 0x8080));
        EXPECT_EQ(probe->calls[22], 1);
        EXPECT_EQ(probe->calls[23], 1);
    }
    // Access that never began is not ended by the destructor.
    EXPECT_EQ(probe->calls[2], 0);
}

TEST_F(ProbeInterface, OperationsThatNeverReachTheModule) {
    CZylOSAPIErr result;
    CSCSIInterface iface(result, kProbe.c_str());
    // The text serves as a marker: the call reports success but must not write to it.
    char model[32] = "unchanged";
    CCDBuffer buffer;
    EXPECT_FALSE(iface.GetDriveModel(0, model));
    EXPECT_FALSE(iface.ReleaseBuffer(buffer));
    EXPECT_STREQ(model, "unchanged");
    EXPECT_EQ(probe->calls[10], 0);
    EXPECT_EQ(probe->calls[15], 0);
}

TEST_F(ProbeInterface, TableOfContentsComesWithItsCatalogueNumber) {
    CZylOSAPIErr result;
    CSCSIInterface iface(result, kProbe.c_str());
    // The length counts what follows its own two bytes: the first and last track numbers and three
    // 8-byte entries, 2 + 3 * 8 = 26. It is stored high byte first, so the value goes into the
    // second byte.
    probe->toc.dataLength[1] = 26;
    probe->toc.firstTrack = 1;
    probe->toc.lastTrack = 2;
    const uint32_t starts[3] = {0, 20000, 40000};
    for (int k = 0; k < 3; ++k) {
        probe->toc.entries[k].adrControl = 0x10;
        // 0xAA is the track number of the lead-out, whose address tells where the last track ends.
        probe->toc.entries[k].track = uint8_t(k == 2 ? 0xAA : k + 1);
        probe->toc.entries[k].address = starts[k];
    }
    // 16 bytes take in the 15 digits and the terminating zero.
    std::memcpy(probe->upc, "123456789012345", 16);
    // Preset to a value other than 0, so that the 0 found afterwards must come from the call.
    probe->tocByte2Seen = 0xFF;

    CCDToc toc;
    EXPECT_FALSE(iface.GetTOC(0, toc));
    EXPECT_EQ(probe->tocByte2Seen, 0);
    EXPECT_EQ(probe->calls[25], 1);
    ASSERT_TRUE(toc.TocValid());
    // The lead-out entry is not counted as a track.
    EXPECT_EQ(toc.NumTracks(), 2);
    EXPECT_EQ(toc.TrackBlock(2), 20000u);
    EXPECT_STREQ(toc.GetUpcId(), "123456789012345");

    // A failed read still succeeds, and shows as an invalid table.
    probe->callError = ZYLDRV_NOT_READY;
    EXPECT_FALSE(iface.GetTOC(0, toc));
    EXPECT_FALSE(toc.TocValid());
}

TEST_F(ProbeInterface, BlockSizeFromAndToTheBlockDescriptor) {
    CZylOSAPIErr result;
    CSCSIInterface iface(result, kProbe.c_str());
    // A 4-byte mode header whose last byte gives the descriptor length 8, then the block
    // descriptor. Its last three bytes are the block length, high byte first: 0x000800 is 2048.
    const uint8_t sensed[12] = {11, 0, 0xFF, 8, 0, 0, 0, 0, 0, 0, 0x08, 0x00};
    std::memcpy(probe->modeSenseReply, sensed, 12);
    uint32_t size = 0;
    EXPECT_FALSE(iface.GetDeviceBlockSize(0, size));
    EXPECT_EQ(size, 2048u);

    EXPECT_FALSE(iface.SetDeviceBlockSize(0, 2352));
    EXPECT_EQ(probe->selectedByte1, 0);
    ASSERT_EQ(probe->selectedLength, 12u);
    // 2352 is 0x0930 and goes into the last two bytes. The first byte, the length of the mode data
    // in a reply, is sent as 0, and the third goes out as 0x70 although 0xFF was sensed.
    const uint8_t expected[12] = {0, 0, 0x70, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
    EXPECT_EQ(0, std::memcmp(probe->selected, expected, 12));

    // Without a block descriptor there is no block length to read.
    probe->modeSenseReply[3] = 0;
    EXPECT_FALSE(iface.GetDeviceBlockSize(0, size));
    EXPECT_EQ(size, 0u);

    probe->callError = ZYLDRV_CHECK_CONDITION;
    // Set to something other than 0 to show that a failing call clears the size as well as
    // returning the error.
    size = 1;
    EXPECT_EQ(iface.GetDeviceBlockSize(0, size).GetGeneralError(), 2u);
    EXPECT_EQ(size, 0u);
}

TEST_F(ProbeInterface, ReadHandsTheCommandRecordAndKeepsTheModulesBuffer) {
    CZylOSAPIErr result;
    CSCSIInterface iface(result, kProbe.c_str());
    uint8_t audio[2352 * 2] = {};
    // Marks the first byte of the second sector, so the read at offset 2352 proves that both
    // sectors can be reached.
    audio[2352] = 0x77;
    probe->buffer = CDBuffer{audio, 27, 2};
    CSCSICommand command;
    command.Record().cdb[0] = 0xD8;
    CCDBuffer buffer;
    EXPECT_FALSE(iface.ReadAudioData(0, command, buffer, 1000, 2));
    EXPECT_EQ(probe->readCommand, command.GetCommandBuffer());
    // The buffer refers to the module's own record by address instead of copying it, so what it
    // shows lives in memory the module provides.
    EXPECT_EQ(buffer.GetRecord(), &probe->buffer);
    EXPECT_EQ(buffer.TransferLen(), 2u);
    EXPECT_EQ(buffer.ReadBuffer()[2352], 0x77);
}

// The default is zyldrv32, or zyldrvemu when emulated drives are asked for; a module named by
// the environment or the argument wins over both.
TEST_F(ProbeInterface, TheModuleIsChosenByTheEnvironmentThenTheArgumentThenTheDefault) {
    struct Case {
        const char* environment;
        const char* argument;
        std::string loaded;
        const char* emulation = nullptr;  // TRELL_EMULATE, unset when null
    };
    const std::string pass = kLib + "/libzyldrv32.so", emulated = kLib + "/libzyldrvemu.so";
    // The rows also settle less obvious points. A bad path in the argument does no harm when the
    // environment names a module; case and a DLL ending are overlooked in a plain name; an empty
    // TRELL_EMULATE counts as not set; and naming zyldrv32 outright overrides the wish for
    // emulation.
    const Case cases[] = {
        // A plain name is looked for beside the engine library.
        {nullptr, "zyldrv_probe", kProbe},
        {nullptr, "ZYLDRV_PROBE.DLL", kProbe},
        {nullptr, kProbe.c_str(), kProbe},
        {kProbe.c_str(), "/no/such/module.so", kProbe},
        {"zyldrv_probe", nullptr, kProbe},
        {nullptr, nullptr, pass},
        {nullptr, nullptr, pass, ""},
        {nullptr, nullptr, emulated, "sony561"},
        {"zyldrv32", nullptr, pass, "sony561"},
        {nullptr, "zyldrv32", pass, "sony561"},
        {nullptr, "zyldrv_probe", kProbe, "sony561"},
        {nullptr, "zyldrvemu", emulated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environment ? c.environment : "-") + " " +
                     (c.argument ? c.argument : "-") + " " + (c.emulation ? c.emulation : "-"));
        // Both variables are set or removed in each round, since the environment would otherwise
        // keep the values of the row before.
        if (c.environment) {
            setenv(CSCSIInterface::MODULE_VARIABLE, c.environment, 1);
        } else {
            unsetenv(CSCSIInterface::MODULE_VARIABLE);
        }
        if (c.emulation) {
            setenv("TRELL_EMULATE", c.emulation, 1);
        } else {
            unsetenv("TRELL_EMULATE");
        }
        CZylOSAPIErr result;
        CSCSIInterface iface(result, c.argument);
        // Only the chosen path is compared. Whether the module could also be initialised is not
        // looked at, so no real drive is needed.
        EXPECT_EQ(iface.ModulePath(), c.loaded);
    }
    // The fixture clears only the module variable before a test, so TRELL_EMULATE has to be
    // removed here or it would affect later ones.
    unsetenv(CSCSIInterface::MODULE_VARIABLE);
    unsetenv("TRELL_EMULATE");
}

TEST_F(ProbeInterface, AModuleThatCannotBeUsedIsTheStoredErrorAndIsNeverCalled) {
    // The fixture resets only the probe module, so the counters of this one are cleared by hand.
    ProbeState& lacking = StateOf(kLacking);
    std::memset(&lacking, 0, sizeof lacking);
    struct Case {
        std::string module;
        uint32_t osError;
        const char* textPart;
    };
    // A library that cannot be loaded gives ELIBACC and a text naming the module. One that loads
    // but lacks a required function gives ENOSYS, and the text names that function.
    const Case cases[] = {
        {"/no/such/libzyldrv.so", ELIBACC, "/no/such/libzyldrv.so"},
        {"zyldrv_missing", ELIBACC, "zyldrv_missing"},
        {kLacking, ENOSYS, "GetUPCId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        CZylOSAPIErr result;
        CSCSIInterface iface(result, c.module.c_str());
        EXPECT_EQ(result.GetGeneralError(), uint32_t{ZYLDRV_OS_ERROR});
        EXPECT_EQ(result.GetOSError(), c.osError);
        EXPECT_NE(std::string(iface.GetLastErrorText()).find(c.textPart), std::string::npos)
            << iface.GetLastErrorText();
        for (const auto& [ordinal, call] : ForwardedCalls()) {
            EXPECT_EQ(call(iface).GetOSError(), c.osError) << ordinal;
        }
        uint16_t volume;
        // Unlike after a failed initialisation, the volume calls return the stored error too,
        // because there is no usable module to pass them to.
        EXPECT_EQ(iface.GetCDVolume(0, volume).GetOSError(), c.osError);
        EXPECT_EQ(iface.SetCDVolume(0, 1).GetOSError(), c.osError);
        // Asked again after all the failed calls: the text must still explain the original cause.
        EXPECT_NE(std::string(iface.GetLastErrorText()).find(c.textPart), std::string::npos);
    }
    // The total covers the initialisation function as well: a module found incomplete is not even
    // started, though it was loaded.
    for (int calls : lacking.calls) {
        EXPECT_EQ(calls, 0);
    }
}

}  // namespace
