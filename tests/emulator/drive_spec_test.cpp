// The TRELL_EMULATE syntax: drives built from it, and errors that name the bad part.
#include "tests/emulator/EmuTest.h"

using namespace emutest;

namespace {

// CreateEmulatedDrives turns one specification string into a list of drives, or fails with a
// message. The first test runs commands on the built drives to show that each entry got its own
// model and disc, in the order written. The second feeds it bad strings and checks the message and
// that no drive is left behind.
TEST(DriveSpec, BuildsEachDriveInOrderWithItsDisc) {
    std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
    std::string error;
    // Blanks around an entry are skipped, and the final ';' adds no fourth drive. The first entry
    // names no disc, while the second asks for an empty drive with 'none'.
    ASSERT_TRUE(emu::CreateEmulatedDrives(
        " sony561 ; toshiba3401:none,seed=4;nec500:demo-data,jitter=1..2;", drives, error))
        << error;
    ASSERT_EQ(drives.size(), 3u);
    uint8_t inq[36];
    // INQUIRY, with byte 4 giving the allocation length, which must match the 36-byte buffer.
    uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    drives[1]->Execute(cdb, 6, inq, 36, emu::DataDirection::In);
    // The vendor field (bytes 8 to 15) and the product field (16 to 31) are compared as one
    // 24-character string, so the blank after TOSHIBA is the vendor's padding.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(inq + 8), 24), "TOSHIBA CD-ROM XM-3401TA");
    // Six zero bytes are TEST UNIT READY, which tells a loaded drive from an empty one without
    // moving data.
    uint8_t tur[6] = {};
    EXPECT_EQ(drives[0]->Execute(tur, 6, nullptr, 0, emu::DataDirection::None).status,
              emu::SCSI_GOOD);  // demo
    EXPECT_EQ(drives[1]->Execute(tur, 6, nullptr, 0, emu::DataDirection::None).status,
              emu::SCSI_CHECK_CONDITION);

    // Emptied first, so that the check below sees only what the empty specification yields:
    // success with no drives.
    drives.clear();
    EXPECT_TRUE(emu::CreateEmulatedDrives("", drives, error));
    EXPECT_TRUE(drives.empty());
}

TEST(DriveSpec, MalformedSpecificationsNameTheBadPart) {
    struct Case {
        const char* spec;
        // Only a fragment of the expected error, matched anywhere in it. The track limits follow
        // from 4 seconds a track: 60 / 4 = 15 for one minute, 120 / 4 = 30 for two.
        const char* message;
    } cases[] = {
        {"sony999:demo", "unknown model 'sony999'"},
        {"sony561:demo;nec500:cd.iso", "drive 'nec500:cd.iso': unknown disc 'cd.iso'"},
        {"sony561:demo,jitter=abc", "bad value in 'jitter=abc'"},
        {"sony561:demo,jitter=5..2", "bad value in 'jitter=5..2'"},
        {"sony561:demo,errors=1.5", "bad value in 'errors=1.5'"},
        {"sony561:demo,jitter-rate=2", "bad value in 'jitter-rate=2': a rate from 0 to 1"},
        {"sony561:demo,shift-rate=-0.1", "bad value in 'shift-rate=-0.1'"},
        {"sony561:demo,colour=red", "unknown key 'colour'"},
        {"sony561:demo,seed", "'seed' is not key=value"},
        {"sony561:", "empty disc after ':'"},
        {":demo", "no model"},
        {"sony561:demo,eject-after=soon", "bad value in 'eject-after=soon'"},
        {"sony561:demo,change-to=demo-data", "change-to needs change-after"},
        {"sony561:demo,minutes=0", "bad value in 'minutes=0'"},
        {"sony561:demo,tracks=97,minutes=1",
         "97 audio tracks of at least 4 seconds do not fit on "
         "a 1-minute disc (at most 15)"},
        {"sony561:demo-mixed,minutes=2,tracks=31", "at most 30"},
        {"sony561:/nonexistent/x.cue", "cannot open CUE file /nonexistent/x.cue"},
        // Damage, C2 pointers, the cache and the sub-channel: what a model cannot do is refused.
        {"sony561:demo,c2=on", "c2=on: only the mmc model reports C2"},
        {"toshiba3401:demo,c2-miss=0.1", "need C2 error pointers"},
        {"mmc:demo,c2=off,c2-false=0.01", "need C2 error pointers"},
        {"mmc:demo,c2=maybe", "bad value in 'c2=maybe': on or off"},
        {"nec500:demo,readcd-sub=on", "only the mmc model has READ CD"},
        {"mmc:demo,damage=10-20,damage-share=0.1", "damage and damage-share exclude each other"},
        {"mmc:demo,damage-rate=0.3", "damage-rate needs damage or damage-share"},
        {"mmc:demo,damage=20-10", "bad value in 'damage=20-10': block ranges"},
        {"mmc:demo,damage=10-", "block ranges"},
        {"mmc:demo,unreadable=a-b", "block ranges"},
        {"mmc:demo,unreadable=5++6", "block ranges"},
        {"mmc:demo,damage=450001", "block ranges B1-B2[+B3-B4...] from 0 to 450000"},
        {"mmc:demo,damage=1,damage-rate=1.5", "a chance from 0 to 1"},
        {"mmc:demo,damage-share=-1", "a share from 0 to 1"},
        {"mmc:demo,cache=20001", "bad value in 'cache=20001'"},
        {"mmc:demo,cache=-1", "bad value in 'cache=-1'"},
        {"mmc:demo,fua=maybe", "bad value in 'fua=maybe': on or off"},
        {"mmc:demo,q-ahead=101", "bad value in 'q-ahead=101'"},
        {"mmc:demo,q-crc-rate=2", "bad value in 'q-crc-rate=2'"},
        {"mmc:demo,hidden-track=maybe", "readable or unreadable"},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so neither a drive nor a message can carry over from the one
        // before.
        std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
        std::string error;
        EXPECT_FALSE(emu::CreateEmulatedDrives(c.spec, drives, error)) << c.spec;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.spec << " -> " << error;
        // Holds even when an earlier entry is valid: in 'sony561:demo;nec500:cd.iso' the good
        // first drive must not be handed out.
        EXPECT_TRUE(drives.empty()) << c.spec;
    }
    // What the older models lack may be switched off all the same.
    std::vector<std::unique_ptr<emu::ScsiTarget>> drives;
    std::string error;
    // The same keys set to 'on' are refused in the table above; 'off' asks for nothing the model
    // lacks.
    EXPECT_TRUE(emu::CreateEmulatedDrives("sony561:demo,c2=off,readcd-sub=off", drives, error))
        << error;
}

}  // namespace
