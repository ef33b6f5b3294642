// The V4L2 source against a scripted device: modes, acceptance, streaming and faults.
#include "sources/v4l2/v4l2_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <future>

#include "fake_device_io.h"
#include "sdk/error_text.h"
#include "test_jpeg.h"
#include "usbcamsdk/USBCamSDK.h"

namespace fakev4l2 {
namespace {

using usbcam::FrameStatus;
using usbcam::Result;
using usbcam::StreamMode;
using usbcam::V4l2Source;

// Drives V4l2Source against a fake device whose formats, frames, timing and errno values come from
// a FakeCameraScript. A test edits the script for this node, builds a source on the shared
// FakeDeviceIo, and calls modes, acceptMode, or start followed by nextFrame and stop. It then
// compares statuses, notices, frame bytes and the source's counters with what the script should
// cause. Streaming goes through a warm-up first, so scripts that expect a picture supply
// kWarmupFrames frames ahead of it. Many tests end by checking that no open file or mapping is
// left.
constexpr const char *kNode = "/dev/video0";
// Frames come at once from the scripted device: a warm-up of kWarmupFrames frames, no minimum
// time (the timed warm-up has tests of its own).
constexpr usbcam::V4l2Timing kCountedWarmup{
    std::chrono::milliseconds(0), std::chrono::milliseconds(1500), std::chrono::milliseconds(5000)};

// A camera as many are: YUYV listed first (small sizes, slow at 1280x720), MJPEG up to 1080p.
FakeCameraScript typicalCamera() {
    FakeCameraScript script;
    // The last field of a FakeFormat is false for a list of separate sizes; when it is true, the
    // two sizes are the ends of a range. The MJPEG sizes here are not in order of area, so the
    // listing test depends on the source sorting them.
    script.formats = {
        FakeFormat{
            V4L2_PIX_FMT_YUYV, {FakeSize{640, 480, {30, 15}}, FakeSize{1280, 720, {10}}}, false},
        FakeFormat{V4L2_PIX_FMT_MJPEG,
                   {FakeSize{640, 480, {30, 15}}, FakeSize{1920, 1080, {30}},
                    FakeSize{1280, 720, {30, 15}}},
                   false},
    };
    return script;
}

// The picture is 64x48, so it fits only a stream started at that size; the source drops MJPEG
// frames whose header states another one. Flags of 0 mean that the driver reports no error.
FakeFrame jpegFrame(unsigned char marker) { return FakeFrame{gradientJpeg(64, 48, marker), 0}; }

class V4l2SourceTest : public ::testing::Test {
  protected:
    void SetUp() override { io_->camera(kNode) = typicalCamera(); }
    // This is a reference into io_, so a change made after the source was built still reaches it.
    // Assigning a new script to the node clears earlier changes, including the size added by
    // startSmallMjpeg.
    FakeCameraScript &script() { return io_->camera(kNode); }
    // Starts at MJPEG 64x48 (a mode added for small frames).
    void startSmallMjpeg(V4l2Source &source) {
        for (FakeFormat &format : script().formats)
            if (format.pixelFormat == V4L2_PIX_FMT_MJPEG)
                format.sizes.push_back(FakeSize{64, 48, {30}});
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_EQ(source.start(StreamMode{101, 64, 48, 30}).code(), 0u);
    }
    // Descriptors and mapped buffers are counted apart, since closing the device does not unmap
    // its buffers.
    void expectNothingHeld() {
        EXPECT_EQ(io_->openFiles(), 0);
        EXPECT_EQ(io_->liveMappings(), 0);
    }

    std::shared_ptr<FakeDeviceIo> io_ = std::make_shared<FakeDeviceIo>();
};

// MJPEG (101) comes before YUYV (102) although the driver lists YUYV first, and within a format
// the larger picture comes first. Listing modes has to close the device again.
TEST_F(V4l2SourceTest, ModesAreListedBestFirst) {
    V4l2Source source(io_, kNode, kCountedWarmup);
    const auto offered = source.modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    std::vector<std::tuple<int, unsigned, unsigned, std::vector<unsigned>>> listed;
    for (const auto &mode : modes)
        listed.emplace_back(mode.formatCode, mode.width, mode.height, mode.frameRates);
    const decltype(listed) expected = {{101, 1920, 1080, {30}},
                                       {101, 1280, 720, {30, 15}},
                                       {101, 640, 480, {30, 15}},
                                       {102, 1280, 720, {10}},
                                       {102, 640, 480, {30, 15}}};
    EXPECT_EQ(listed, expected);
    expectNothingHeld();
}

// The driver gives only the range 160x120 to 800x600. The list holds both ends and the common
// sizes between them by falling area, so 640x360 (230400 pixels) stands before 352x288 (101376).
TEST_F(V4l2SourceTest, StepwiseSizesListTheLargestAndTheCommonSizesInRange) {
    script().formats = {
        FakeFormat{V4L2_PIX_FMT_YUYV, {FakeSize{160, 120, {30}}, FakeSize{800, 600, {30}}}, true}};
    V4l2Source source(io_, kNode, kCountedWarmup);
    const auto offered = source.modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    std::vector<std::pair<unsigned, unsigned>> sizes;
    for (const auto &mode : modes) sizes.emplace_back(mode.width, mode.height);
    EXPECT_EQ(
        sizes,
        (std::vector<std::pair<unsigned, unsigned>>{
            {800, 600}, {640, 480}, {640, 360}, {352, 288}, {320, 240}, {176, 144}, {160, 120}}));
}

TEST_F(V4l2SourceTest, AModeWhoseRatesAreNotListedStillListsOne) {
    // A rate count of 0 would end the list for the SDK's callers.
    script().formats = {FakeFormat{V4L2_PIX_FMT_MJPEG, {FakeSize{1280, 720, {}}}, false}};
    V4l2Source source(io_, kNode, kCountedWarmup);
    const auto offered = source.modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    ASSERT_EQ(modes.size(), 1u);
    // With no rate from the driver, 30 is filled in.
    EXPECT_EQ(modes[0].frameRates, std::vector<std::uint32_t>{30});
}

// The size and format must match a listed mode, while the rate moves to the nearest one offered.
// For 22 the distances are 7 to 15 and 8 to 30, so 15 is taken.
TEST_F(V4l2SourceTest, ModesAreAcceptedAtExactSizesWithTheNearestRate) {
    struct Case {
        StreamMode requested;
        unsigned int error;
        // The expected rate counts only for accepted modes; refused ones carry 0 here.
        std::uint32_t rate;
    } cases[] = {
        {{101, 1280, 720, 25}, 0, 30},  // 25 is rarely offered: the nearest is 30
        {{101, 640, 480, 22}, 0, 15},   // 15 is nearer than 30
        {{102, 1280, 720, 30}, 0, 10},  // YUYV at 720p only at 10
        {{102, 1920, 1080, 30}, USB_ERROR_UNSUPPORTED_VIDEO_MODE, 0},  // MJPEG only
        {{101, 1280, 700, 30}, USB_ERROR_UNSUPPORTED_VIDEO_MODE, 0},   // no such size
        {{102, 576, 720, 25}, USB_ERROR_UNSUPPORTED_VIDEO_MODE, 0},    // the "UVC Camera" default
    };
    for (const Case &c : cases) {
        V4l2Source source(io_, kNode, kCountedWarmup);
        const Result<StreamMode> accepted = source.acceptMode(c.requested);
        EXPECT_EQ(accepted.code(), c.error) << c.requested.width << "x" << c.requested.height;
        if (c.error == 0) {
            EXPECT_EQ(accepted->frameRate, c.rate);
        }
    }
    expectNothingHeld();
}

// With no sizes to compare against, the source can only try the mode on the driver and see whether
// it is kept. The format list still applies, so YUYV is refused.
TEST_F(V4l2SourceTest, ADriverThatListsNoSizesIsAskedWithSFmt) {
    script().formats = {FakeFormat{V4L2_PIX_FMT_MJPEG, {}, false}};
    V4l2Source source(io_, kNode, kCountedWarmup);
    const Result<StreamMode> accepted = source.acceptMode(StreamMode{101, 1280, 720, 25});
    ASSERT_TRUE(accepted.ok()) << accepted.message();
    // No rates are listed to round to, so the requested 25 stays.
    EXPECT_EQ(accepted->frameRate, 25u);
    EXPECT_EQ(source.acceptMode(StreamMode{102, 1280, 720, 25}).code(),
              unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE})
        << "a format it does not list";
    // The same request now comes back from the driver as 640x480, which counts as a refusal.
    script().adjustSizeTo = std::make_pair(640u, 480u);
    EXPECT_EQ(source.acceptMode(StreamMode{101, 1280, 720, 25}).code(),
              unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE});
}

// 1280x720 is in the driver's own list, yet the driver sets 1280x960. Both acceptMode and start
// must check what was really set, or frames would arrive in a size nobody asked for.
TEST_F(V4l2SourceTest, ASizeTheDriverAdjustsIsRefused) {
    script().adjustSizeTo = std::make_pair(1280u, 960u);
    V4l2Source source(io_, kNode, kCountedWarmup);
    EXPECT_EQ(source.acceptMode(StreamMode{101, 1280, 720, 30}).code(),
              unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE});
    EXPECT_EQ(source.start(StreamMode{101, 1280, 720, 30}).code(),
              unsigned{USB_ERROR_UNSUPPORTED_VIDEO_MODE});
    expectNothingHeld();
}

TEST_F(V4l2SourceTest, WarmUpFramesAreSkippedAndMjpegPassesThroughUnchanged) {
    // The markers count up from 0, so the frame expected first is the one at index kWarmupFrames,
    // and exactly one more follows it.
    for (unsigned char i = 0; i < V4l2Source::kWarmupFrames + 2; ++i)
        script().frames.push_back(jpegFrame(i));
    const std::vector<unsigned char> firstSettled =
        script().frames[V4l2Source::kWarmupFrames].bytes;
    V4l2Source source(io_, kNode, kCountedWarmup);
    startSmallMjpeg(source);
    const auto result = source.nextFrame(std::chrono::milliseconds(500));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    EXPECT_EQ(result.frame->encoding, usbcam::FrameEncoding::Jpeg);
    EXPECT_EQ(result.frame->bytes, firstSettled);
    // The index counts delivered frames, so skipped warm-up frames leave no gap and the first
    // picture is 0.
    EXPECT_EQ(result.frame->index, 0u);
    EXPECT_EQ(source.nextFrame(std::chrono::milliseconds(500)).frame->index, 1u);
    // The script has run out of frames by now, so the call waits its 60 ms and reports a timeout
    // rather than an error.
    EXPECT_EQ(source.nextFrame(std::chrono::milliseconds(60)).status, FrameStatus::Timeout);
    source.stop();
    expectNothingHeld();
}

TEST_F(V4l2SourceTest, IncompleteFramesAreSkipped) {
    for (unsigned i = 0; i < V4l2Source::kWarmupFrames; ++i)
        script().frames.push_back(jpegFrame(0));
    FakeFrame truncated = jpegFrame(1);
    // Half a JPEG has lost its end marker, which is how the source can tell that it is incomplete.
    truncated.bytes.resize(truncated.bytes.size() / 2);
    FakeFrame flagged = jpegFrame(2);
    // This JPEG is complete; only the driver's error flag gives it away.
    flagged.flags = V4L2_BUF_FLAG_ERROR;
    FakeFrame padded = jpegFrame(3);
    const auto good = padded.bytes;
    padded.bytes.insert(padded.bytes.end(), 100, 0);  // zero padding after EOI is fine
    script().frames.insert(script().frames.end(), {truncated, flagged, padded});
    V4l2Source source(io_, kNode, kCountedWarmup);
    startSmallMjpeg(source);
    const auto result = source.nextFrame(std::chrono::milliseconds(500));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    // The frame is delivered without its 100 padding bytes, cut off after the end marker.
    EXPECT_EQ(result.frame->bytes, good);
    // The truncated and the flagged frame count as dropped; warm-up frames and the padded one do
    // not.
    EXPECT_EQ(source.droppedFrames(), 2u);
}

TEST_F(V4l2SourceTest, ShortYuyvFramesAreSkipped) {
    // Warm-up frames as bright as the picture: the warm-up ends with them.
    for (unsigned i = 0; i < V4l2Source::kWarmupFrames; ++i)
        script().frames.push_back(FakeFrame{std::vector<unsigned char>(640 * 480 * 2, 0x80), 0});
    // 307200 bytes are half of the 614400 that 640x480 takes at two bytes per pixel. YUYV has no
    // end marker, so the byte count is the only sign of a short frame.
    script().frames.push_back(FakeFrame{std::vector<unsigned char>(640 * 480), 0});
    script().frames.push_back(FakeFrame{std::vector<unsigned char>(640 * 480 * 2, 0x80), 0});
    V4l2Source source(io_, kNode, kCountedWarmup);
    ASSERT_EQ(source.start(StreamMode{102, 640, 480, 30}).code(), 0u);
    const auto result = source.nextFrame(std::chrono::milliseconds(500));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    EXPECT_EQ(result.frame->encoding, usbcam::FrameEncoding::Yuyv);
    EXPECT_EQ(result.frame->bytes.size(), 640u * 480 * 2);
    EXPECT_EQ(source.droppedFrames(), 1u);
}

// Each case makes one step of start fail, after earlier steps may have opened the device or mapped
// buffers. Whatever was taken by then must be released, and the same source must be able to start
// once the fault is gone.
TEST_F(V4l2SourceTest, FaultsAtStartHaveTheirOwnCodesAndLeaveNothingOpen) {
    struct Case {
        const char *what;
        // A pointer to member lets the table pick which errno field of the script a case sets.
        int FakeCameraScript::*field;
        int error;
        unsigned int code;
    } cases[] = {
        {"open without permission", &FakeCameraScript::openErrno, EACCES,
         USB_ERROR_PERMISSION_DENIED},
        {"busy at open", &FakeCameraScript::openErrno, EBUSY, USB_ERROR_DEVICE_BUSY},
        {"busy at S_FMT", &FakeCameraScript::setFormatErrno, EBUSY, USB_ERROR_DEVICE_BUSY},
        {"busy at REQBUFS", &FakeCameraScript::requestBuffersErrno, EBUSY, USB_ERROR_DEVICE_BUSY},
        {"bandwidth at STREAMON", &FakeCameraScript::streamOnErrno, ENOSPC, USB_ERROR_NO_BANDWIDTH},
        {"gone at open", &FakeCameraScript::openErrno, ENODEV, USB_ERROR_DEVICE_UNPLUGGED},
    };
    for (const Case &c : cases) {
        io_->camera(kNode) = typicalCamera();
        script().*c.field = c.error;
        V4l2Source source(io_, kNode, kCountedWarmup);
        EXPECT_EQ(source.start(StreamMode{101, 640, 480, 30}).code(), c.code) << c.what;
        expectNothingHeld();
        // The camera works again afterwards.
        script().*c.field = 0;
        EXPECT_EQ(source.start(StreamMode{101, 640, 480, 30}).code(), 0u) << c.what;
        source.stop();
        expectNothingHeld();
    }
    EXPECT_THAT(usbcam::errorText(USB_ERROR_PERMISSION_DENIED),
                ::testing::HasSubstr("video group"));
    // A busy camera, one without bandwidth and one that sends no frame need texts that differ from
    // each other's, so that users can tell the cases apart.
    EXPECT_STRNE(usbcam::errorText(USB_ERROR_DEVICE_BUSY), usbcam::errorText(USB_ERROR_NO_FRAME));
    EXPECT_STRNE(usbcam::errorText(USB_ERROR_NO_BANDWIDTH), usbcam::errorText(USB_ERROR_NO_FRAME));
}

TEST_F(V4l2SourceTest, UnpluggedMidStreamEndsTheStreamAndAReplugStartsAgain) {
    // Once streaming, EIO counts as an unplug just like ENODEV. While the format is being set it
    // does not, as the S_FMT test further down shows.
    for (int error : {ENODEV, EIO}) {
        io_->camera(kNode) = typicalCamera();
        // One frame beyond the warm-up gives exactly one picture before the scripted error.
        for (unsigned i = 0; i < V4l2Source::kWarmupFrames + 1; ++i)
            script().frames.push_back(jpegFrame(static_cast<unsigned char>(i)));
        script().errnoAfterFrames = error;
        V4l2Source source(io_, kNode, kCountedWarmup);
        startSmallMjpeg(source);
        ASSERT_EQ(source.nextFrame(std::chrono::milliseconds(500)).status, FrameStatus::Ready);
        const auto result = source.nextFrame(std::chrono::milliseconds(500));
        EXPECT_EQ(result.status, FrameStatus::Gone);
        EXPECT_EQ(result.error, unsigned{USB_ERROR_DEVICE_UNPLUGGED});
        source.stop();
        expectNothingHeld();

        // Plugged in again: the next start streams.
        io_->camera(kNode) = typicalCamera();
        for (unsigned i = 0; i < V4l2Source::kWarmupFrames + 1; ++i)
            script().frames.push_back(jpegFrame(7));
        // The same source object starts again. The script was replaced above, so this adds the
        // 64x48 mode anew.
        startSmallMjpeg(source);
        EXPECT_EQ(source.nextFrame(std::chrono::milliseconds(500)).status, FrameStatus::Ready);
        source.stop();
        expectNothingHeld();
    }
}

// The interrupt comes while the source waits in poll for a frame that never comes. It ends the
// wait within a poll slice (50 ms), far inside the 5 s allowed here; a wait that went into
// poll whole would take the full 30 s.
TEST_F(V4l2SourceTest, InterruptEndsAWaitWithinAPollSlice) {
    V4l2Source source(io_, kNode, kCountedWarmup);
    startSmallMjpeg(source);
    // Read after the start, so that only looks made while nextFrame waits can pass this mark.
    const std::uint64_t looksBefore = io_->idleLooks();
    bool waiting = false;
    std::thread stopper([&] {
        // Waiting for a fresh look makes sure that the interrupt hits a wait in progress, not one
        // yet to begin. If no look comes within 10 s, the interrupt is sent all the same, so the
        // test still ends.
        waiting = io_->waitForIdleLooksPast(looksBefore, std::chrono::seconds(10));
        source.interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(source.nextFrame(std::chrono::seconds(30)).status, FrameStatus::Stopped);
    const auto took = std::chrono::steady_clock::now() - start;
    // The join comes before waiting is read, because the other thread writes it.
    stopper.join();
    EXPECT_TRUE(waiting) << "the source never waited in poll";
    EXPECT_LT(took, std::chrono::seconds(5)) << "the interrupt did not end the wait in poll";
}

// The JPEG with the size its frame header (SOF0) states replaced.
std::vector<unsigned char> statingSize(std::vector<unsigned char> jpeg, std::uint32_t width,
                                       std::uint32_t height) {
    // The bound keeps at + 8, the last byte written, inside the data. A JPEG without a 0xff 0xc0
    // marker comes back unchanged.
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xff && jpeg[at + 1] == 0xc0) {
            // After the marker come two length bytes and one precision byte, so the height starts
            // at offset 5 and the width at 7, both big-endian: 30000 is stored as 0x75 0x30.
            jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[at + 6] = static_cast<unsigned char>(height);
            jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[at + 8] = static_cast<unsigned char>(width);
            break;
        }
    }
    return jpeg;
}

TEST_F(V4l2SourceTest, MjpegFramesWhoseHeaderStatesAnotherSizeAreDroppedBeforeDecoding) {
    for (unsigned i = 0; i < V4l2Source::kWarmupFrames; ++i)
        script().frames.push_back(jpegFrame(0));
    // 30000x30000 would take 2.7 GB as RGB, so such a frame must go before a buffer is sized from
    // its header. 48x64 has the same number of pixels as the stream, which shows that width and
    // height are compared separately.
    for (const auto &[width, height] : {std::pair<std::uint32_t, std::uint32_t>{30000, 30000},
                                        {65500, 65500},
                                        {640, 480},
                                        {48, 64}})
        script().frames.push_back(FakeFrame{statingSize(jpegFrame(1).bytes, width, height), 0});
    const FakeFrame good = jpegFrame(2);
    script().frames.push_back(good);
    V4l2Source source(io_, kNode, kCountedWarmup);
    startSmallMjpeg(source);
    const auto result = source.nextFrame(std::chrono::milliseconds(500));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    EXPECT_EQ(result.frame->bytes, good.bytes);
    // The four frames with a wrong size were dropped; the warm-up frames are not in the count.
    EXPECT_EQ(source.droppedFrames(), 4u);
}

// A camera whose exposure settles slowly: the frames get brighter for a while.
TEST_F(V4l2SourceTest, TheWarmUpLastsWhileFramesGetBrighterWithinItsBounds) {
    // The steps are clear up to 160; the last ones, 160 to 161 and 161 to 161, no longer count as
    // getting brighter. The first frame delivered is therefore the first 161, at index 9.
    const std::vector<unsigned char> levels = {5, 20, 40, 60, 80, 100, 120, 140, 160, 161, 161};
    struct Case {
        const char *what;
        usbcam::V4l2Timing timing;
        int frameIntervalMs;
        std::size_t firstLevel;  // index into levels of the first frame delivered
    } cases[] = {
        {"until the frames stop getting brighter",
         {std::chrono::milliseconds(0), std::chrono::seconds(30), std::chrono::seconds(30)},
         0,
         9},
        {"never beyond the limit",
         {std::chrono::milliseconds(0), std::chrono::milliseconds(100), std::chrono::seconds(30)},
         30,
         0},  // checked by time below
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        io_->camera(kNode) = typicalCamera();
        script().frameIntervalMs = c.frameIntervalMs;
        for (unsigned char level : levels)
            script().frames.push_back(FakeFrame{solidJpeg(64, 48, level, level, level), 0});
        V4l2Source source(io_, kNode, c.timing);
        // Taken before the start, so the time measured below covers at least the whole warm-up.
        const auto began = std::chrono::steady_clock::now();
        startSmallMjpeg(source);
        const auto result = source.nextFrame(std::chrono::seconds(5));
        ASSERT_EQ(result.status, FrameStatus::Ready);
        const auto decoded = decode(result.frame->bytes);
        ASSERT_TRUE(decoded);
        if (c.frameIntervalMs == 0) {
            // JPEG is lossy, hence the tolerance of 2 levels.
            EXPECT_NEAR(decoded->rgb[0], levels[c.firstLevel], 2);
        } else {
            // Still brighter than the frame before, but the limit has passed.
            EXPECT_LT(decoded->rgb[0], 155);
            EXPECT_GE(result.frame->arrived - began, c.timing.warmupLimit);
        }
    }
}

TEST_F(V4l2SourceTest, TheWarmUpLastsAtLeastItsMinimumTime) {
    // 40 frames at 20 ms last 800 ms, well beyond the 200 ms minimum. They are all equally bright,
    // so it is the minimum time that holds the picture back, not rising brightness.
    script().frameIntervalMs = 20;
    for (int i = 0; i < 40; ++i) script().frames.push_back(jpegFrame(3));
    const usbcam::V4l2Timing timing{std::chrono::milliseconds(200), std::chrono::seconds(30),
                                    std::chrono::seconds(30)};
    V4l2Source source(io_, kNode, timing);
    const auto began = std::chrono::steady_clock::now();
    startSmallMjpeg(source);
    const auto result = source.nextFrame(std::chrono::seconds(5));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    EXPECT_GE(result.frame->arrived - began, timing.warmupMin);
}

// The device keeps answering EAGAIN when asked for a frame, so the waiting can't be left to poll
// and the source must pause between tries itself.
TEST_F(V4l2SourceTest, AnEndlessEagainHonoursTheDeadlineAndBacksOff) {
    script().endlessEagain = true;
    V4l2Source source(io_, kNode, kCountedWarmup);
    startSmallMjpeg(source);
    // The call runs in another thread so that a source that ignores its deadline fails the test
    // instead of hanging it.
    auto waiting = std::async(std::launch::async,
                              [&] { return source.nextFrame(std::chrono::milliseconds(300)); });
    if (waiting.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        source.interrupt();
        // The task uses source by reference, so it must finish before the test returns and source
        // goes away.
        waiting.wait();
        FAIL() << "nextFrame did not return at its deadline";
    }
    EXPECT_EQ(waiting.get().status, FrameStatus::Timeout);
    // Pauses of 1, 2, 4 ... up to 50 ms: about a dozen tries in 300 ms, not thousands.
    EXPECT_LE(io_->calls(VIDIOC_DQBUF), 40);
}

TEST_F(V4l2SourceTest, ASilentCameraIsRestartedAndTheRestartIsReported) {
    for (int i = 0; i < 20; ++i) script().frames.push_back(jpegFrame(4));
    // The camera sends the warm-up and one picture, then falls silent with frames still left in
    // the script for the restarted stream.
    script().silentAfterFrames = static_cast<int>(V4l2Source::kWarmupFrames) + 1;
    // The third value is how long the stream may be silent before it is restarted, here 150 ms.
    const usbcam::V4l2Timing timing{std::chrono::milliseconds(0), std::chrono::seconds(30),
                                    std::chrono::milliseconds(150)};
    V4l2Source source(io_, kNode, timing);
    startSmallMjpeg(source);
    ASSERT_EQ(source.nextFrame(std::chrono::milliseconds(500)).status, FrameStatus::Ready);
    std::string notices;
    usbcam::FrameResult result;
    // Each wait of 100 ms is shorter than the 150 ms of silence, so the source has to carry the
    // silence over from one call to the next. Ten waits leave a second for the restart and its new
    // frames.
    for (int i = 0; i < 10 && result.status != FrameStatus::Ready; ++i) {
        result = source.nextFrame(std::chrono::milliseconds(100));
        // The notice may come with a result that holds no frame, so notices are gathered from each
        // call.
        notices += result.notice;
    }
    EXPECT_EQ(result.status, FrameStatus::Ready) << "the camera sends again after a restart";
    EXPECT_EQ(source.restarts(), 1u);
    EXPECT_THAT(notices, ::testing::HasSubstr("no frame for 150 ms; the stream was restarted"));
    source.stop();
    expectNothingHeld();
}

TEST_F(V4l2SourceTest, WithoutBandwidthTheNextSmallerMjpegModeIsTried) {
    struct Case {
        const char *what;
        StreamMode asked;
        // The largest picture, in pixels, that the fake bus carries. With 640 * 480 = 307200, both
        // 1920x1080 (2073600) and 1280x720 (921600) are refused, and 640x480 streams.
        std::uint64_t bandwidthPixels;
        unsigned int error;
        std::pair<std::uint32_t, std::uint32_t> streamed;
    } cases[] = {
        {"720p fits", {101, 1920, 1080, 30}, 1280 * 720, 0, {1280, 720}},
        {"only VGA fits", {101, 1920, 1080, 30}, 640 * 480, 0, {640, 480}},
        {"YUYV falls back to MJPEG no larger", {102, 1280, 720, 10}, 640 * 480, 0, {640, 480}},
        {"nothing fits", {101, 1920, 1080, 30}, 1, USB_ERROR_NO_BANDWIDTH, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        io_->camera(kNode) = typicalCamera();
        script().bandwidthPixels = c.bandwidthPixels;
        V4l2Source source(io_, kNode, kCountedWarmup);
        const Result<std::string> started = source.start(c.asked);
        EXPECT_EQ(started.code(), c.error) << started.message();
        if (c.error == 0) {
            const std::string &notice = *started;
            // A fallback is MJPEG even when YUYV was asked for and has a smaller size of its own.
            EXPECT_EQ(source.streamMode().format, 101);
            EXPECT_EQ(std::make_pair(source.streamMode().width, source.streamMode().height),
                      c.streamed);
            EXPECT_THAT(notice, ::testing::HasSubstr("not enough USB bandwidth"));
        }
        // Stopping must also work after a start that failed, as in the last case.
        source.stop();
        expectNothingHeld();
    }
}

// A camera may fail to set its format for a moment, so the source tries again a limited number of
// times. EIO at this step gives the code for a failed device, not the one for an unplugged one.
TEST_F(V4l2SourceTest, SFmtThatFailsAtFirstIsTriedAgainAndEioIsNotAnUnplug) {
    struct Case {
        const char *what;
        // One errno is used up per attempt, and setting the format works once the list is empty.
        // Six entries outlast the source's attempts.
        std::deque<int> errors;
        unsigned int code;
    } cases[] = {
        {"EPIPE twice, then it works", {EPIPE, EPIPE}, 0},
        {"EIO once, then it works", {EIO}, 0},
        {"EIO every time", {EIO, EIO, EIO, EIO, EIO, EIO}, USB_ERROR_DEVICE_FAILED},
        {"EPIPE every time", {EPIPE, EPIPE, EPIPE, EPIPE, EPIPE, EPIPE}, USB_ERROR_DEVICE_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        io_->camera(kNode) = typicalCamera();
        script().setFormatErrnos = c.errors;
        V4l2Source source(io_, kNode, kCountedWarmup);
        EXPECT_EQ(source.start(StreamMode{101, 640, 480, 30}).code(), c.code);
        source.stop();
        expectNothingHeld();
    }
}

// A range promises sizes that the driver may still change when they are set. Each listed size has
// to be one the driver keeps, or a caller would pick a mode that start refuses.
TEST_F(V4l2SourceTest, StepwiseSizesThatTheDriverAdjustsAreNotListed) {
    script().formats = {FakeFormat{
        V4L2_PIX_FMT_MJPEG, {FakeSize{160, 120, {30}}, FakeSize{1920, 1080, {30}}}, true}};
    // The key is the size asked for and the value is what the driver sets instead.
    script().adjustSizes[{1920, 1080}] = {1920, 1072};
    script().adjustSizes[{1600, 1200}] = {1600, 1192};
    V4l2Source source(io_, kNode, kCountedWarmup);
    const auto offered = source.modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    // The checks below use modes[0], so an empty list must stop the test here.
    ASSERT_FALSE(modes.empty());
    for (const auto &mode : modes) {
        EXPECT_FALSE(mode.width == 1920 && mode.height == 1080);
        EXPECT_FALSE(mode.width == 1600 && mode.height == 1200);
    }
    // The first listed mode streams.
    EXPECT_EQ(source
                  .start(StreamMode{modes[0].formatCode, modes[0].width, modes[0].height,
                                    modes[0].frameRates[0]})
                  .code(),
              0u);
    // With 1920x1080 left out, the widest mode that remains is 1280.
    EXPECT_EQ(modes[0].width, 1280u);
    source.stop();
}

TEST_F(V4l2SourceTest, StepwiseIntervalsListOnlySettableRatesAndTheRealRateIsReported) {
    script().formats = {FakeFormat{V4L2_PIX_FMT_MJPEG, {FakeSize{64, 48, {}}}, false}};
    script().intervalRanges[V4L2_PIX_FMT_MJPEG] = {1, 30, 1, 1, 1, 30};  // 1/30 s to 1 s
    V4l2Source source(io_, kNode, kCountedWarmup);
    const auto offered = source.modes();
    ASSERT_TRUE(offered.ok()) << offered.message();
    const std::vector<usbsim::VideoMode> &modes = *offered;
    ASSERT_EQ(modes.size(), 1u);
    // Intervals come in steps of 1/30 s, and these rates are 1, 2, 3, 6 and 30 steps. A rate such
    // as 25 would need 1.2 steps, so it is not listed.
    EXPECT_EQ(modes[0].frameRates, (std::vector<std::uint32_t>{30, 15, 10, 5, 1}));
    // 14 cannot be set: S_PARM sets 2/30 s, and the stream says so.
    const Result<std::string> started = source.start(StreamMode{101, 64, 48, 14});
    ASSERT_TRUE(started.ok()) << started.message();
    const std::string &notice = *started;
    // 1/14 s is about 2.14 steps, so the driver settles on 2 steps, which is 15 frames per second.
    EXPECT_EQ(source.streamMode().frameRate, 15u);
    EXPECT_THAT(notice, ::testing::HasSubstr("runs at 15 frames per second"));
}

TEST_F(V4l2SourceTest, YuyvRowsAreReadAtTheDriversBytesPerLine) {
    // A row holds 128 bytes of pixels and 32 of padding, 160 in all.
    constexpr std::uint32_t kWidth = 64, kHeight = 48, kStride = kWidth * 2 + 32;
    script().formats = {FakeFormat{V4L2_PIX_FMT_YUYV, {FakeSize{kWidth, kHeight, {30}}}, false}};
    script().bytesPerLine = kStride;
    // The pixel bytes below reach at most 47 + 3 = 50, so a 0xee in the result could only come
    // from padding.
    std::vector<unsigned char> padded(kStride * kHeight, 0xee);
    std::vector<unsigned char> packed;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth * 2; ++x) {
            // The value depends on the row, so reading rows at 128 bytes instead of 160 would
            // shift them and show up in the comparison.
            padded[y * kStride + x] = static_cast<unsigned char>(y + x % 4);
            packed.push_back(static_cast<unsigned char>(y + x % 4));
        }
    for (unsigned i = 0; i <= V4l2Source::kWarmupFrames; ++i)
        script().frames.push_back(FakeFrame{padded, 0});
    V4l2Source source(io_, kNode, kCountedWarmup);
    ASSERT_EQ(source.start(StreamMode{102, kWidth, kHeight, 30}).code(), 0u);
    const auto result = source.nextFrame(std::chrono::milliseconds(500));
    ASSERT_EQ(result.status, FrameStatus::Ready);
    // The delivered frame has no padding: 64 * 2 * 48 = 6144 bytes out of the 7680 sent.
    EXPECT_EQ(result.frame->bytes, packed);
}

}  // namespace
}  // namespace fakev4l2
