// zyldrv32 through the device interface, as the program uses it: the real module, with the
// emulated drives of TRELL_EMULATE after whatever real drives the machine has.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/interface/SCSIInterface.h"

namespace {

bool MachineHasCdDrives() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
        if (entry.path().filename().string().rfind("sr", 0) == 0) {
            return true;
        }
    }
    return std::filesystem::exists("/sys/class/scsi_generic", ec);
}

class RealModule : public ::testing::Test {
  protected:
    void SetUp() override { unsetenv(CSCSIInterface::MODULE_VARIABLE); }
    void TearDown() override { unsetenv("TRELL_EMULATE"); }
};

TEST_F(RealModule, WithoutDrivesEnumerationReportsNoRecognizedDrives) {
    if (MachineHasCdDrives()) {
        GTEST_SKIP() << "this machine has SCSI or CD devices";
    }
    unsetenv("TRELL_EMULATE");
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    ASSERT_FALSE(result);
    CDriveInf info{};
    EXPECT_EQ(iface.GetFirstDrive(info).GetGeneralError(), uint32_t{ZYLDRV_NO_DRIVES});
    EXPECT_EQ(iface.OpenDrive(0).GetGeneralError(), uint32_t{ZYLDRV_BAD_ID});
}

TEST_F(RealModule, AMalformedEmulationSettingFailsInitialisationWithItsReason) {
    setenv("TRELL_EMULATE", "no-such-model:;;,=", 1);
    CZylOSAPIErr result;
    CSCSIInterface iface(result);
    EXPECT_EQ(result.GetGeneralError(), uint32_t{ZYLDRV_OS_ERROR});
    const std::string text = iface.GetLastErrorText();
    EXPECT_EQ(text.rfind("TRELL_EMULATE: ", 0), 0u) << text;
    EXPECT_GT(text.size(), std::string("TRELL_EMULATE: ").size());
    CDriveInf info{};
    EXPECT_EQ(iface.GetFirstDrive(info).GetGeneralError(), uint32_t{ZYLDRV_OS_ERROR});
    EXPECT_EQ(std::string(iface.GetLastErrorText()), text);
}

}  // namespace
