// v4l2_source.h - a real UVC camera through V4L2 (mmap streaming, raw ioctl).
#ifndef USBCAMSDK_V4L2_SOURCE_H
#define USBCAMSDK_V4L2_SOURCE_H

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "sources/camera_source.h"
#include "sources/v4l2/device_io.h"
#include "sources/v4l2/v4l2_modes.h"

namespace usbcam {

// Streams one capture node. Modes are enumerated from the device on each modes() call. A mode
// is accepted when the node offers that format at exactly that size and VIDIOC_S_FMT keeps
// format and size as asked (an adjusted format is a refusal); the frame rate becomes the
// offered rate nearest to the one asked. Streaming uses kBufferCount mmap buffers and waits in
// poll slices of kPollSliceMs, so interrupt() takes effect within one slice. The first
// kWarmupFrames frames after stream-on are dropped while exposure settles; so are frames the
// driver flags as bad, JPEG frames without an end marker and YUYV frames shorter than a
// picture. Owns the descriptor and the mappings while streaming.
class V4l2Source : public CameraSource {
  public:
    V4l2Source(std::shared_ptr<DeviceIo> io, std::string devicePath);
    ~V4l2Source() override;

    unsigned int modes(std::vector<usbsim::VideoMode> &modes) override;
    unsigned int acceptMode(const StreamMode &requested, StreamMode &accepted) override;
    unsigned int start(const StreamMode &mode, std::string &notice) override;
    FrameResult nextFrame(std::chrono::milliseconds timeout) override;
    void interrupt() override { interrupted_.store(true); }
    void stop() override;
    bool needsFreshFrame() const override { return true; }

    // Frames dropped so far as incomplete (no end marker, too short, flagged bad).
    std::uint64_t droppedFrames() const { return dropped_; }

    static constexpr unsigned int kBufferCount = 4;
    static constexpr unsigned int kWarmupFrames = 5;
    static constexpr int kPollSliceMs = 50;

  private:
    struct Mapping {
        void *address = nullptr;
        std::size_t length = 0;
    };

    // Opens the node; 0 or the error of the failed open.
    unsigned int openDevice(int &fd);
    // Sets format and size on fd; refuses an adjusted format.
    unsigned int setFormat(int fd, const V4l2Mode &mode, std::uint32_t &bytesPerFrame);
    unsigned int findMode(int fd, const StreamMode &requested, V4l2Mode &found);
    FrameResult gone(int error);

    std::shared_ptr<DeviceIo> io_;
    std::string devicePath_;
    int fd_ = -1;
    bool streaming_ = false;
    std::vector<Mapping> buffers_;
    StreamMode mode_;
    std::uint32_t bytesPerFrame_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t dropped_ = 0;
    unsigned int brokenError_ = 0;  // set when requeueing failed: the stream has ended
    std::atomic<bool> interrupted_{false};
};

}  // namespace usbcam

#endif
