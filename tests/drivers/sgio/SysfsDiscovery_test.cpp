// Finding drives in a small made-up sysfs tree: which devices count, in which order, and what
// each entry is named and where its commands go.
#include "drivers/sgio/SysfsDiscovery.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>

namespace fs = std::filesystem;
using namespace zyldrv;

namespace {

class SysfsTree : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("trell-sysfs-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "class" / "scsi_generic");
        fs::create_directories(root / "block");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

    // A SCSI device at H:C:T:L with its INQUIRY type and identity attributes.
    fs::path Device(const std::string& address, int type, const std::string& vendor,
                    const std::string& model, const std::string& rev) {
        const fs::path dir = root / "devices" / "host" / address;
        Write(dir / "type", std::to_string(type) + "\n");
        if (!vendor.empty()) {
            Write(dir / "vendor", vendor + "\n");
            Write(dir / "model", model + "\n");
            Write(dir / "rev", rev + "\n");
        }
        return dir;
    }
    void Generic(const std::string& sg, const fs::path& device) {
        fs::create_directories(root / "class" / "scsi_generic" / sg);
        fs::create_directory_symlink(device, root / "class" / "scsi_generic" / sg / "device");
        fs::create_directories(device / "scsi_generic" / sg);
    }
    void Sr(const std::string& sr, const fs::path& device, const std::string& maxSectorsKb) {
        fs::create_directories(root / "block" / sr);
        fs::create_directory_symlink(device, root / "block" / sr / "device");
        fs::create_directories(device / "block" / sr);
        if (!maxSectorsKb.empty()) {
            Write(root / "block" / sr / "queue" / "max_sectors_kb", maxSectorsKb + "\n");
        }
    }

    fs::path root;
};

TEST_F(SysfsTree, UnclaimedDevicesComeFirstThenTheSrDrives) {
    // sr0: claimed, with its sg node; sr1 and sr10: claimed, sr1 without an sg node or identity.
    const fs::path cd0 = Device("0:0:0:0", 5, "HL-DT-ST", "DVDRAM GH24NSD1 ", "LG00");
    Generic("sg0", cd0);
    Sr("sr0", cd0, "120");
    const fs::path cd1 = Device("3:0:1:0", 5, "", "", "");
    Sr("sr1", cd1, "");
    const fs::path cd10 = Device("0:0:2:0", 5, "TOSHIBA", "CD-ROM XM-3401TA", "0283");
    Generic("sg5", cd10);
    Sr("sr10", cd10, "64");
    // Unclaimed: a CD-ROM on host 1 target 4, a write-once device on host 2; a disk is no drive.
    const fs::path unclaimedCd = Device("1:0:4:0", 5, "SONY    ", "CD-ROM CDU-561  ", "1.8k");
    Generic("sg2", unclaimedCd);
    const fs::path worm = Device("2:0:1:0", 4, "YAMAHA", "CDR100", "1.1");
    Generic("sg1", worm);
    Generic("sg3", Device("1:0:2:0", 0, "ATA", "SSD", "1"));
    // The kernel's raw INQUIRY data wins over the attributes when it is there.
    std::string inquiry(36, '\0');
    inquiry[0] = 5;
    inquiry.replace(8, 28, "NEC     CD-ROM DRIVE:84 1.0 ");
    Write(unclaimedCd / "inquiry", inquiry);

    const std::vector<FoundDrive> drives = DiscoverDrives(root, "/dev");
    ASSERT_EQ(drives.size(), 5u);
    struct Expected {
        const char* name;
        const char* node;
        bool readOnly;
        uint8_t host, target;
        uint32_t maxTransfer;
    };
    const Expected expected[] = {
        {"NEC     CD-ROM DRIVE:84 1.0 ", "/dev/sg2", false, 1, 4, kDefaultMaxTransfer},
        {"YAMAHA  CDR100          1.1 ", "/dev/sg1", false, 2, 1, kDefaultMaxTransfer},
        {"HL-DT-STDVDRAM GH24NSD1 LG00", "/dev/sg0", false, 0, 0, 120 * 1024},
        {"/dev/sr1", "/dev/sr1", true, 3, 1, kDefaultMaxTransfer},
        {"TOSHIBA CD-ROM XM-3401TA0283", "/dev/sg5", false, 0, 2, 64 * 1024},
    };
    for (size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drives[i].name, expected[i].name);
        EXPECT_EQ(drives[i].node, expected[i].node);
        EXPECT_EQ(drives[i].readOnlyNode, expected[i].readOnly);
        EXPECT_EQ(drives[i].host, expected[i].host);
        EXPECT_EQ(drives[i].target, expected[i].target);
        EXPECT_EQ(drives[i].maxTransfer, expected[i].maxTransfer);
    }
}

TEST_F(SysfsTree, AMachineWithoutDrivesHasNone) {
    Generic("sg0", Device("0:0:0:0", 0, "ATA", "DISK", "1"));
    EXPECT_TRUE(DiscoverDrives(root, "/dev").empty());
    EXPECT_TRUE(DiscoverDrives(root / "missing", "/dev").empty());
}

}  // namespace
