// fake_v4l2_camera.h - a scripted V4L2 capture device: formats, faults and frames, answered
// through the ioctl calls of the V4L2 interface. Used by the in-process fake DeviceIo and by the
// LD_PRELOAD fake of /dev/video0.
#ifndef FC_TESTS_FAKE_V4L2_CAMERA_H
#define FC_TESTS_FAKE_V4L2_CAMERA_H

#include <cstdint>
#include <deque>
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
};

}  // namespace fakev4l2

#endif
