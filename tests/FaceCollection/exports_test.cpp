// The exports' results, last-error codes and collection state, over the virtual camera SDK.
#include <gmock/gmock.h>

#include <fstream>
#include <stdexcept>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using usbsim::Operation;

// These tests go through the exported functions as a client would: start-up, device query,
// collection start, captures, stop and shut-down. They check each return value together with the
// code from FCGetLastError, since some calls reset that code and others leave it alone. A second
// concern is which requests reach the camera SDK, because a call refused for the component's state
// must be turned away before it gets there. Pictures and events arrive through the fixture's
// callbacks, and events come from an SDK thread, so they are awaited and read under a mutex.
class ExportsTest : public ComponentTest {};

TEST_F(ExportsTest, ClientFlowEndToEnd) {
    init();
    std::vector<USBDeviceInfo> devices;
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    ASSERT_EQ(1u, devices.size());
    EXPECT_EQ("Test Maker", devices[0].strDevManufacturer);
    EXPECT_EQ("HD Camera", devices[0].strDevName);
    EXPECT_EQ("SN-0001", devices[0].strDevSn);
    EXPECT_EQ(1, devices[0].iDevType);

    ASSERT_EQ(
        0, FCStartCollectionFaceData(devices[0].strDevSn.c_str(), devices[0].strDevName.c_str()));
    EXPECT_TRUE(FCIsCollectingFaceData());
    // Three captures show that each one clears the earlier picture: three callbacks arrive, but a
    // single file is left at the end.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, FCCapturePicture()) << "code " << FCGetLastError();
    }
    ASSERT_EQ(3u, m_pictures.size());
    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0, FCUninitFaceCollection());

    // Only the last picture is left, and it is a JPEG.
    std::vector<std::filesystem::path> left;
    for (const auto &entry : std::filesystem::directory_iterator(snapshotDir())) {
        left.push_back(entry.path());
    }
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(m_pictures.back().path, left[0].string());
    std::ifstream file(left[0], std::ios::binary);
    unsigned char magic[3] = {};
    file.read(reinterpret_cast<char *>(magic), 3);
    // FF D8 is the JPEG start-of-image marker, and the next FF opens the marker that follows it.
    EXPECT_EQ(0xFF, magic[0]);
    EXPECT_EQ(0xD8, magic[1]);
    EXPECT_EQ(0xFF, magic[2]);
}

TEST_F(ExportsTest, CameraPluggedInDuringASessionCanBeCollected) {
    init();
    ASSERT_TRUE(usbsim::plug(camera("SN-LATE", "Late Camera")));
    // The event is delivered on another thread, so the test waits before it looks at m_events.
    usbsim::waitForEvents();
    {
        // The inner scope releases the mutex before the later calls, which can cause further
        // events.
        std::lock_guard<std::mutex> lock(m_eventMutex);
        ASSERT_EQ(1u, m_events.size());
        EXPECT_EQ(FC_EVENT_STATUS_ON, m_events[0].event);
    }
    std::vector<USBDeviceInfo> devices;
    // The query is what logs the newcomer in. Without it the start would not find SN-LATE in the
    // device map.
    ASSERT_TRUE(FCGetCurrTimeDev(devices));
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ("SN-LATE", devices[1].strDevSn);
    ASSERT_EQ(0, FCStartCollectionFaceData("SN-LATE", "Late Camera"));
    // The map leads from handle to serial, so this proves that the late camera was chosen and not
    // SN-0001.
    EXPECT_EQ("SN-LATE",
              USBOperatorInspector::op().m_mapDevice.at(USBOperatorInspector::op().m_iHandle));
    ASSERT_EQ(0, FCCapturePicture());
    ASSERT_EQ(0, FCStopCollectionFaceData());

    ASSERT_TRUE(usbsim::unplug("SN-LATE"));
    usbsim::waitForEvents();
    std::lock_guard<std::mutex> lock(m_eventMutex);
    ASSERT_EQ(2u, m_events.size());
    EXPECT_EQ(FC_EVENT_STATUS_OFF, m_events[1].event);
}

// A client's callback that throws: the exception stays out of the library and the camera
// SDK's event thread, each is named in an error record, and the shut-down does not wait for a
// relay that never ended.
TEST_F(ExportsTest, AClientCallbackThatThrowsDoesNotUnwindIntoTheLibrary) {
    // Lambdas turned into plain function pointers cannot capture, so the counter is static. It is
    // reset by hand because a static keeps its value if the test is repeated in one process.
    static int s_calls;
    s_calls = 0;
    const FCPictureCallBack throwingPicture = [](const char *, int, void *) -> int {
        ++s_calls;
        throw std::runtime_error("the client's picture callback failed");
    };
    const FCEventCallBack throwingEvent = [](EventType, void *) -> int {
        ++s_calls;
        throw std::runtime_error("the client's event callback failed");
    };
    struFaceCollectionMachineInfo info{};
    ASSERT_EQ(0, FCInitFaceCollection(info, throwingPicture, throwingEvent, this, nullptr));
    m_log.clear();
    ASSERT_TRUE(usbsim::plug(camera("SN-LATE", "Late Camera")));
    usbsim::waitForEvents();
    EXPECT_EQ(1, s_calls);
    EXPECT_EQ(0, USBOperatorInspector::op().m_iRelaysRunning.load()) << "the relay ended";
    ASSERT_EQ(0, FCStartCollectionFaceData("SN-0001", "HD Camera"));
    EXPECT_EQ(0, FCCapturePicture());
    EXPECT_EQ(0u, FCGetLastError());
    // One call came from the plug event and one from the capture, which still returned 0 with code
    // 0 although the client's callback threw.
    EXPECT_EQ(2, s_calls);
    std::vector<std::string> errors;
    for (const std::string &line : m_log.lines()) {
        // Searching backwards from position 0 can match only at the start of the line, so this
        // keeps the lines that begin with "ERROR ".
        if (line.rfind("ERROR ", 0) == 0) errors.push_back(line);
    }
    EXPECT_THAT(errors, ::testing::ElementsAre(
                            "ERROR The event callback threw an exception; it is ignored.",
                            "ERROR The picture callback threw an exception; it is ignored."));
    // The shut-down waits for running relays. If the count were stuck above zero, calling it would
    // hang the test instead of letting the check above report the failure.
    if (USBOperatorInspector::op().m_iRelaysRunning.load() == 0) {
        EXPECT_EQ(0, FCUninitFaceCollection());
    }
}

TEST_F(ExportsTest, MachineInfoHasNoEffect) {
    struFaceCollectionMachineInfo first{};
    struFaceCollectionMachineInfo second{};
    std::strcpy(second.szMachineName, "some other machine");
    ASSERT_EQ(0, FCInitFaceCollection(first, &onPicture, &onEvent, this, nullptr));
    // Only the names of the calls are compared, so both start-ups must make the same SDK calls in
    // the same order.
    const auto firstCalls = callNames();
    FCUninitFaceCollection();
    usbsim::clearCalls();
    ASSERT_EQ(0, FCInitFaceCollection(second, &onPicture, &onEvent, this, nullptr));
    EXPECT_EQ(firstCalls, callNames());
}

TEST_F(ExportsTest, InitSuccessKeepsEarlierCode) {
    // A stop with no collection running is an easy way to leave code 8 behind; a successful
    // start-up must not reset it.
    EXPECT_EQ(-1, FCStopCollectionFaceData());
    ASSERT_EQ(8u, FCGetLastError());
    init();
    EXPECT_EQ(8u, FCGetLastError());
}

TEST_F(ExportsTest, InitFailureReturnsOneWithCode11) {
    usbsim::failNext(Operation::EnumDevices, USB_ERROR_INTERNAL);
    struFaceCollectionMachineInfo info{};
    // A failed start-up returns 1, whereas the other refusals here return -1, so a client has to
    // test for nonzero.
    EXPECT_EQ(1, FCInitFaceCollection(info, &onPicture, &onEvent, this, nullptr));
    EXPECT_EQ(11u, FCGetLastError());
    std::vector<USBDeviceInfo> devices;
    EXPECT_FALSE(FCGetCurrTimeDev(devices)) << "a failed start-up leaves the component down";
}

TEST_F(ExportsTest, UninitWithoutInitReturnsZeroAndCodeZero) {
    FCStopCollectionFaceData();  // leaves code 8
    // Unlike start-up, the shut-down does reset the code, even when there was nothing to shut
    // down.
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_EQ(0u, FCGetLastError());
}

TEST_F(ExportsTest, StopTwiceSucceedsThenRefusesWithCode8) {
    startCollection("SN-0001");
    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0u, FCGetLastError());
    EXPECT_EQ(-1, FCStopCollectionFaceData());
    EXPECT_EQ(8u, FCGetLastError());
    // The second stop is refused by the component itself, so the SDK sees a single StopChannel.
    EXPECT_EQ(1u, callsOf(Operation::StopChannel).size());
}

TEST_F(ExportsTest, StopStopsTheChannelOnTheCollectedCamera) {
    startCollection("SN-0001");
    const int handle = USBOperatorInspector::op().m_iHandle;
    const int channel = USBOperatorInspector::op().m_iChannel;
    usbsim::clearCalls();
    ASSERT_EQ(0, FCStopCollectionFaceData());
    const auto stops = callsOf(Operation::StopChannel);
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ(handle, stops[0].handle);
    // For StopChannel the call record keeps the channel in its command field, which is unsigned,
    // hence the cast.
    EXPECT_EQ(static_cast<unsigned>(channel), stops[0].command);
    EXPECT_EQ(-1, USBOperatorInspector::op().m_iChannel);
    EXPECT_EQ(handle, USBOperatorInspector::op().m_iHandle) << "the stop keeps the handle";
    EXPECT_EQ(0u, callsOf(Operation::Logout).size()) << "the stop keeps the login";
}

TEST_F(ExportsTest, RefusedStopChannelDoesNotFailTheStop) {
    startCollection("SN-0001");
    // The SDK's refusal is not passed on: the stop returns 0 with code 0, and the collection
    // counts as ended.
    usbsim::failNext(Operation::StopChannel, USB_ERROR_NO_SUCH_CHANNEL);
    EXPECT_EQ(0, FCStopCollectionFaceData());
    EXPECT_EQ(0u, FCGetLastError());
    EXPECT_FALSE(FCIsCollectingFaceData());
}

TEST_F(ExportsTest, AfterStopCaptureRefusesWithCode8) {
    startCollection("SN-0001");
    ASSERT_EQ(0, FCStopCollectionFaceData());
    EXPECT_FALSE(FCIsCollectingFaceData());
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(8u, FCGetLastError());
}

TEST_F(ExportsTest, AfterPreviewRefusalNothingIsStopped) {
    init();
    // The start fails at its last step, after the camera has accepted its settings. No channel was
    // opened, so a stop must be refused with code 8 and must not ask the SDK to stop one.
    usbsim::failNext(Operation::StartPreview, USB_ERROR_CHANNEL_BUSY);
    EXPECT_EQ(-1, FCStartCollectionFaceData("SN-0001", "HD Camera"));
    EXPECT_EQ(18u, FCGetLastError());
    EXPECT_FALSE(FCIsCollectingFaceData());
    usbsim::clearCalls();
    EXPECT_EQ(-1, FCStopCollectionFaceData());
    EXPECT_EQ(8u, FCGetLastError());
    EXPECT_TRUE(callsOf(Operation::StopChannel).empty());
}

TEST_F(ExportsTest, BeforeStartUpEveryExportRefusesAsDocumented) {
    std::vector<USBDeviceInfo> devices(2);
    EXPECT_FALSE(FCGetCurrTimeDev(devices));
    EXPECT_EQ(2u, devices.size()) << "the list is untouched before start-up";
    // Code 7 covers both a start with no camera logged in and a start during a running collection;
    // code 8 means that no collection is running.
    EXPECT_EQ(-1, FCStartCollectionFaceData("SN-0001", "HD Camera"));
    EXPECT_EQ(7u, FCGetLastError());
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(8u, FCGetLastError());
    EXPECT_EQ(-1, FCStopCollectionFaceData());
    EXPECT_EQ(8u, FCGetLastError());
    EXPECT_TRUE(usbsim::calls().empty()) << "none of these reaches the camera SDK";
}

TEST_F(ExportsTest, SecondStartWhileCollectingRefusesWithoutReadingItsArguments) {
    startCollection("SN-0001");
    const int handle = USBOperatorInspector::op().m_iHandle;
    const int channel = USBOperatorInspector::op().m_iChannel;
    usbsim::clearCalls();
    // Null for both arguments shows that the check for a running collection comes first. The
    // refusal also leaves the current handle and channel in place.
    EXPECT_EQ(-1, FCStartCollectionFaceData(nullptr, nullptr));
    EXPECT_EQ(7u, FCGetLastError());
    EXPECT_TRUE(FCIsCollectingFaceData());
    EXPECT_EQ(handle, USBOperatorInspector::op().m_iHandle);
    EXPECT_EQ(channel, USBOperatorInspector::op().m_iChannel);
    EXPECT_TRUE(usbsim::calls().empty());
}

TEST_F(ExportsTest, UninitWhileCollectingEndsTheCollection) {
    startCollection("SN-0001");
    // No stop is needed before the shut-down; it ends the collection itself, and a later capture
    // is refused with code 8.
    EXPECT_EQ(0, FCUninitFaceCollection());
    EXPECT_FALSE(FCIsCollectingFaceData());
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(8u, FCGetLastError());
}

}  // namespace
}  // namespace fctest
