// camera_source.h - where a preview channel gets its frames: one camera, one stream at a time.
#ifndef USBCAMSDK_CAMERA_SOURCE_H
#define USBCAMSDK_CAMERA_SOURCE_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/frame.h"
#include "base/status.h"
#include "usbcamsdk/SimControl.h"

namespace usbcam {

// A video mode as the SDK streams it: format code (USB_VIDEO_FORMAT_*), size and frame rate.
struct StreamMode {
    int format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t frameRate = 0;
};

// What nextFrame() ended with.
enum class FrameStatus {
    Ready,    // frame holds the next frame
    Timeout,  // no frame within the timeout; the stream goes on
    Gone,     // the camera failed or went away; error says how, the stream has ended
    Stopped,  // interrupt() was called
};

struct FrameResult {
    FrameStatus status = FrameStatus::Timeout;
    std::shared_ptr<const SourceFrame> frame;
    unsigned int error = 0;  // USB_ERROR_* when Gone
    std::string notice;      // when set, something the SDK log should say (e.g. a restart)
};

// One camera as the SDK streams from it. The SDK makes a source per use (a mode check, a
// preview channel) and owns it; the calls of one source come from one thread at a time,
// except interrupt(), which any thread may call. Failures carry a USB_ERROR_* code and, where
// the back end knows it, the reason in words.
class CameraSource {
  public:
    virtual ~CameraSource() = default;

    // The video modes the camera offers, best first.
    virtual Result<std::vector<usbsim::VideoMode>> modes() = 0;

    // Checks a requested mode without streaming; the value is the mode start() will use.
    virtual Result<StreamMode> acceptMode(const StreamMode &requested) = 0;

    // Starts streaming at a mode that acceptMode() accepted. The value, when not empty, is a
    // warning for the SDK log (the stream runs all the same).
    virtual Result<std::string> start(const StreamMode &mode) = 0;

    // Waits up to timeout for the next frame of the started stream.
    virtual FrameResult nextFrame(std::chrono::milliseconds timeout) = 0;

    // Makes a waiting or later nextFrame() return Stopped soon. Any thread.
    virtual void interrupt() = 0;

    // Ends the stream and releases the camera. Idempotent.
    virtual void stop() = 0;

    // True when a snapshot must come from a frame that arrived after the request (a real
    // camera); false when the newest frame always shows the present (a virtual camera).
    virtual bool needsFreshFrame() const = 0;

    // How much longer than a snapshot's timeout the first frame of a stream may take: a real
    // camera's stream start and warm-up.
    virtual std::chrono::milliseconds firstFrameAllowance() const {
        return std::chrono::milliseconds(0);
    }
};

}  // namespace usbcam

#endif
