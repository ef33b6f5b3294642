// fake_v4l2_camera.h - a scripted V4L2 capture device: formats, faults and frames, answered
// through the ioctl calls of the V4L2 interface. Used by the in-process fake DeviceIo and by the
// LD_PRELOAD fake of /dev/video0.
#ifndef FC_TESTS_FAKE_V4L2_CAMERA_H
#define FC_TESTS_FAKE_V4L2_CAMERA_H

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace fakev4l2 {

// One frame size of a format with its frame rates (discrete intervals 1/fps).
struct FakeSize {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::vector<std::uint32_t> rates{30};
};

// One pixel format. A stepwise format lists one size range instead of discrete sizes.
struct FakeFormat {
    std::uint32_t pixelFormat = 0;
    std::vector<FakeSize> sizes;
    bool stepwise = false;  // sizes[0] is the minimum, sizes[1] the maximum, step 16 x 8
};

// One frame the camera sends, with the V4L2 buffer flags it comes with.
struct FakeFrame {
    std::vector<unsigned char> bytes;
    std::uint32_t flags = 0;
};

// What the device is and how it misbehaves. errno values of 0 mean "works".
struct FakeCameraScript {
    std::uint32_t deviceCaps = 0;  // default: video capture and streaming
    std::vector<FakeFormat> formats;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> adjustSizeTo;  // S_FMT answers this
    // S_FMT and TRY_FMT answer the mapped size when asked for a size in this map.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>
        adjustSizes;
    // By pixel format: every size of the format lists one stepwise interval range instead of
    // discrete rates (minimum, maximum and step, each numerator and denominator, in seconds per
    // frame), and S_PARM sets the settable interval nearest to the one asked.
    std::map<std::uint32_t, std::array<std::uint32_t, 6>> intervalRanges;
    std::deque<int> setFormatErrnos;    // errno of the next S_FMT calls, one each (0: works)
    std::uint32_t bytesPerLine = 0;     // YUYV rows as S_FMT states them (0: 2 x width)
    std::uint64_t bandwidthPixels = 0;  // STREAMON fails with ENOSPC above this area (0: any)
    bool endlessEagain = false;         // poll says a frame is there, DQBUF always says EAGAIN
    int silentAfterFrames = -1;         // after this many frames of one stream-on, no frame comes
    int openErrno = 0;
    int setFormatErrno = 0;
    int requestBuffersErrno = 0;
    int streamOnErrno = 0;
    int setParameterErrno = 0;
    std::deque<FakeFrame> frames;  // sent in order
    bool repeatLastFrame = false;  // once the queue is down to one frame, keep sending it
    bool loopFrames = false;       // every frame sent goes to the back of the queue (a recording)
    int errnoAfterFrames = 0;      // DQBUF fails with it once the frames ran out (pulled out)
    bool paused = false;           // no frame comes while set
    int frameIntervalMs = 0;       // pacing of frames by the in-process fake's poll
    int startDelayMs = 0;          // the in-process fake's first frame after stream-on comes late
};

// One open file of the device: its buffers and queue. Not thread-safe by itself; the owner
// serialises calls.
class FakeV4l2Camera {
  public:
    explicit FakeV4l2Camera(FakeCameraScript *script) : script_(script) {}

    // Answers an ioctl; -1 with errno set on failure.
    int ioctl(unsigned long request, void *argument);
    // The address of the buffer at a QUERYBUF offset, null for none.
    void *map(std::size_t length, long offset);
    // True when DQBUF would not fail with EAGAIN.
    bool readable() const;
    bool streaming() const { return streaming_; }
    // The frame interval S_PARM set, {0, 0} before.
    std::pair<std::uint32_t, std::uint32_t> interval() const {
        return {interval_[0], interval_[1]};
    }
    int mappedBuffers() const { return static_cast<int>(buffers_.size()); }

    static constexpr std::size_t kBufferLength = 4 << 20;

  private:
    int dequeue(void *argument);

    FakeCameraScript *script_;
    std::vector<std::vector<unsigned char>> buffers_;
    std::deque<std::uint32_t> queued_;
    bool streaming_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t pixelFormat_ = 0;
    std::uint64_t sequence_ = 0;
    std::uint64_t sentThisStream_ = 0;
    std::uint32_t interval_[2] = {0, 0};  // set by S_PARM: numerator, denominator
};

}  // namespace fakev4l2

#endif
