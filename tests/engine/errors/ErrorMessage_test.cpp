/*
 * Checks the text that ZylErrorMessage composes from an error: a heading, a detail or bare code,
 * the operating system's error, then SCSI sense data. A helper builds driver errors carrying a
 * sense block, and one table pairs each error with its exact expected message, so wording, spacing
 * and trailing commas all count.
 */
#include "engine/errors/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

CZylOSAPIErr DriverErrorWithSense(uint32_t general, uint8_t senseKey,
                                  const std::vector<uint8_t>& additional,
                                  uint8_t additionalLength) {
    // Bytes not set below stay zero, so a length larger than `additional` makes the message list
    // zeros.
    uint8_t sense[32] = {0x70};
    sense[2] = static_cast<uint8_t>(0xE0 | senseKey);  // high bits are not the key
    sense[7] = additionalLength;
    // At most 24 additional bytes fit, since 32 - 8 = 24; further ones are dropped.
    for (size_t i = 0; i < additional.size() && 8 + i < sizeof sense; ++i) {
        sense[8 + i] = additional[i];
    }
    // The first argument is the OS error, zero here so that no OS text joins the message; the
    // second is the general code.
    CZylOSAPIErr err(0, general);
    err.SetExtendedInfo(ZYL_EXTINFO_SENSE, sense, sizeof sense);
    return err;
}

TEST(ErrorMessage, ComposesHeadingDetailOsErrorAndSense) {
    // Taken at run time because the wording depends on the C library.
    const std::string enoent = std::strerror(ENOENT);
    std::vector<uint8_t> all24(24);
    for (size_t i = 0; i < all24.size(); ++i) {
        // Distinct values, 200 to 223, so a skipped or repeated byte would show.
        all24[i] = static_cast<uint8_t>(200 + i);
    }
    std::string all24Text;
    for (uint8_t b : all24) {
        // The last number keeps its comma too, as the message does.
        all24Text += " " + std::to_string(b) + ",";
    }
    struct Case {
        const char* what;
        CZylErr err;
        std::string expected;
    };
    const Case cases[] = {
        {"success shows nothing", CZylEngineErr(), ""},
        {"engine error", CZylEngineErr(0, 3),
         "Processing error: Unable to allocate necessary memory"},
        {"code without text in decimal", CZylFileErr(0, 42), "File Error: 42"},
        {"file error with OS error", CZylFileErr(ENOENT, 2),
         "File Error: Error opening file, OS Error = '" + enoent + "'"},
        {"OS error alone names the heading twice", CZylCDRomErr(ENOENT, 0),
         "CD Processing error: CD Processing error:, OS Error = '" + enoent + "'"},
        {"driver error without sense", CZylOSAPIErr(0, 5),
         "Driver Error: There are no recognized drives"},
        {"driver error with sense", DriverErrorWithSense(2, 5, {0, 0, 0, 0, 36, 0, 0, 0, 0, 0}, 10),
         "Driver Error: Device error - Additional Info: - SCSI Check Condition, Sense Key: "
         "Illegal request/command parameter - Additional Data 0, 0, 0, 0, 36, 0, 0, 0, 0, 0,"},
        {"no additional bytes", DriverErrorWithSense(3, 2, {}, 0),
         "Driver Error: The device is not ready - SCSI Check Condition, Sense Key: Device not "
         "ready"},
        {"additional length past the stored block stops at its end",
         DriverErrorWithSense(2, 15, all24, 200),
         "Driver Error: Device error - Additional Info: - SCSI Check Condition, Sense Key: unkown "
         "- reserved - Additional Data" +
             all24Text},
        // A driver error carried in a plain value keeps its sense data.
        {"carried as CZylErr", CZylErr(DriverErrorWithSense(2, 6, {1}, 1)),
         "Driver Error: Device error - Additional Info: - SCSI Check Condition, Sense Key: Device "
         "reset/CD changed - Additional Data 1,"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZylErrorMessage(c.err), c.expected) << c.what;
    }
}

}  // namespace
