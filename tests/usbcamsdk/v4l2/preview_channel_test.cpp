// A preview channel over the V4L2 source: snapshots come from frames that arrived after the
// request, a camera that stops sending times out, a camera that goes away ends the channel;
// and the pixels a preview draws.
#include "sdk/preview_channel.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "fake_device_io.h"
#include "preview/frame_presenter.h"
#include "sources/v4l2/v4l2_source.h"
#include "test_jpeg.h"
#include "usbcamsdk/USBCamSDK.h"

namespace fakev4l2 {
namespace {

namespace fs = std::filesystem;
// SetUp scripts the camera under this path and startChannel opens the same one; the two have to
// agree for the source to find its frames.
constexpr const char *kNode = "/dev/video0";

// A file that cannot be opened gives an empty vector, so a missing snapshot shows up as a failed
// comparison (frameNumber returns -1) and not as an exception.
std::vector<unsigned char> readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PreviewChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // finished name is taken from the same string afterwards.
        std::string pattern = (fs::temp_directory_path() / "channel-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        FakeCameraScript &script = io_->camera(kNode);
        script.formats = {FakeFormat{V4L2_PIX_FMT_MJPEG, {FakeSize{64, 48, {30}}}, false}};
        script.frameIntervalMs = 10;
        // The seed i makes each picture recognisable, so that frameNumber can turn saved bytes
        // back into a position. At 10 ms a frame, 200 frames last about two seconds.
        for (int i = 0; i < 200; ++i) {
            frames_.push_back(gradientJpeg(64, 48, static_cast<unsigned char>(i)));
            script.frames.push_back(FakeFrame{frames_.back(), 0});
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The source is started before the channel takes it over, in the one mode the script offers
    // (64x48 at 30). A failed start is noted with EXPECT because ASSERT cannot be used in a
    // function that returns a value. The callback keeps a pointer to the fixture, so a channel
    // must not outlive it; the tests hold theirs in local variables.
    std::unique_ptr<usbcam::PreviewChannel> startChannel(usbcam::V4l2Timing timing = {}) {
        auto source = std::make_unique<usbcam::V4l2Source>(io_, kNode, timing);
        EXPECT_EQ(source->start(usbcam::StreamMode{101, 64, 48, 30}).code(), 0u);
        return std::make_unique<usbcam::PreviewChannel>(
            usbcam::ChannelSettings{}, std::move(source), log_,
            [this](const usbcam::PreviewChannel &, unsigned int error) { goneError_ = error; });
    }
    // Polls for up to 500 x 5 ms, 2.5 seconds of sleeping, and returns null if no frame came,
    // which the callers catch with ASSERT_TRUE.
    std::shared_ptr<const usbcam::SourceFrame> waitForFrame(usbcam::PreviewChannel &channel) {
        for (int i = 0; i < 500 && !channel.newestFrame(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return channel.newestFrame();
    }
    // Pauses the camera and waits until the channel's reader has looked for a frame under the
    // pause, so that no frame is on its way to the channel any more.
    bool pauseAndSettle() {
        io_->change(kNode, [](FakeCameraScript &script) { script.paused = true; });
        // The count of idle looks is read after the pause has been set. Read earlier, it could be
        // passed by a look made before the pause, while a frame was still on its way.
        return io_->waitForIdleLooksPast(io_->idleLooks(), std::chrono::seconds(10));
    }
    // The position of a picture among the scripted frames, -1 when it is none of them.
    int frameNumber(const std::vector<unsigned char> &bytes) const {
        for (std::size_t i = 0; i < frames_.size(); ++i)
            if (frames_[i] == bytes) return static_cast<int>(i);
        return -1;
    }

    fs::path dir_;
    // Shared with the source, so a test can change the script while the stream runs and can still
    // count open files and mappings after the channel has let go of the device.
    std::shared_ptr<FakeDeviceIo> io_ = std::make_shared<FakeDeviceIo>();
    usbcam::SdkLog log_;
    std::vector<std::vector<unsigned char>> frames_;
    // Atomic because the channel may report the loss from its own reader while the test reads the
    // value.
    std::atomic<unsigned int> goneError_{0};
};

TEST_F(PreviewChannelTest, ASnapshotIsNeverOlderThanTheRequest) {
    auto channel = startChannel();
    ASSERT_TRUE(waitForFrame(*channel));
    ASSERT_TRUE(pauseAndSettle());
    const int newest = frameNumber(channel->newestFrame()->bytes);
    // Positions start at 0, so with n warm-up frames dropped the first picture that can reach the
    // channel is number n.
    ASSERT_GE(newest, static_cast<int>(usbcam::V4l2Source::kWarmupFrames));
    // The capture blocks, so it runs on another thread while this one lifts the pause. pending is
    // declared after channel and its destructor waits for the call to end, so the channel is still
    // alive even when an ASSERT leaves early.
    auto pending = std::async(std::launch::async, [&] {
        return channel->capture((dir_ / "fresh.jpg").string(), std::chrono::seconds(10));
    });
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
        << "the snapshot waits for a frame that comes after it was asked for";
    io_->change(kNode, [](FakeCameraScript &script) { script.paused = false; });
    ASSERT_EQ(pending.get(), 0u);
    // Strictly greater: an equal number would mean that the frame already held by the channel was
    // saved.
    EXPECT_GT(frameNumber(readFile(dir_ / "fresh.jpg")), newest);
}

TEST_F(PreviewChannelTest, NoFrameWithinTheTimeoutIsItsOwnError) {
    auto channel = startChannel();
    ASSERT_TRUE(waitForFrame(*channel));
    ASSERT_TRUE(pauseAndSettle());
    // The channel still holds an older frame at this point. It must not be used as a substitute:
    // the call waits out its 150 ms and reports the error.
    EXPECT_EQ(channel->capture((dir_ / "none.jpg").string(), std::chrono::milliseconds(150)),
              unsigned{USB_ERROR_NO_FRAME});
    EXPECT_FALSE(fs::exists(dir_ / "none.jpg"));
}

TEST_F(PreviewChannelTest, ACameraPulledOutEndsTheChannelAndReleasesTheDevice) {
    auto channel = startChannel();
    ASSERT_TRUE(waitForFrame(*channel));
    io_->change(kNode, [](FakeCameraScript &script) {
        // Without frames left to send, the script goes on to its error, and the reader meets
        // ENODEV as it would when a camera is pulled out.
        script.frames.clear();
        script.errnoAfterFrames = ENODEV;
    });
    for (int i = 0; i < 400 && !channel->finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(channel->finished());
    // Read without a wait, so the callback has to have run by the time finished() turns true.
    EXPECT_EQ(goneError_.load(), unsigned{USB_ERROR_DEVICE_UNPLUGGED});
    EXPECT_EQ(channel->capture((dir_ / "gone.jpg").string(), std::chrono::seconds(5)),
              unsigned{USB_ERROR_DEVICE_UNPLUGGED});
    // Checked before stop() is called: the channel has to give the device back by itself when the
    // camera goes. The stop() below then has to cope with a channel that has already ended.
    EXPECT_EQ(io_->openFiles(), 0);
    EXPECT_EQ(io_->liveMappings(), 0);
    channel->stop();
}

// The sizes are eighths of 1280x720. For a 700x400 window, 4/8 gives 640x360, which is too small,
// so 5/8 is taken: 800x450. Both sides have to cover the window. For 100x50 even 1/8 (160x90) is
// larger than needed, but there is no smaller step.
TEST(PreviewPixelsTest, AJpegIsDecodedAtTheSmallestScaleThatCoversTheWindow) {
    usbcam::SourceFrame frame;
    frame.encoding = usbcam::FrameEncoding::Jpeg;
    frame.bytes = gradientJpeg(1280, 720, 3);
    struct Case {
        std::uint32_t windowWidth, windowHeight, width, height;
    } cases[] = {
        {0, 0, 1280, 720},        // no window size known: full size
        {1920, 1080, 1280, 720},  // a larger window: full size, never enlarged
        {700, 400, 800, 450},     // 5/8
        {320, 180, 320, 180},     // 1/4
        {100, 50, 160, 90},       // 1/8 is the smallest
    };
    for (const Case &c : cases) {
        const auto pixels = usbcam::previewPixels(frame, c.windowWidth, c.windowHeight);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width, c.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(pixels->height, c.height) << c.windowWidth << "x" << c.windowHeight;
    }
    frame.bytes.resize(100);
    EXPECT_FALSE(usbcam::previewPixels(frame, 320, 180)) << "a broken frame is not drawn";
}

TEST_F(PreviewChannelTest, AFrameWithACorruptScanIsNotSavedButTheNextOne) {
    auto channel = startChannel();
    ASSERT_TRUE(waitForFrame(*channel));
    io_->change(kNode, [](FakeCameraScript &script) { script.paused = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // no frame is in flight
    auto pending = std::async(std::launch::async, [&] {
        return channel->capture((dir_ / "clean.jpg").string(), std::chrono::seconds(10));
    });
    // Seed 250 lies outside the 0 to 199 used by SetUp, so matching bytes can only come from this
    // frame and not from one sent before the pause.
    const std::vector<unsigned char> good = gradientJpeg(64, 48, 250);
    io_->change(kNode, [&](FakeCameraScript &script) {
        // The new script and the end of the pause go in with one change, so the waiting capture
        // meets the three corrupt frames first. The good frame is the fourth and is repeated, so
        // the camera does not run dry before the snapshot has been taken.
        script.frames.clear();
        script.frameIntervalMs = 40;
        for (unsigned char i = 0; i < 3; ++i)
            script.frames.push_back(FakeFrame{withCorruptScan(gradientJpeg(64, 48, i)), 0});
        script.frames.push_back(FakeFrame{good, 0});
        script.repeatLastFrame = true;
        script.paused = false;
    });
    ASSERT_EQ(pending.get(), 0u);
    EXPECT_EQ(readFile(dir_ / "clean.jpg"), good);
}

// A camera that takes long to send its first frame: the first snapshot of the stream waits
// for it (and the warm-up) beyond the snapshot's own timeout.
TEST_F(PreviewChannelTest, TheFirstSnapshotWaitsForTheStreamStartAndTheWarmUp) {
    // Has to be set before startChannel, which starts the source. There is no waitForFrame here,
    // unlike in the other tests: the snapshot is to be the first thing that waits for the stream.
    // Its own timeout is 100 ms, a quarter of this delay, and it still has to succeed.
    io_->camera(kNode).startDelayMs = 400;
    auto channel = startChannel(usbcam::V4l2Timing{
        std::chrono::milliseconds(100), std::chrono::seconds(1), std::chrono::seconds(5)});
    EXPECT_EQ(channel->capture((dir_ / "first.jpg").string(), std::chrono::milliseconds(100)), 0u);
    EXPECT_GE(frameNumber(readFile(dir_ / "first.jpg")),
              static_cast<int>(usbcam::V4l2Source::kWarmupFrames));
}

TEST(PreviewPixelsTest, AHeaderClaimingAHugeSizeIsNotDecoded) {
    usbcam::SourceFrame frame;
    frame.encoding = usbcam::FrameEncoding::Jpeg;
    for (const std::uint32_t side : {30000u, 65500u}) {
        // Built anew for each size, because the search below overwrites the header in place.
        frame.bytes = gradientJpeg(64, 48, 3);
        // Looks for the baseline frame header, marker ff c0, starting after the two bytes that
        // open a JPEG. Behind the marker come two bytes of length and one of precision, then the
        // height at +5 and +6 and the width at +7 and +8, high byte first. 30000 is 0x7530, so
        // 0x75 and 0x30 are written. The loop bound keeps these offsets inside the buffer.
        for (std::size_t at = 2; at + 9 < frame.bytes.size(); ++at)
            if (frame.bytes[at] == 0xff && frame.bytes[at + 1] == 0xc0) {
                frame.bytes[at + 5] = frame.bytes[at + 7] = static_cast<unsigned char>(side >> 8);
                frame.bytes[at + 6] = frame.bytes[at + 8] = static_cast<unsigned char>(side);
                break;
            }
        // Tried at full size and for a small window, since scaling down is no way out: an eighth
        // of 30000 is still 3750 pixels a side.
        for (const auto &[width, height] :
             {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {640, 480}}) {
            EXPECT_FALSE(usbcam::previewPixels(frame, width, height))
                << side << " in a window of " << width << "x" << height;
        }
    }
}

}  // namespace
}  // namespace fakev4l2
