// virtual_source.h - a virtual camera behind the camera-source seam.
#ifndef USBCAMSDK_VIRTUAL_SOURCE_H
#define USBCAMSDK_VIRTUAL_SOURCE_H

#include <condition_variable>
#include <mutex>
#include <optional>

#include "sources/camera_source.h"
#include "sources/virtual/frame_source.h"

namespace usbcam {

// Streams the frames of a FrameSource (test scene or still picture) at the mode's rate. It
// accepts exactly the modes the camera description lists, at a listed frame rate. The first
// frame is ready at once after start(); each later one when its period has passed.
class VirtualSource : public CameraSource {
  public:
    explicit VirtualSource(usbsim::CameraSpec camera);

    Result<std::vector<usbsim::VideoMode>> modes() override;
    Result<StreamMode> acceptMode(const StreamMode &requested) override;
    Result<std::string> start(const StreamMode &mode) override;
    FrameResult nextFrame(std::chrono::milliseconds timeout) override;
    void interrupt() override;
    void stop() override;
    bool needsFreshFrame() const override { return false; }

  private:
    usbsim::CameraSpec camera_;
    std::optional<FrameSource> frames_;
    std::chrono::steady_clock::duration period_{};
    std::chrono::steady_clock::time_point due_;
    std::uint64_t nextIndex_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool interrupted_ = false;
};

}  // namespace usbcam

#endif
