// The DirectShow source over recorded devices: mode checks, refusals, busy and gone cameras,
// frames after the warm-up, and the ways a stream ends.
#include "sources/dshow/dshow_source.h"

#include <gtest/gtest.h>

#include "recorded_dshow.h"
#include "usbcamsdk/USBCamSDK.h"

namespace {

using namespace usbcam::dshow;
using recorded::caps;
using usbcam::FrameStatus;
using usbcam::Result;
using usbcam::StreamMode;

// Runs a DshowSource against a scripted device instead of a camera. The fixture owns a
// recorded::System with a single device, which the tests edit before start; once started, the
// source's sink sits in the shared Calls record, and send pushes samples through it. Edits to the
// device after start don't reach the running graph, because bind hands out a copy, but a change to
// the device list is seen the next time it is listed.
constexpr const char *kMoniker = "@device:pnp:cam";
constexpr StreamMode kVga{USB_VIDEO_FORMAT_YUY2, 640, 480, 30};

class DshowSourceTest : public ::testing::Test {
  protected:
    DshowSourceTest() {
        recorded::Device device;
        device.entry = {"Cam", "", kMoniker, 0};
        // The two entries share neither format nor size, so MJPEG at 640x480 is a mode no entry
        // offers, although both halves of it occur.
        device.caps = {caps(0, Subtype::Mjpeg, 1280, 720), caps(1, Subtype::Yuy2, 640, 480)};
        system_->devices.push_back(device);
    }
    recorded::Device &device() { return system_->devices.front(); }
    // Each call builds a fresh source on the same system, so a source's own state never carries
    // over; a test can shorten the stall time.
    std::unique_ptr<DshowSource> source(std::chrono::milliseconds stall = DshowSource::kStallMs) {
        return std::make_unique<DshowSource>(system_, kMoniker, stall);
    }
    // Hands n YUY2 samples of 640x480 to the running graph's sink.
    void send(int n, std::size_t size = 640 * 480 * 2) {
        const std::vector<unsigned char> sample(size, 0x80);
        // The graph's run sets the sink and its stop clears it, so this needs a started source.
        for (int i = 0; i < n; ++i) system_->calls->sink(sample.data(), sample.size());
    }

    std::shared_ptr<recorded::System> system_ = std::make_shared<recorded::System>();
};

TEST_F(DshowSourceTest, AcceptsAListedModeAndSetsItsRate) {
    const Result<StreamMode> accepted =
        source()->acceptMode(StreamMode{USB_VIDEO_FORMAT_MJPEG, 1280, 720, 25});
    ASSERT_TRUE(accepted.ok()) << accepted.message();
    // 25 was asked for, but the entry's shortest and longest intervals are both 10000000 / 30 =
    // 333333, which leaves 30 as the only rate.
    EXPECT_EQ(accepted->frameRate, 30u);
    ASSERT_EQ(system_->calls->formatsSet.size(), 1u);
    EXPECT_EQ(system_->calls->formatsSet[0], std::make_pair(0, std::int64_t{333333}));
    EXPECT_EQ(source()->acceptMode(StreamMode{USB_VIDEO_FORMAT_MJPEG, 640, 480, 30}).code(),
              unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE});
    const auto offered = source()->modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].formatCode, USB_VIDEO_FORMAT_MJPEG);
}

TEST_F(DshowSourceTest, RefusalsAndBusyCameras) {
    struct Case {
        const char *what;
        void (*script)(recorded::Device &);
        unsigned int error;
    } cases[] = {
        {"the filter reports another size after SetFormat",
         [](recorded::Device &d) { d.reportedFormat = caps(1, Subtype::Yuy2, 320, 240); },
         USB_ERROR_UNSUPPORTED_VIDEO_MODE},
        {"bind fails while listed", [](recorded::Device &d) { d.bind = kFail; },
         USB_ERROR_DEVICE_BUSY},
        {"bind denied (privacy settings)", [](recorded::Device &d) { d.bind = kAccessDenied; },
         USB_ERROR_PERMISSION_DENIED},
        {"SetFormat refuses a listed type",
         [](recorded::Device &d) { d.setFormat = kTypeNotAccepted; }, USB_ERROR_DEVICE_BUSY},
        {"SetFormat fails", [](recorded::Device &d) { d.setFormat = kFail; },
         USB_ERROR_DEVICE_BUSY},
        {"Run: in use", [](recorded::Device &d) { d.run = kNoSystemResources; },
         USB_ERROR_DEVICE_BUSY},
        {"Run fails", [](recorded::Device &d) { d.run = kFail; }, USB_ERROR_DEVICE_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Put back after the case, so that one script's refusal doesn't leak into the next.
        recorded::Device saved = device();
        c.script(device());
        EXPECT_EQ(source()->start(kVga).code(), c.error);
        device() = saved;
    }
    // bind now knows no such moniker and answers kFileNotFound, and the listing lacks it too; in
    // the busy cases above the name is still listed.
    system_->devices.front().entry.monikerName = "@device:pnp:other";  // pulled out
    EXPECT_EQ(source()->start(kVga).code(), unsigned{USB_ERROR_DEVICE_UNPLUGGED});
}

TEST_F(DshowSourceTest, FramesComeAfterTheWarmUpAndShortSamplesAreDropped) {
    auto camera = source();
    const Result<std::string> started = camera->start(kVga);
    ASSERT_TRUE(started.ok()) << started.message();
    EXPECT_TRUE(started->empty());
    for (unsigned int i = 0; i < DshowSource::kWarmupFrames; ++i) {
        send(1);
        EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(0)).status, FrameStatus::Timeout);
    }
    send(1, 100);  // short of a picture
    EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(0)).status, FrameStatus::Timeout);
    send(1);
    const auto result = camera->nextFrame(std::chrono::milliseconds(2000));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    EXPECT_EQ(result.frame->encoding, usbcam::FrameEncoding::Yuyv);
    EXPECT_EQ(result.frame->width, 640u);
    // Numbering starts at the first delivered frame: neither the warm-up samples nor the short one
    // take an index, and of these just the short one counts as dropped.
    EXPECT_EQ(result.frame->index, 0u);
    EXPECT_EQ(camera->droppedFrames(), 1u);
    EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(0)).status, FrameStatus::Timeout);
    camera->interrupt();
    EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(2000)).status, FrameStatus::Stopped);
    camera->stop();
    // Read while the camera object still exists, so the count comes from the stop call and not
    // from the destructor.
    EXPECT_EQ(system_->calls->stops, 1);
}

TEST_F(DshowSourceTest, GraphEventsEndTheStream) {
    struct Case {
        GraphEvent event;
        unsigned int error;
    } cases[] = {
        {{kEventDeviceLost, 0, 0}, USB_ERROR_DEVICE_UNPLUGGED},
        {{kEventErrorAbort, kFail, 0}, USB_ERROR_DEVICE_FAILED},
        {{kEventStreamErrorStopped, kGenFailure, 0}, USB_ERROR_DEVICE_UNPLUGGED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event.code);
        device().events = {c.event};
        auto camera = source();
        ASSERT_EQ(camera->start(kVga).code(), 0u);
        const auto result = camera->nextFrame(std::chrono::milliseconds(2000));
        EXPECT_EQ(result.status, FrameStatus::Gone);
        EXPECT_EQ(result.error, c.error);
        // The script's single event is used up by now, so the same error has to come from what the
        // source remembers.
        EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(0)).error, c.error);  // stays ended
    }
}

TEST_F(DshowSourceTest, FramesThatStopMeanUnpluggedOnlyWhenTheDeviceIsNoLongerListed) {
    // With a stall time of 1 ms, the 60 ms wait below outlasts it many times over.
    auto camera = source(std::chrono::milliseconds(1));
    ASSERT_EQ(camera->start(kVga).code(), 0u);
    // Still listed: the stream goes on, with no frame.
    EXPECT_EQ(camera->nextFrame(std::chrono::milliseconds(60)).status, FrameStatus::Timeout);
    EXPECT_GT(system_->calls->lists, 0);
    // The bound copy keeps running and raises no event, so only the empty listing can show that
    // the camera is gone.
    system_->devices.clear();  // what Wine shows after an unplug: no event, no device
    const auto result = camera->nextFrame(std::chrono::milliseconds(2000));
    EXPECT_EQ(result.status, FrameStatus::Gone);
    EXPECT_EQ(result.error, unsigned{USB_ERROR_DEVICE_UNPLUGGED});
}

}  // namespace
