// dshow_source.h - a real camera through DirectShow: its capture filter, a sink of the
// format set, and the samples handed to the camera-source seam.
#ifndef USBCAMSDK_DSHOW_SOURCE_H
#define USBCAMSDK_DSHOW_SOURCE_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/status.h"
#include "sources/camera_source.h"
#include "sources/dshow/dshow_api.h"

namespace usbcam::dshow {

// Streams one video input device, bound again by its moniker's display name for every use.
// A mode is accepted when the capture pin lists a media type for it (chooseFormat()),
// SetFormat takes it and GetFormat then reports that format (a filter that changes it is a
// refusal); the frame rate becomes the listed rate nearest to the one asked. A device that
// cannot be bound while it is listed, or whose listed format cannot be set, is busy. Frames
// come from the sink's samples: the first kWarmupFrames are dropped while exposure settles,
// and so are samples that hold no whole picture. The stream ends (Gone) on EC_DEVICE_LOST,
// EC_ERRORABORT or EC_STREAM_ERROR_STOPPED, and when samples stopped for stallLimit and the
// device is no longer listed (how an unplug shows where no event comes); a listed device
// that sends nothing gives Timeout. Waits in slices of kSliceMs, so interrupt() takes effect
// within one slice.
class DshowSource : public CameraSource {
  public:
    DshowSource(std::shared_ptr<DshowSystem> system, std::string monikerName,
                std::chrono::milliseconds stallLimit = kStallMs);
    ~DshowSource() override;

    Result<std::vector<usbsim::VideoMode>> modes() override;
    Result<StreamMode> acceptMode(const StreamMode &requested) override;
    Result<std::string> start(const StreamMode &mode) override;
    FrameResult nextFrame(std::chrono::milliseconds timeout) override;
    void interrupt() override;
    void stop() override;
    bool needsFreshFrame() const override { return true; }

    // Samples dropped so far as incomplete.
    std::uint64_t droppedFrames() const { return dropped_; }

    static constexpr unsigned int kWarmupFrames = 5;
    static constexpr int kSliceMs = 50;
    static constexpr std::chrono::milliseconds kStallMs{1500};
    static constexpr std::size_t kQueuedSamples = 3;

  private:
    struct Sample {
        std::vector<unsigned char> bytes;
        std::chrono::steady_clock::time_point arrived;
    };
    // Where the sink puts samples; the sink holds it weakly (a late sample after the source
    // is gone is dropped). Made once, emptied at each start.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Sample> samples;
        bool interrupted = false;
    };

    // What setMode() set: the media type, the rate asked of it, and whether the rate could be
    // set at all.
    struct ChosenMode {
        CapsEntry entry;
        std::uint32_t rate = 0;
        bool rateSet = false;
    };

    // The camera's capture filter.
    Result<std::unique_ptr<CaptureDevice>> bind();
    // Chooses the media type for mode on device and sets it.
    Result<ChosenMode> setMode(CaptureDevice &device, const StreamMode &mode);
    bool stillListed();
    FrameResult gone(unsigned int error);

    std::shared_ptr<DshowSystem> system_;
    std::string monikerName_;
    std::chrono::milliseconds stallLimit_;
    std::unique_ptr<CaptureDevice> device_;
    const std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
    CapsEntry format_;
    std::uint64_t received_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t dropped_ = 0;
    unsigned int brokenError_ = 0;
    std::chrono::steady_clock::time_point lastSample_;
    std::atomic<bool> interrupted_{false};
};

}  // namespace usbcam::dshow

#endif
