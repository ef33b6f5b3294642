// The video capability cache: what is kept of the camera's answer to command 3001.
#include <gmock/gmock.h>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using usbsim::Operation;

// Checks how getCamVideoCap turns the camera's answer into m_mapCamVideoCap, which maps a camera
// handle to its list of modes. mode() builds one record and answer() packs records into the bytes
// that the simulated SDK returns. The fixture starts the component and clears calls and log, so
// that a test sees only its own queries. A query empties the cache of other handles too, not just
// of the one asked for.
USB_VIDEO_CAP mode(int format, std::uint32_t width, std::uint32_t height, int rateCount,
                   std::uint32_t firstRate = 30) {
    USB_VIDEO_CAP cap;
    // Clears padding as well as fields, because whole records are compared with memcmp later.
    std::memset(&cap, 0, sizeof cap);
    cap.byFormatType = static_cast<signed char>(format);
    cap.dwWidth = width;
    cap.dwHeight = height;
    // Stored as given, even when zero or negative. Only the first rate is filled in, so a count of
    // 4 comes with three zero rates.
    cap.iFrameRateCount = rateCount;
    cap.dwFrameRate[0] = firstRate;
    cap.byRes2[100] = 0x5a;  // unread bytes are kept as they came
    return cap;
}

std::vector<std::uint8_t> answer(const std::vector<USB_VIDEO_CAP> &modes) {
    // Records lie back to back with no header, so n modes give n times the record size.
    std::vector<std::uint8_t> bytes(modes.size() * sizeof(USB_VIDEO_CAP));
    std::memcpy(bytes.data(), modes.data(), bytes.size());
    return bytes;
}

class VideoCapabilityTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        init();
        // Needs at least one admitted camera, so init() has to come first.
        m_handle = USBOperatorInspector::op().m_mapDevice.begin()->first;
        usbsim::clearCalls();
        m_log.clear();
    }
    const std::map<int, std::vector<USB_VIDEO_CAP>> &cache() {
        return USBOperatorInspector::op().m_mapCamVideoCap;
    }
    int m_handle = -1;
};

TEST_F(VideoCapabilityTest, KeepsTheCamerasModesInOrderUnderOneKey) {
    // Plants an entry under a handle that is not queried; the size of 1 below shows that the query
    // removed it.
    USBOperatorInspector::op().m_mapCamVideoCap[m_handle + 5].push_back(mode(101, 1, 1, 1));
    USBOperatorInspector::getCamVideoCap(m_handle);
    ASSERT_EQ(1u, cache().size());
    const auto &modes = cache().at(m_handle);
    ASSERT_EQ(3u, modes.size()) << "the three modes of the test camera";
    EXPECT_EQ(1280u, modes[0].dwWidth);
    EXPECT_EQ(640u, modes[1].dwWidth);
    EXPECT_EQ(102, modes[2].byFormatType);

    const auto query = callsOf(Operation::GetDeviceConfig).at(0);
    EXPECT_EQ(m_handle, query.handle);
    EXPECT_EQ(3001u, query.command);
    EXPECT_TRUE(query.inputWasNull);
    const auto output = recordFrom<USB_CONFIG_OUTPUT_INFO>(query.output);
    EXPECT_NE(nullptr, output.lpOutBuffer);
    // Room for 100 records of 416 bytes each.
    EXPECT_EQ(41600u, output.dwOutBufferSize);
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(VideoCapabilityTest, ListEndsAtTheFirstZeroCountOrAfterOneHundred) {
    struct Case {
        const char *what;
        std::vector<USB_VIDEO_CAP> modes;
        size_t kept;
    };
    std::vector<USB_VIDEO_CAP> hundred(100, mode(101, 640, 480, 2));
    // The counts are 1, -3, 0 and 4. The first two records are kept, the zero ends the list, and
    // the record with 4 is never reached, which leaves 2.
    std::vector<USB_VIDEO_CAP> third{mode(101, 640, 480, 1), mode(102, 320, 240, -3),
                                     mode(101, 1, 1, 0), mode(101, 2, 2, 4)};
    const Case cases[] = {
        {"no mode", {mode(101, 640, 480, 0)}, 0},
        {"third record ends it; a negative count does not", third, 2},
        {"a full buffer", hundred, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        usbsim::overrideVideoCapBytes(answer(c.modes));
        USBOperatorInspector::getCamVideoCap(m_handle);
        if (c.kept == 0) {
            EXPECT_TRUE(cache().empty()) << "no key with an empty list";
            // Must skip the checks below: at() would throw for the absent key, and kept - 1 would
            // wrap around, as kept is unsigned.
            continue;
        }
        ASSERT_EQ(c.kept, cache().at(m_handle).size());
        EXPECT_EQ(0, std::memcmp(&c.modes[c.kept - 1], &cache().at(m_handle).back(),
                                 sizeof(USB_VIDEO_CAP)))
            << "records are kept whole";
    }
}

TEST_F(VideoCapabilityTest, NegativeHandleEmptiesTheCacheWithoutAsking) {
    // Fills the cache first, so that the negative handle has something to empty. This is also the
    // single query counted below.
    USBOperatorInspector::getCamVideoCap(m_handle);
    ASSERT_FALSE(cache().empty());
    USBOperatorInspector::getCamVideoCap(-1);
    EXPECT_TRUE(cache().empty());
    EXPECT_EQ(1u, callsOf(Operation::GetDeviceConfig).size());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(VideoCapabilityTest, FailedQueryIsLoggedAndLeavesNothing) {
    // The code set here is the 9 in the expected log line.
    usbsim::failNext(Operation::GetDeviceConfig, USB_ERROR_BUFFER_TOO_SMALL);
    USBOperatorInspector::getCamVideoCap(m_handle);
    EXPECT_TRUE(cache().empty());
    EXPECT_THAT(m_log.lines(), ::testing::ElementsAre("ERROR Failed to invoke USB_GetConfig with "
                                                      "USBCAMERA_GET_VIDEO_CAP, error code : 9."));
}

}  // namespace
}  // namespace fctest
