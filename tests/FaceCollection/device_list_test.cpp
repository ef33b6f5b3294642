// The connected-device query: the listed cameras and the admission of new ones.
#include <gmock/gmock.h>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using usbsim::Operation;

// These tests call FCGetCurrTimeDev, which enumerates the connected cameras, fills the caller's
// list with those of an accepted type and logs in the ones not yet known. Each test arranges the
// simulated bus, runs init, and often changes the bus afterwards so that the query meets something
// start-up did not see. Results are read from the returned list, the recorded Login calls and the
// component's device map, which can differ: the list shows what is connected now, the map what has
// been logged in.
class DeviceListTest : public ComponentTest {
  protected:
    std::vector<std::string> serials(const std::vector<USBDeviceInfo> &devices) {
        std::vector<std::string> list;
        for (const auto &device : devices) list.push_back(device.strDevSn);
        return list;
    }
    size_t loginCount() { return callsOf(Operation::Login).size(); }
};

TEST_F(DeviceListTest, ListsAcceptedTypesOnlyAndLogsInNewcomers) {
    attach({camera("SN-A", "Cam A", 1), camera("SN-T3", "Cam 3", 3), camera("SN-B", "Cam B", 5)});
    init();
    // Plugged in after init, so this camera has no login until the query finds it.
    ASSERT_TRUE(usbsim::plug(camera("SN-C", "Cam C", 2)));
    usbsim::clearCalls();
    m_log.clear();
    // The list starts with one blank entry, which must be gone afterwards: the query replaces the
    // content and does not append.
    std::vector<USBDeviceInfo> devices(1);
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    EXPECT_THAT(serials(devices), ElementsAre("SN-A", "SN-B", "SN-C"));
    EXPECT_EQ(2, devices[2].iDevType);
    EXPECT_EQ("Cam C", devices[2].strDevName);
    EXPECT_EQ(1u, loginCount()) << "only the camera plugged in after start-up";
    EXPECT_EQ(3u, USBOperatorInspector::op().m_mapDevice.size());
    const auto lines = m_log.lines();
    EXPECT_EQ("INFO USB::USB_EnumDevice", lines.at(0));
    EXPECT_EQ("INFO struUSBDeviceInfo.strDevSn[SN-A]", lines.at(1));
    // The type-3 device is offered to admission, which ignores it.
    EXPECT_EQ("INFO USB::EnumDeviceCallBack", lines.at(2));
    EXPECT_THAT(lines.at(3), HasSubstr("serialNumber=SN-T3,byDeviceType=[3]"));
}

TEST_F(DeviceListTest, BeforeStartUpTheListIsUntouched) {
    // Two entries go in so that an untouched list can be told from an emptied one.
    std::vector<USBDeviceInfo> devices(2);
    EXPECT_FALSE(FCGetCurrTimeDev(devices));
    EXPECT_EQ(2u, devices.size());
    EXPECT_TRUE(usbsim::calls().empty());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(DeviceListTest, FailedEnumerationEmptiesTheList) {
    init();
    FCStopCollectionFaceData();  // code 8, which the query leaves alone
    // Unlike a query before start-up, a failed enumeration clears the caller's list before it
    // returns false.
    usbsim::failNext(Operation::EnumDevices, USB_ERROR_INTERNAL);
    m_log.clear();
    std::vector<USBDeviceInfo> devices(2);
    EXPECT_FALSE(FCGetCurrTimeDev(devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_THAT(m_log.lines(), ElementsAre("ERROR USB::USB_Init: Error = 17"));
    EXPECT_EQ(8u, FCGetLastError());
}

TEST_F(DeviceListTest, NoDeviceGivesAnEmptyListAndTrue) {
    attach({});
    init();
    m_log.clear();
    std::vector<USBDeviceInfo> devices(2);
    EXPECT_TRUE(FCGetCurrTimeDev(devices));
    EXPECT_TRUE(devices.empty());
    EXPECT_THAT(m_log.lines(), ElementsAre("INFO USB::USB_EnumDevice"));
}

TEST_F(DeviceListTest, ZeroIdentifierIsListedButNeverLoggedIn) {
    usbsim::CameraSpec noPid = camera("SN-Z", "Cam Z", 5);
    noPid.pid = 0;
    attach({noPid});
    init();
    // The second pass shows that a camera refused for its zero product identifier is not
    // remembered: it is offered for login and refused again on every query.
    for (int query = 0; query < 2; ++query) {
        m_log.clear();
        std::vector<USBDeviceInfo> devices;
        ASSERT_TRUE(FCGetCurrTimeDev(devices));
        EXPECT_THAT(serials(devices), ElementsAre("SN-Z"));
        EXPECT_EQ("ERROR PID VID empty", m_log.lines().back());
    }
    EXPECT_EQ(0u, loginCount());
}

TEST_F(DeviceListTest, DuplicateSerialsAreBothListedAndLoggedInOnce) {
    attach({});
    init();
    std::vector<std::uint8_t> bytes(2 * sizeof(USB_DEVICE_INFO));
    USB_DEVICE_INFO first = deviceRecord("SN-TWIN");
    USB_DEVICE_INFO second = deviceRecord("SN-TWIN", 2);
    std::memcpy(bytes.data(), &first, sizeof first);
    std::memcpy(bytes.data() + sizeof first, &second, sizeof second);
    ASSERT_TRUE(usbsim::plug(camera("SN-TWIN")));
    // The count and the bytes are overridden together, so the enumeration reports two adjacent
    // records with one serial. The first is logged in, and the second is then found to be known
    // already.
    usbsim::overrideDeviceCount(2);
    usbsim::overrideEnumBytes(bytes);
    usbsim::clearCalls();
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    EXPECT_THAT(serials(devices), ElementsAre("SN-TWIN", "SN-TWIN"));
    EXPECT_EQ(1u, loginCount());
}

TEST_F(DeviceListTest, UnpluggedCameraIsNoLongerListedButStaysLoggedIn) {
    attach({camera("SN-A"), camera("SN-B")});
    init();
    ASSERT_TRUE(usbsim::unplug("SN-A"));
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    EXPECT_THAT(serials(devices), ElementsAre("SN-B"));
    // The query only adds logins, so the unplugged SN-A keeps its entry in the device map.
    EXPECT_EQ(2u, USBOperatorInspector::op().m_mapDevice.size());
}

TEST_F(DeviceListTest, OversizedCountIsCappedAtTheBuffer) {
    init();
    usbsim::overrideDeviceCount(1000);
    // The SDK claims 1000 devices but supplies bytes for 64, so a loop that trusted the count
    // would read past the buffer. The query must ask for 64 at most, and type 0 is not an accepted
    // type, so nothing is listed.
    usbsim::overrideEnumBytes(std::vector<std::uint8_t>(64 * sizeof(USB_DEVICE_INFO), 0));
    usbsim::clearCalls();
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    EXPECT_EQ(64, callsOf(Operation::EnumDevices).at(0).intArgument);
    EXPECT_TRUE(devices.empty()) << "64 records of type 0";
}

}  // namespace
}  // namespace fctest
