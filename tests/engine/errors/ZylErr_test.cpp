/*
 * Checks the error values that carry a class, a general code and an OS error, and the table that
 * turns message ids into text. Tests build an error from two codes or from a driver record, copy
 * or assign it between the plain and the specific classes, then read it back. A message id is the
 * class's heading plus the general code, which links the error classes to the text table. Extended
 * sense bytes travel with the value, even through a type that does not expose them.
 */
#include "engine/errors/ZylErr.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "drivers/common/ZylDrv.h"
#include "engine/errors/ErrorText.h"

namespace {

// Fills the buffer with 0x70 to 0x8F, all different, so a shifted or shortened copy fails the
// later memcmp.
std::array<uint8_t, 32> SenseBytes() {
    std::array<uint8_t, 32> sense{};
    for (size_t i = 0; i < sense.size(); ++i) {
        sense[i] = static_cast<uint8_t>(0x70 + i);
    }
    return sense;
}

TEST(ZylErr, ConvertsToFailureWhenEitherCodeIsSet) {
    struct Case {
        uint32_t os, general;
        int expected;
    };
    // The conversion yields 0 or 1, not a code or a sum: OS 7 with general 9 still gives 1.
    for (const Case& c : {Case{0, 0, 0}, Case{5, 0, 1}, Case{0, 5, 1}, Case{7, 9, 1}}) {
        EXPECT_EQ(static_cast<int>(CZylErr(c.os, c.general)), c.expected)
            << c.os << "," << c.general;
    }
    EXPECT_EQ(static_cast<int>(CZylErr()), 0);
}

TEST(ZylErr, EachClassReportsItsClassAndHeading) {
    struct Case {
        CZylErr err;
        uint32_t errorClass;
        uint16_t heading;
    };
    const Case cases[] = {
        {CZylErr(0, 2), 0, 0},
        {CZylOSAPIErr(0, 2), 0x10000, 8192},
        {CZylFileErr(0, 2), 0x20000, 8704},
        {CZylEngineErr(0, 2), 0x40000, 9216},
        {CZylSoundOutErr(0, 2), 0x100000, 10240},
        {CZylCDRomErr(0, 2), 0x200000, 10752},
    };
    // Each heading follows from the class bit: 0x100000 is four bits above 0x10000, so its heading
    // is 8192 + 4 * 512 = 10240, and general code 2 gives id 10242. The plain class has heading 0,
    // so its id is the bare code and no text is looked up.
    for (const Case& c : cases) {
        EXPECT_EQ(c.err.GetGeneralErrorClass(), c.errorClass);
        EXPECT_EQ(c.err.GetGenErrorBaseDescID(), c.heading);
        EXPECT_EQ(c.err.GetGenErrorDescID(), c.heading + 2u);
        if (c.heading != 0) {
            EXPECT_NE(ZylMessageText(c.err.GetGenErrorDescID()), nullptr) << c.heading;
        }
    }
}

TEST(ZylErr, OSErrorAloneFailsWithTheHeadingAsItsMessage) {
    CZylFileErr err(13, 0);
    EXPECT_EQ(static_cast<int>(err), 1);
    EXPECT_EQ(err.GetGenErrorDescID(), err.GetGenErrorBaseDescID());
}

TEST(ZylErr, SenseDataSurvivesACopyThroughThePlainClass) {
    auto sense = SenseBytes();
    OSAPIErr record{sense.data(), 0, ZYLDRV_CHECK_CONDITION};
    CZylOSAPIErr driver(&record);
    ASSERT_EQ(driver.HasExtendedInfo(), 1);

    // Copying into the plain type must keep the sense bytes in the base part, or the conversion
    // back below would have nothing to recover.
    CZylErr plain = driver;
    EXPECT_EQ(plain.HasExtendedInfo(), 0);  // only the driver class exposes it
    EXPECT_EQ(plain.GetGeneralErrorClass(), 0x10000u);
    EXPECT_EQ(plain.GetGenErrorBaseDescID(), 8192);

    CZylOSAPIErr back(plain);
    EXPECT_EQ(back.GetGeneralErrorClass(), 0x10000u);
    ASSERT_EQ(back.HasExtendedInfo(), 1);
    EXPECT_EQ(back.GetExtendedInfoType(), ZYL_EXTINFO_SENSE);
    EXPECT_EQ(std::memcmp(back.GetExtendedInfo(), sense.data(), 32), 0);
    EXPECT_NE(back.GetExtendedInfo(), driver.GetExtendedInfo());  // each value owns its copy
}

TEST(ZylErr, ClassIdentityTravelsIntoAPlainValue) {
    CZylErr result;
    // The temporary is gone after this statement, so the result must hold the class and heading
    // itself: 9216 + 2 = 9218.
    result = CZylEngineErr(0, 2);
    EXPECT_EQ(result.GetGeneralErrorClass(), 0x40000u);
    EXPECT_EQ(result.GetGenErrorDescID(), 9218u);
    const CZylErr& same = result;
    result = same;  // self-assignment keeps everything
    EXPECT_EQ(result.GetGenErrorDescID(), 9218u);
}

TEST(ZylOSAPIErr, AssignmentFromRecords) {
    auto sense = SenseBytes();
    OSAPIErr withSense{sense.data(), 0, ZYLDRV_NOT_READY};
    CZylOSAPIErr err(&withSense);

    err = static_cast<const OSAPIErr*>(nullptr);  // success leaves it unchanged
    EXPECT_EQ(err.GetGeneralError(), 3u);
    EXPECT_EQ(err.HasExtendedInfo(), 1);

    OSAPIErr osFailure{nullptr, 13, ZYLDRV_OS_ERROR};
    // A record without sense bytes drops those held from the earlier one, so old details cannot be
    // read as part of the new failure.
    err = &osFailure;
    EXPECT_EQ(err.GetGeneralError(), 16u);
    EXPECT_EQ(err.GetOSError(), 13u);
    EXPECT_EQ(err.HasExtendedInfo(), 0);
}

TEST(ZylOSAPIErr, ClearErrorKeepsHeadingAndExtendedInfo) {
    CZylOSAPIErr err(0, ZYLDRV_BUSY);
    auto sense = SenseBytes();
    err.SetExtendedInfo(ZYL_EXTINFO_SENSE, sense.data(), 32);
    // Only the codes are reset, so a cleared error tests as success while its old sense bytes
    // remain readable.
    err.ClearError();
    EXPECT_EQ(static_cast<int>(err), 0);
    EXPECT_EQ(err.GetGenErrorBaseDescID(), 8192);
    EXPECT_EQ(err.HasExtendedInfo(), 1);
    // Length 0 removes the extended info even though the pointer is valid.
    err.SetExtendedInfo(ZYL_EXTINFO_SENSE, sense.data(), 0);
    EXPECT_EQ(err.HasExtendedInfo(), 0);
    EXPECT_EQ(err.GetExtendedInfo(), nullptr);
}

TEST(ErrorText, TablesGiveTheSystemTexts) {
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {
        {8192, "Driver Error:"},
        {8197, "There are no recognized drives"},
        {8209, "Timeout while waiting for device"},
        {8711, "Error wrting file"},
        {9218, "Unkown CD-ROM Type"},
        {10246, "Unable to open sound device; data rate or sample size not supported"},
        {10754, "Internal error - Attempt to read outside of audio data area"},
        {12290 + 5, "Illegal request/command parameter"},
        {12306, "Drive specific error report (0x7F)"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(ZylMessageText(c.id), nullptr) << c.id;
        EXPECT_STREQ(ZylMessageText(c.id), c.text);
    }
    // Ids 8210 and 12307 come directly after ids found above, so they check that a lookup does not
    // run past the end of a group.
    for (uint32_t missing : {0u, 8210u, 8716u, 9221u, 12307u}) {
        EXPECT_EQ(ZylMessageText(missing), nullptr) << missing;
    }
}

}  // namespace
