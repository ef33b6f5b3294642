// The collection start: camera choice, video mode, source stream type and preview.
#include <gmock/gmock.h>

#include "support/ComponentTest.h"
#include "support/Environment.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using ::testing::ElementsAre;
using usbsim::Operation;

// Each test drives FCStartCollectionFaceData against the simulated camera SDK and checks which
// calls reach it, in what order and with which bytes. A test attaches its own cameras where the
// default one does not fit, calls init so that they are logged in, then calls start, which empties
// the call record and the log first. sentModes and sentStreamTypes decode the recorded
// SetDeviceConfig payloads into comparable values, while op() shows the handle, channel, device
// map and mode cache that the component holds. That state outlives a shut-down, so tests that seed
// it must also clear it.
struct SentMode {
    int format;
    std::uint32_t width, height, rate;
    bool operator==(const SentMode &o) const {
        return format == o.format && width == o.width && height == o.height && rate == o.rate;
    }
};
// GoogleTest picks this up when it prints a failed comparison, so a mode reads as 101/1280x720@25
// and not as raw bytes.
std::ostream &operator<<(std::ostream &os, const SentMode &m) {
    return os << m.format << "/" << m.width << "x" << m.height << "@" << m.rate;
}

class CollectionTest : public ComponentTest {
  protected:
    // The video modes sent with 3004, in order; each payload is checked to be 156 bytes with
    // the reserved bytes zero.
    std::vector<SentMode> sentModes() {
        std::vector<SentMode> modes;
        for (const auto &call : callsOf(Operation::SetDeviceConfig)) {
            // The source stream type travels through the same SDK operation, so only the command
            // number tells the two apart.
            if (call.command != USB_SET_VIDEO_PARAM) continue;
            EXPECT_EQ(156u, recordFrom<USB_CONFIG_INPUT_INFO>(call.record).dwInBufferSize);
            EXPECT_EQ(std::vector<std::uint8_t>(72, 0), call.output);
            // The four decoded fields of 4 bytes fill the first 16, which leaves 156 - 16 = 140
            // reserved bytes. Comparing whole vectors checks the payload's length together with
            // its content.
            EXPECT_EQ(std::vector<std::uint8_t>(140, 0),
                      std::vector<std::uint8_t>(call.payload.begin() + 16, call.payload.end()));
            const auto p = recordFrom<USB_VIDEO_PARAM>(call.payload);
            modes.push_back({p.iFormatType, p.dwWidth, p.dwHeight, p.dwFrameRate});
        }
        return modes;
    }
    // The stream types sent with 3007.
    std::vector<int> sentStreamTypes() {
        std::vector<int> types;
        for (const auto &call : callsOf(Operation::SetDeviceConfig)) {
            if (call.command != USB_SET_SRC_STREAM_TYPE) continue;
            // The stream type takes 4 bytes and the reserved part 8, which makes the 12.
            EXPECT_EQ(12u, call.payload.size());
            EXPECT_EQ(std::vector<std::uint8_t>(8, 0),
                      std::vector<std::uint8_t>(call.payload.begin() + 4, call.payload.end()));
            types.push_back(recordFrom<USB_SRC_STREAM_CFG>(call.payload).iStreamType);
        }
        return types;
    }
    // Whatever init or an earlier start recorded is dropped here, so positions such as
    // sentModes().at(1) or m_log.lines().at(0) count from this start alone.
    int start(const char *serial, const char *name) {
        usbsim::clearCalls();
        m_log.clear();
        return FCStartCollectionFaceData(serial, name);
    }
    const USBOperator &op() { return USBOperatorInspector::op(); }
};

TEST_F(CollectionTest, DefaultModeAcceptedStartsThePreviewIntoTheWindow) {
    // The value is only compared as bytes in the preview record below; it does not name a real
    // window.
    HWND window = reinterpret_cast<HWND>(0x5a5a00);
    fctest::unsetEnvironment("DISPLAY");
    init(window);
    const int handle = op().m_mapDevice.begin()->first;
    ASSERT_EQ(0, start("SN-0001", "HD Camera"));
    EXPECT_EQ(0u, FCGetLastError());
    EXPECT_TRUE(FCIsCollectingFaceData());
    EXPECT_EQ(handle, op().m_iHandle);
    // The first call fetches the camera's mode list, before it is known whether the default mode
    // will be refused. The two SetDeviceConfig calls carry the video mode and the stream type, and
    // the preview comes last because it needs both settings accepted.
    EXPECT_THAT(callNames(), ElementsAre("USB_GetDeviceConfig", "USB_SetDeviceConfig",
                                         "USB_SetDeviceConfig", "USB_StartPreview"));
    EXPECT_THAT(sentModes(), ElementsAre(SentMode{101, 1280, 720, 25}));
    EXPECT_THAT(sentStreamTypes(), ElementsAre(101));

    const auto preview = callsOf(Operation::StartPreview).at(0);
    EXPECT_EQ(handle, preview.handle);
    // The expected record starts as 152 zero bytes and gets only the size at offset 0, the code
    // 201 at offset 4 and the 8-byte window handle at offset 16. Any other byte that the component
    // sets, such as one in 8 to 15, fails the comparison.
    std::vector<std::uint8_t> expected(152, 0);
    const std::uint32_t size = 152, code = 201;
    std::memcpy(&expected[0], &size, 4);
    std::memcpy(&expected[4], &code, 4);
    std::memcpy(&expected[16], &window, 8);
    EXPECT_EQ(expected, preview.record);
    // The value returned by USB_StartPreview is the channel, which the later stop hands back to
    // the SDK.
    EXPECT_EQ(preview.result, op().m_iChannel);

    EXPECT_THAT(
        m_log.lines(),
        ElementsAre("INFO [3.0][test] m_iHandle=" + std::to_string(handle) + "[SN-0001]",
                    "INFO [3.0][test] USB_StartPreview", "INFO [3.0][test] USB_StartPreview end"));
    EXPECT_EQ(1u, op().m_mapCamVideoCap.count(handle)) << "fetched even when not needed";
}

TEST_F(CollectionTest, RefusedDefaultFallsBackToTheFirstListedMode) {
    usbsim::CameraSpec cam = camera("SN-0001");
    // None of these modes is 1280x720 at 25, so the camera refuses the default and the start must
    // turn to the list.
    cam.modes = {usbsim::VideoMode{101, 640, 480, {15, 30}}, usbsim::VideoMode{101, 320, 240, {30}},
                 usbsim::VideoMode{102, 640, 480, {30}}};
    attach({cam});
    init();
    ASSERT_EQ(0, start("SN-0001", "HD Camera"));
    // The fallback takes the first entry and that entry's first rate: 640x480 at 15, although 30
    // is listed too.
    EXPECT_THAT(sentModes(),
                ElementsAre(SentMode{101, 1280, 720, 25}, SentMode{101, 640, 480, 15}));
    EXPECT_THAT(sentStreamTypes(), ElementsAre(101));
    EXPECT_EQ("INFO m_mapCamVideoCap[m_iHandle]=3[640-480-15-101-101]", m_log.lines().at(1));
}

TEST_F(CollectionTest, DeviceNameChoosesDefaultModeAndStreamType) {
    struct Case {
        const char *name;
        SentMode first;
        int streamType;
    };
    // Only the exact name "UVC Camera" selects format 102 at 576x720. Another case, a leading or
    // trailing space, or an empty name all get the ordinary default, so the name is neither
    // trimmed nor case-folded.
    const Case cases[] = {
        {"UVC Camera", {102, 576, 720, 25}, 102},
        {"uvc camera", {101, 1280, 720, 25}, 101},
        {"UVC Camera ", {101, 1280, 720, 25}, 101},
        {" UVC Camera", {101, 1280, 720, 25}, 101},
        {"", {101, 1280, 720, 25}, 101},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("name '") + c.name + "'");
        // Each name gets a fresh start-up. On the first pass nothing is running yet, and a
        // shut-down without a start-up still succeeds.
        FCUninitFaceCollection();
        init();
        ASSERT_EQ(0, start("SN-0001", c.name)) << FCGetLastError();
        EXPECT_THAT(sentModes(), ElementsAre(c.first));
        EXPECT_THAT(sentStreamTypes(), ElementsAre(c.streamType));
        FCStopCollectionFaceData();
    }
}

// The stream type follows the device name and not the mode that was accepted: the camera ends up
// on a listed mode of format 101, yet 102 is sent as the stream type.
TEST_F(CollectionTest, UvcCameraOnAListedModeStillGetsStreamType102) {
    usbsim::CameraSpec cam = camera("SN-0001", "UVC Camera");
    cam.modes = {usbsim::VideoMode{101, 640, 480, {30}}};
    attach({cam});
    init();
    ASSERT_EQ(0, start("SN-0001", "UVC Camera"));
    EXPECT_THAT(sentModes(), ElementsAre(SentMode{102, 576, 720, 25}, SentMode{101, 640, 480, 30}));
    EXPECT_THAT(sentStreamTypes(), ElementsAre(102));
}

TEST_F(CollectionTest, FirstModeWithoutRatesIsSentAt30AndHighFormatBytesAsNegative) {
    usbsim::CameraSpec cam = camera("SN-0001");
    cam.modes = {usbsim::VideoMode{101, 640, 480, {30}}};
    attach({cam});
    init();
    USB_VIDEO_CAP listed;
    std::memset(&listed, 0, sizeof listed);
    listed.byFormatType = 101;
    listed.dwWidth = 640;
    listed.dwHeight = 480;
    // A count of -2 means that no rate is listed, so the 7 in slot 0 must be ignored and 30 sent
    // instead. The raw bytes are overridden because the simulated camera would otherwise report
    // its own list.
    listed.iFrameRateCount = -2;
    listed.dwFrameRate[0] = 7;
    std::vector<std::uint8_t> bytes(sizeof listed);
    std::memcpy(bytes.data(), &listed, sizeof listed);
    usbsim::overrideVideoCapBytes(bytes);
    ASSERT_EQ(0, start("SN-0001", "HD Camera"));
    EXPECT_EQ(SentMode({101, 640, 480, 30}), sentModes().at(1));

    // Without this stop the next start would be refused with code 7 before it read the changed
    // list.
    FCStopCollectionFaceData();
    // Byte 1 holds the format type, which is read as a signed char: 200 becomes 200 - 256 = -56.
    // The camera has no such format, so the fallback is refused as well and the start ends with
    // code 20.
    bytes[1] = 200;
    usbsim::overrideVideoCapBytes(bytes);
    EXPECT_EQ(-1, start("SN-0001", "HD Camera"));
    EXPECT_EQ(SentMode({-56, 640, 480, 30}), sentModes().at(1));
    EXPECT_EQ(20u, FCGetLastError());
}

TEST_F(CollectionTest, RefusalsEndTheStartWithTheirCodeAndRecord) {
    struct Case {
        const char *what;
        std::vector<usbsim::VideoMode> modes;
        Operation op;
        unsigned command;
        unsigned code;
        const char *record;
    };
    const Case cases[] = {
        {"video mode refused twice, no list",
         {usbsim::VideoMode{101, 640, 480, {30}}},
         Operation::GetDeviceConfig,
         0,
         20,
         "ERROR Failed to invoke USBCamera_SetConfig with USB_SET_VIDEO_PARAM, error code : 7."},
        {"source stream refused",
         {usbsim::VideoMode{101, 1280, 720, {25}}},
         Operation::SetDeviceConfig,
         USB_SET_SRC_STREAM_TYPE,
         20,
         "ERROR Failed to invoke USB_SET_SRC_STREAM_TYPE with USB_SET_VIDEO_PARAM, error code : "
         "8."},
        {"preview refused",
         {usbsim::VideoMode{101, 1280, 720, {25}}},
         Operation::StartPreview,
         0,
         18,
         "ERROR Failed to invoke USB_StartPreview, error code : 10."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        usbsim::CameraSpec cam = camera("SN-0001");
        cam.modes = c.modes;
        // The shut-down comes before attach so that the following init logs in the camera with
        // this case's modes.
        FCUninitFaceCollection();
        attach({cam});
        init();
        // A start refused before the preview must leave the channel as it was, whatever value an
        // earlier case left in it.
        const int channelBefore = op().m_iChannel;
        if (c.op == Operation::GetDeviceConfig) {
            // The camera answers that it lists no mode.
            usbsim::overrideVideoCapBytes(std::vector<std::uint8_t>(sizeof(USB_VIDEO_CAP), 0));
        } else if (c.op == Operation::SetDeviceConfig) {
            // The command limits the failure to the stream type call; the video mode uses the same
            // operation and has to succeed first.
            usbsim::failNext(c.op, USB_ERROR_UNSUPPORTED_STREAM_TYPE, c.command);
        } else if (c.op == Operation::StartPreview) {
            usbsim::failNext(c.op, USB_ERROR_CHANNEL_BUSY);
        }
        EXPECT_EQ(-1, start("SN-0001", "HD Camera"));
        EXPECT_EQ(c.code, FCGetLastError());
        EXPECT_FALSE(FCIsCollectingFaceData());
        ASSERT_FALSE(m_log.lines().empty());
        EXPECT_EQ(c.record, m_log.lines().back());
        // The handle is chosen before the refusals and is not reset by them.
        EXPECT_EQ(op().m_mapDevice.begin()->first, op().m_iHandle);
        // The refused preview's negative result is stored as the channel, so a channel below zero
        // stands for no preview.
        if (c.code == 18) {
            EXPECT_EQ(callsOf(Operation::StartPreview).at(0).result, op().m_iChannel);
            EXPECT_LT(op().m_iChannel, 0);
        } else {
            EXPECT_EQ(channelBefore, op().m_iChannel);
        }
        if (c.op == Operation::GetDeviceConfig) {
            EXPECT_TRUE(op().m_mapCamVideoCap.empty());
            // With an all-zero list there is no mode to fall back to, so the default is sent a
            // second time, and nothing is cached.
            EXPECT_THAT(sentModes(),
                        ElementsAre(SentMode{101, 1280, 720, 25}, SentMode{101, 1280, 720, 25}));
        }
    }
}

TEST_F(CollectionTest, SerialMustMatchWholeAndCaseSensitively) {
    init();
    for (const char *serial :
         {"sn-0001", "SN-000", "SN-00011", "", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(serial ? serial : "(null)");
        // This fills the cache before each start, since otherwise finding it empty afterwards
        // would prove nothing.
        USBOperatorInspector::getCamVideoCap(op().m_mapDevice.begin()->first);
        EXPECT_EQ(-1, start(serial, "HD Camera"));
        EXPECT_EQ(20u, FCGetLastError());
        EXPECT_EQ(-1, op().m_iHandle);
        EXPECT_TRUE(op().m_mapCamVideoCap.empty()) << "handle -1 empties the cache";
        EXPECT_EQ(std::string("INFO [3.0][test] m_iHandle=-1[") + (serial ? serial : "") + "]",
                  m_log.lines().at(0));
        // An unknown serial does not stop the start early: the settings still go out, with handle
        // -1, and it is the SDK that refuses them.
        for (const auto &call : callsOf(Operation::SetDeviceConfig)) {
            EXPECT_EQ(-1, call.handle);
        }
        EXPECT_EQ(2u, sentModes().size());
    }
}

TEST_F(CollectionTest, SameSerialTwiceChoosesTheLowerHandle) {
    init();
    // A second start-up without a shut-down logs the same camera in again under another handle,
    // which gives two entries with one serial.
    init();
    ASSERT_EQ(2u, op().m_mapDevice.size());
    ASSERT_EQ(0, start("SN-0001", "HD Camera"));
    EXPECT_EQ(op().m_mapDevice.begin()->first, op().m_iHandle);
}

TEST_F(CollectionTest, NoCameraLoggedInRefusesWithCode7AndTouchesNothing) {
    // The fixture's op() is const, so the seeding goes through the inspector. Handle 3 belongs to
    // no login; its entry shows whether the refused start touches the cache.
    USBOperatorInspector::op().m_mapCamVideoCap[3].push_back(USB_VIDEO_CAP{});
    EXPECT_EQ(-1, start("SN-0001", "HD Camera"));
    EXPECT_EQ(7u, FCGetLastError());
    EXPECT_EQ(-1, op().m_iHandle);
    EXPECT_TRUE(usbsim::calls().empty());
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_EQ(1u, op().m_mapCamVideoCap.count(3));
    // A shut-down does not empty the cache, so the seeded entry is removed by hand.
    USBOperatorInspector::op().m_mapCamVideoCap.clear();
}

// Neither the shut-down nor the new start-up resets the chosen handle or the cached modes; a later
// start replaces them.
TEST_F(CollectionTest, CacheAndHandleSurviveShutDownAndRestart) {
    startCollection("SN-0001");
    const int handle = op().m_iHandle;
    FCUninitFaceCollection();
    init();
    EXPECT_EQ(handle, op().m_iHandle);
    EXPECT_EQ(1u, op().m_mapCamVideoCap.count(handle));
}

}  // namespace
}  // namespace fctest
