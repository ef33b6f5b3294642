// Start-up and shut-down: the SDK calls in order, their arguments, the log and the codes.
#include <gmock/gmock.h>

#include <fstream>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using ::testing::ElementsAre;
using usbsim::Operation;

// Drives start-up and shut-down against the simulated SDK and judges them by the calls the SDK
// recorded, the lines in m_log and the state left in USBOperatorInspector::op(). Faults and device
// counts are set first, then init() or FCInitFaceCollection runs into them. Calls and log lines
// pile up within a test, so a test that cares only about a later step clears them just before it.
class StartupTest : public ComponentTest {};

TEST_F(StartupTest, CallsTheSdkInOrderAndLogsProgress) {
    init();
    EXPECT_THAT(callNames(), ElementsAre("USB_Init", "USB_SetLogToFile", "USB_GetDeviceCountEx",
                                         "USB_EnumDevices", "USB_Login", "USB_SetDeviceConfig"));
    // The handle is read from the recorded login, so the expected log line does not depend on
    // which number the SDK hands out.
    const long handle = callsOf(Operation::Login).at(0).result;
    EXPECT_THAT(
        m_log.lines(),
        ElementsAre(
            "INFO USB::USB_Init", "INFO USB::USB_EnumDevice", "INFO USB::EnumDeviceCallBack",
            "INFO USB::Manufacturer=Test Maker,DeviceName=HD Camera,"
            "serialNumber=SN-0001,byDeviceType=[1]",
            "INFO USB::AddEnumDevice,emplace_back",
            "INFO USB::USB_Login SmartCardSender,SerialNumber=SN-0001," + std::to_string(handle),
            "INFO USB::USB_Login SmartCardSender,SerialNumber=SN-0001,"
            "DeviceName=[HD Camera]"));
    const LogRecord first = m_log.records().at(0);
    EXPECT_EQ("Startup.cpp", first.fileName) << "records carry their call location";
    // Relative to the source tree, not the build machine's checkout.
    EXPECT_EQ("src/FaceCollection/Startup.cpp", first.filePath);
    EXPECT_GT(first.line, 0);
}

TEST_F(StartupTest, SdkLogDirectoryAndCountCondition) {
    init();
    const auto setLog = callsOf(Operation::SetLogToFile).at(0);
    EXPECT_EQ(3, setLog.intArgument);
    EXPECT_EQ(0u, setLog.command) << "no automatic deletion";
    EXPECT_EQ((dataDir() / "USBCameraSDKLog").string(), setLog.text) << "no trailing separator";
    EXPECT_TRUE(std::filesystem::is_directory(dataDir() / "USBCameraSDKLog"));
    EXPECT_THAT(callsOf(Operation::GetDeviceCountEx).at(0).record, ElementsAre(1, 1));
}

TEST_F(StartupTest, ExistingSdkLogDirectoryIsKeptAndItsHandleClosed) {
    std::filesystem::create_directories(dataDir() / "USBCameraSDKLog");
    std::ofstream(dataDir() / "USBCameraSDKLog" / "old.log") << "kept";
    FaultInjectingRuntime runtime;
    // Installed before init() so that start-up's directory calls go through this runtime. It is
    // declared after the runtime and so destroyed before it.
    InstalledRuntime installed(runtime);
    init();
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "USBCameraSDKLog" / "old.log"));
    // An empty list shows that the directory was found, not made again; the zero below shows that
    // what was opened to look at it was closed.
    EXPECT_TRUE(runtime.madeDirectories().empty());
    EXPECT_EQ(0, runtime.openDirectories());
}

TEST_F(StartupTest, SdkLogDirectoryThatCannotBeMadeIsStillHandedOver) {
    FaultInjectingRuntime runtime;
    // The failure is bound to this one path. Start-up must carry on and give the SDK the same path
    // it would have used had the directory been made.
    runtime.failMakeDirectoryOf((dataDir() / "USBCameraSDKLog").string());
    InstalledRuntime installed(runtime);
    init();
    EXPECT_EQ((dataDir() / "USBCameraSDKLog").string(),
              callsOf(Operation::SetLogToFile).at(0).text);
}

TEST_F(StartupTest, FailedSdkInitIsLoggedAndStartUpGoesOn) {
    init();  // the SDK is up, so a refused USB_Init leaves the enumeration working
    // With no collection running this leaves 8 as the last error. The second init() must not
    // change it, although its USB_Init is refused: the check expects 8, not the SDK's 17.
    FCStopCollectionFaceData();  // code 8
    usbsim::failNext(Operation::Init, USB_ERROR_INTERNAL);
    m_log.clear();
    init();
    EXPECT_EQ(8u, FCGetLastError());
    EXPECT_EQ("ERROR USB::USB_Init: Error = 17", m_log.lines().at(0));
}

TEST_F(StartupTest, RefusedSdkLogIsLoggedWithItsText) {
    usbsim::failNext(Operation::SetLogToFile, USB_ERROR_LOG_DIRECTORY);
    init();
    EXPECT_EQ(std::string("ERROR USB_SetLogToFile set log failed, ErrCode[15], ErrMsg[") +
                  USB_GetErrorMsg(USB_ERROR_LOG_DIRECTORY) + "]",
              m_log.lines().at(1));
    // The camera is still admitted: a refused SDK log does not end start-up.
    EXPECT_EQ(1u, USBOperatorInspector::op().m_mapDevice.size());
}

TEST_F(StartupTest, FailedEnumerationFailsStartUpWithTwoErrorRecords) {
    usbsim::failNext(Operation::EnumDevices, USB_ERROR_INTERNAL);
    struFaceCollectionMachineInfo info{};
    EXPECT_EQ(1, FCInitFaceCollection(info, &onPicture, &onEvent, this, nullptr));
    // Two codes are in play: the caller gets the component's own 11, while both error records
    // carry the SDK's 17.
    EXPECT_EQ(11u, FCGetLastError());
    EXPECT_THAT(m_log.lines(),
                ElementsAre("INFO USB::USB_Init", "ERROR USB::USB_Init: Error = 17",
                            "ERROR Failed to invoke USBCamera_Init, error code : 17."));
    EXPECT_TRUE(callsOf(Operation::Login).empty());
    EXPECT_FALSE(USBOperatorInspector::op().m_bInit);
}

TEST_F(StartupTest, FailedSecondStartUpKeepsTheFirst) {
    init();
    usbsim::failNext(Operation::EnumDevices, USB_ERROR_INTERNAL);
    struFaceCollectionMachineInfo info{};
    // Null callbacks and a null user differ from what init() passed. Had the failed call stored
    // its arguments, m_pUser would now be null instead of this.
    EXPECT_EQ(1, FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(USBOperatorInspector::op().m_bInit);
    EXPECT_EQ(1u, USBOperatorInspector::op().m_mapDevice.size());
    EXPECT_EQ(this, USBOperatorInspector::op().m_pUser.load());
}

TEST_F(StartupTest, DeviceCountsAreCappedAndNegativeOffersNothing) {
    struct Case {
        int reported;
        int passed;
    };
    // Only the upper end is limited: 1000 reported devices become 64 passed to USB_EnumDevices,
    // while 0 and -1 are passed on unchanged and admit no camera.
    for (const Case c : {Case{0, 0}, Case{-1, -1}, Case{1000, 64}}) {
        SCOPED_TRACE(c.reported);
        // Each case starts from a component that is shut down. In the first round nothing has been
        // started yet, which FCUninitFaceCollection accepts. Clearing the calls afterwards makes
        // at(0) below the enumeration of this case.
        FCUninitFaceCollection();
        usbsim::clearCalls();
        m_log.clear();
        usbsim::overrideDeviceCount(c.reported);
        init();
        EXPECT_EQ(c.passed, callsOf(Operation::EnumDevices).at(0).intArgument);
        if (c.reported <= 0) {
            EXPECT_TRUE(USBOperatorInspector::op().m_mapDevice.empty());
            EXPECT_EQ(-1, FCStartCollectionFaceData("SN-0001", "HD Camera"));
            EXPECT_EQ(7u, FCGetLastError());
        } else {
            // A reported count of 1000 adds no cameras: only the one that is really attached gets
            // an entry.
            EXPECT_EQ(1u, USBOperatorInspector::op().m_mapDevice.size());
        }
    }
}

TEST_F(StartupTest, ThreeDevicesAreAdmittedInBufferOrder) {
    attach({camera("SN-A"), camera("SN-B"), camera("SN-C")});
    init();
    std::vector<std::string> serials;
    for (const auto &login : callsOf(Operation::Login)) {
        // The login argument is recorded as raw data and has to be turned back into its struct
        // before the serial number can be read.
        serials.push_back(recordFrom<USB_LOGIN_INPUT_INFO>(login.record).szSerialNumber);
    }
    EXPECT_THAT(serials, ElementsAre("SN-A", "SN-B", "SN-C"));
}

TEST_F(StartupTest, StartUpTwiceRunsEverythingAgain) {
    init();
    init();
    EXPECT_EQ(2u, callsOf(Operation::Init).size());
    EXPECT_EQ(2u, callsOf(Operation::Login).size());
    const auto &devices = USBOperatorInspector::op().m_mapDevice;
    // Has to be an ASSERT: the next line dereferences both ends of the map, which an empty map
    // does not allow. With exactly two entries, begin and rbegin are the two logins.
    ASSERT_EQ(2u, devices.size()) << "the same camera under two handles";
    EXPECT_EQ(devices.begin()->second, devices.rbegin()->second);
}

TEST_F(StartupTest, ShutDownWithoutStartUpStillCleansUp) {
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_EQ(0u, FCGetLastError());
    EXPECT_THAT(callNames(), ElementsAre("USB_Cleanup"));
    EXPECT_THAT(m_log.lines(), ElementsAre("INFO USB::Cleanup()"));
}

TEST_F(StartupTest, ShutDownLogsEveryCameraOutInHandleOrder) {
    attach({camera("SN-A"), camera("SN-B"), camera("SN-C")});
    init();
    std::vector<int> handles;
    // Taken before the shut-down, because that empties the map. The order of the map is the order
    // in which the logouts are expected.
    for (const auto &entry : USBOperatorInspector::op().m_mapDevice) {
        handles.push_back(entry.first);
    }
    usbsim::clearCalls();
    EXPECT_EQ(0, FCUninitFaceCollection());
    std::vector<int> loggedOut;
    for (const auto &logout : callsOf(Operation::Logout)) {
        loggedOut.push_back(logout.handle);
    }
    EXPECT_EQ(handles, loggedOut);
    EXPECT_THAT(callNames(), ElementsAre("USB_Logout", "USB_Logout", "USB_Logout", "USB_Cleanup"));
    EXPECT_TRUE(USBOperatorInspector::op().m_mapDevice.empty());
    EXPECT_FALSE(USBOperatorInspector::op().m_bInit);
}

TEST_F(StartupTest, ShutDownDuringCollectionStopsTheCollectedChannelFirst) {
    attach({camera("SN-A"), camera("SN-B")});
    // Collecting from the second camera tells the right handle from the first one in the map; a
    // shut-down that simply stopped the first entry would pass with SN-A.
    startCollection("SN-B");  // not the lowest handle
    // Both values are saved now, since shut-down sets m_iChannel to -1.
    const int handle = USBOperatorInspector::op().m_iHandle;
    const int channel = USBOperatorInspector::op().m_iChannel;
    // Guards the premise of the test: were the collecting camera first in the map, the handle
    // check below would prove nothing.
    ASSERT_NE(USBOperatorInspector::op().m_mapDevice.begin()->first, handle);
    usbsim::clearCalls();
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_THAT(callNames(),
                ElementsAre("USB_StopChannel", "USB_Logout", "USB_Logout", "USB_Cleanup"));
    const auto stop = callsOf(Operation::StopChannel).at(0);
    EXPECT_EQ(handle, stop.handle) << "the channel's own camera";
    EXPECT_EQ(static_cast<unsigned>(channel), stop.command);
    EXPECT_EQ(-1, USBOperatorInspector::op().m_iChannel);
    // Only the channel is reset. m_iHandle keeps its last value after shut-down, so it does not
    // tell whether a collection is running.
    EXPECT_EQ(handle, USBOperatorInspector::op().m_iHandle);
    EXPECT_FALSE(FCIsCollectingFaceData());
}

TEST_F(StartupTest, ShutDownForgetsCallbacksAndWindow) {
    // The address of a local is enough for a window here: it only has to be non-null, so that the
    // null check at the end shows a change.
    int window = 0;
    init(reinterpret_cast<HWND>(&window));
    FCUninitFaceCollection();
    const USBOperator &op = USBOperatorInspector::op();
    EXPECT_EQ(nullptr, op.m_pfnPictureCallBack);
    EXPECT_EQ(nullptr, op.m_pfnEventCallBack.load());
    EXPECT_EQ(nullptr, op.m_pUser.load());
    EXPECT_EQ(nullptr, op.m_hWnd);
}

}  // namespace
}  // namespace fctest
