// preview_channel.h - one running preview: a thread making frames at the video mode's rate.
#ifndef USBCAMSDK_PREVIEW_CHANNEL_H
#define USBCAMSDK_PREVIEW_CHANNEL_H

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/frame.h"
#include "sdk/sdk_log.h"
#include "sources/virtual/frame_source.h"

namespace usbcam {

// What a channel shows and where.
struct ChannelSettings {
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::uint32_t frameRate = 30;
    std::string picturePath;   // still picture of the camera, or empty for the test scene
    std::string label;         // drawn into the test scene (the camera's serial number)
    unsigned long window = 0;  // X11 window to draw into, 0 for none
    int channel = 0;           // channel number, for log lines
};

// Owns the channel thread. The first frame exists when the constructor returns; the thread
// then makes one frame per period and, with a window and a reachable display, draws each
// into the window. Never takes the SDK's lock. Constructed and stopped by the SDK with its
// lock released or held; stop() must not be called on the channel thread.
class PreviewChannel {
  public:
    PreviewChannel(ChannelSettings settings, SdkLog &log);
    ~PreviewChannel();
    PreviewChannel(const PreviewChannel &) = delete;
    PreviewChannel &operator=(const PreviewChannel &) = delete;

    // Ends the thread and waits for it. Idempotent.
    void stop();

    // The newest frame. Any thread.
    std::shared_ptr<const Frame> newestFrame() const;

    const ChannelSettings &settings() const { return settings_; }

  private:
    void run();
    void publish(std::shared_ptr<const Frame> frame);

    ChannelSettings settings_;
    SdkLog &log_;
    std::string sourceWarning_;  // why the still picture is not shown, when it is not
    FrameSource source_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::shared_ptr<const Frame> newest_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
