// Log records: a value from a device can neither forge a line nor reach a terminal, a long
// message is cut at 1 KiB, and ordinary texts are written exactly as they were.
#include "fc/common/log_text.h"

#include <gmock/gmock.h>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using services::safeLogText;

TEST(LogTextTest, ControlCharactersAreEscapedAndOrdinaryTextStays) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"USB::Manufacturer=Test Maker,DeviceName=HD Camera,serialNumber=SN-0001,byDeviceType=[1]",
         "USB::Manufacturer=Test Maker,DeviceName=HD Camera,serialNumber=SN-0001,byDeviceType=[1]"},
        {"path C:\\Data\\snapshot\\812.jpg, caf\xC3\xA9",
         "path C:\\Data\\snapshot\\812.jpg, caf\xC3\xA9"},
        {"SN-1\n2026-12-23 ERROR forged", "SN-1\\x0A2026-12-23 ERROR forged"},
        {"cam\r\x1B[2J\x1B]0;title\x07\x7F", "cam\\x0D\\x1B[2J\\x1B]0;title\\x07\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, safeLogText(c.in));
}

TEST(LogTextTest, LongMessageIsCutAtOneKibibyteOnACharacterBoundary) {
    EXPECT_EQ(std::string(1024, 'x'), safeLogText(std::string(5000, 'x')));
    EXPECT_EQ(std::string(1024, 'x'), safeLogText(std::string(1024, 'x')));
    // A two-byte character across the limit is left out whole.
    const std::string text = std::string(1023, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(std::string(1023, 'x'), safeLogText(text));
}

class ForgedLineTest : public ComponentTest {};

TEST_F(ForgedLineTest, SerialNumberWithANewlineStaysInItsOneRecord) {
    attach({camera("SN-1\n2026-12-23 10:00:00.000 ERROR [1] Admission.cpp:1 - forged",
                   "Cam\x1B[31mRed")});
    init();
    ASSERT_FALSE(m_log.records().empty());
    bool sawSerial = false;
    for (const LogRecord &record : m_log.records()) {
        EXPECT_EQ(std::string::npos, record.message.find('\n')) << record.message;
        EXPECT_EQ(std::string::npos, record.message.find('\x1B')) << record.message;
        sawSerial |= record.message.find("SN-1\\x0A2026-12-23") != std::string::npos;
    }
    EXPECT_TRUE(sawSerial) << "the serial number is logged, escaped";
}

}  // namespace
}  // namespace fctest
