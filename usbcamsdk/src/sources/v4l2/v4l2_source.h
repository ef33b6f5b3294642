// v4l2_source.h - a real UVC camera through V4L2 (mmap streaming, raw ioctl).
#ifndef USBCAMSDK_V4L2_SOURCE_H
#define USBCAMSDK_V4L2_SOURCE_H

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sources/camera_source.h"
#include "sources/v4l2/device_fd.h"
#include "sources/v4l2/device_io.h"
#include "sources/v4l2/v4l2_modes.h"

namespace usbcam {

// How long a stream of a real camera is given for what cameras do slowly.
struct V4l2Timing {
    // Warm-up: frames are dropped for at least warmupMin after the first one arrived (and at
    // least kWarmupFrames of them), then for as long as each is brighter than the one before
    // (exposure still settling), but never beyond warmupLimit. No minimum time by default: a
    // camera whose exposure is still settling shows it in frames that keep getting brighter,
    // and one that has settled gives its first picture as soon as a simple grabber would.
    std::chrono::milliseconds warmupMin{0};
    std::chrono::milliseconds warmupLimit{1500};
    // A stream that sends nothing for this long (from stream-on or the last frame) is stopped
    // and started again, re-opening the node when that fails.
    std::chrono::milliseconds silenceLimit{5000};
};

// Streams one capture node. Modes are enumerated from the device on each modes() call. A mode
// is accepted when the node offers that format at exactly that size and VIDIOC_S_FMT keeps
// format and size as asked (an adjusted format is a refusal); S_FMT failing with EPIPE or EIO
// (a camera whose probe fails at first) is tried kFormatAttempts times. The frame rate becomes
// the offered rate nearest to the one asked; the rate S_PARM really set is the stream's. When
// stream-on fails for lack of USB bandwidth (ENOSPC), the camera's smaller MJPEG modes are
// tried, largest first, before the start fails. Streaming uses kBufferCount mmap buffers and
// waits in poll slices of kPollSliceMs, so interrupt() takes effect within one slice; a DQBUF
// that keeps saying EAGAIN is retried with a growing pause of at most one slice. Frames during
// the warm-up (V4l2Timing) are dropped; so are frames the driver flags as bad, JPEG frames
// without an end marker or whose header states another size than the stream's, and YUYV
// frames shorter than a picture (YUYV rows are read at the driver's bytesperline). Owns the
// descriptor and the mappings while streaming.
class V4l2Source : public CameraSource {
  public:
    V4l2Source(std::shared_ptr<DeviceIo> io, std::string devicePath, V4l2Timing timing = {});
    ~V4l2Source() override;

    Result<std::vector<usbsim::VideoMode>> modes() override;
    Result<StreamMode> acceptMode(const StreamMode &requested) override;
    Result<std::string> start(const StreamMode &mode) override;
    FrameResult nextFrame(std::chrono::milliseconds timeout) override;
    void interrupt() override { interrupted_.store(true); }
    void stop() override;
    bool needsFreshFrame() const override { return true; }
    std::chrono::milliseconds firstFrameAllowance() const override {
        return timing_.silenceLimit + timing_.warmupLimit;
    }

    // Frames dropped so far as incomplete (no end marker, too short, flagged bad, wrong size).
    std::uint64_t droppedFrames() const { return dropped_; }
    // The mode the stream runs at (after a bandwidth fallback, and at the rate really set).
    const StreamMode &streamMode() const { return mode_; }
    // How many times the stream was restarted after a silence.
    unsigned int restarts() const { return restarts_; }

    static constexpr unsigned int kBufferCount = 4;
    static constexpr unsigned int kWarmupFrames = 5;
    static constexpr int kPollSliceMs = 50;
    static constexpr int kFormatAttempts = 4;

  private:
    struct Mapping {
        void *address = nullptr;
        std::size_t length = 0;
    };

    // Sets the mode on the open node, maps the buffers and turns the stream on.
    Status streamAt(const V4l2Mode &mode, std::uint32_t frameRate, std::string &notice);
    // Unmaps and frees the buffers (the stream is off).
    void releaseBuffers();
    // Turns the stream off and on again, or re-opens the node; 0 or why it cannot stream.
    unsigned int restart(std::string &notice);
    // True while the frame that arrived now still belongs to the warm-up.
    bool warmingUp(const unsigned char *bytes, std::size_t used,
                   std::chrono::steady_clock::time_point arrived);
    std::shared_ptr<SourceFrame> frameOf(const unsigned char *bytes, std::size_t used);
    FrameResult gone(int error);

    std::shared_ptr<DeviceIo> io_;
    std::string devicePath_;
    V4l2Timing timing_;
    DeviceFd fd_;
    bool streaming_ = false;
    std::vector<Mapping> buffers_;
    StreamMode asked_;  // what start() was given, for a restart
    StreamMode mode_;
    std::uint32_t pixelFormat_ = 0;
    std::uint32_t bytesPerLine_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t dropped_ = 0;
    unsigned int restarts_ = 0;
    bool warmedUp_ = false;
    double lastBrightness_ = -1;
    std::chrono::steady_clock::time_point firstArrival_;
    std::chrono::steady_clock::time_point lastActivity_;  // stream-on or the last frame
    unsigned int brokenError_ = 0;  // set when requeueing failed: the stream has ended
    std::atomic<bool> interrupted_{false};
};

}  // namespace usbcam

#endif
