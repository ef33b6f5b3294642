// preview_channel.h - one running preview: a thread taking a source's frames, keeping the
// newest, drawing them into a window, and answering snapshot requests.
#ifndef USBCAMSDK_PREVIEW_CHANNEL_H
#define USBCAMSDK_PREVIEW_CHANNEL_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/sdk_log.h"
#include "sources/camera_source.h"

namespace usbcam {

class ConnectionBreaker;  // preview/: what ends a presenter stuck on its display

// Where a channel draws, and its number for log lines.
struct ChannelSettings {
    unsigned long window = 0;  // X11 window to draw into, 0 for none
    int channel = 0;
};

// Owns the channel thread and the source it streams from (started before the channel is
// made). A frame that the source has ready at once is the newest frame when the constructor
// returns. The thread ends when stopped, when the source reports that its camera is gone, or
// when anything in the stream throws (std::bad_alloc of a frame too: written to the log, the
// channel ends with USB_ERROR_OUT_OF_MEMORY or USB_ERROR_INTERNAL as if its camera had
// failed); then it releases the source and calls onGone (on the channel thread, never with a lock
// of the channel held). Never takes the SDK's lock itself. stop() must not be called on the channel
// thread.
class PreviewChannel {
  public:
    using GoneHandler = std::function<void(const PreviewChannel &self, unsigned int error)>;

    PreviewChannel(ChannelSettings settings, std::unique_ptr<CameraSource> source, SdkLog &log,
                   GoneHandler onGone = {});
    ~PreviewChannel();
    PreviewChannel(const PreviewChannel &) = delete;
    PreviewChannel &operator=(const PreviewChannel &) = delete;

    // Ends the thread and waits for it. Idempotent. Returns within kStopBound (plus the
    // source's own stop) whatever the X server does: a thread still drawing then has its
    // display connection broken, which ends every Xlib call at once.
    void stop();

    // Asks the thread to end without waiting for it. Any thread, also the channel thread.
    void requestStop();

    // True once the stream has ended (stopped, or the camera went away); the thread may still
    // be reporting the end, and stop() waits for it.
    bool finished() const { return finished_.load(); }

    // The newest frame, null before the first one. Any thread.
    std::shared_ptr<const SourceFrame> newestFrame() const;

    // Writes a snapshot of the newest frame to path. For a source that needs a fresh frame,
    // waits up to timeout for one that arrived after this call began; before the stream's first
    // frame, the source's firstFrameAllowance() longer. A camera JPEG that does not decode
    // cleanly is not written: the next frame is taken, within the same wait. Returns 0, the error
    // the stream ended with, USB_ERROR_NO_FRAME, or a write error. Any thread but the
    // channel's.
    unsigned int capture(const std::string &path, std::chrono::milliseconds timeout);

    const ChannelSettings &settings() const { return settings_; }

    // How long the thread waits for a frame before it writes a warning (and waits on).
    static constexpr std::chrono::milliseconds kFrameWait{2000};
    // How long stop() lets the thread finish its frame before it breaks the connection.
    static constexpr std::chrono::milliseconds kStopBound{500};

  private:
    // The thread: the stream, then its end, whatever the stream threw.
    void run();
    // Takes, keeps and draws frames until stopped or gone; the error the camera went with.
    unsigned int stream(const std::string &name);
    void publish(std::shared_ptr<const SourceFrame> frame);

    ChannelSettings settings_;
    std::unique_ptr<CameraSource> source_;
    SdkLog &log_;
    GoneHandler onGone_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const SourceFrame> newest_;
    bool ended_ = false;
    unsigned int endError_ = 0;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stopRequested_{false};
    const std::unique_ptr<ConnectionBreaker> breaker_;
    std::thread thread_;
};

}  // namespace usbcam

#endif
