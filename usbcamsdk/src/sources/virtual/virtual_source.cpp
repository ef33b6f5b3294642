// virtual_source.cpp - frames of a virtual camera, paced by its frame rate.
#include "sources/virtual/virtual_source.h"

#include <algorithm>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

VirtualSource::VirtualSource(usbsim::CameraSpec camera) : camera_(std::move(camera)) {}

Result<std::vector<usbsim::VideoMode>> VirtualSource::modes() { return camera_.modes; }

// Format, size and rate must all match one entry. A rate mismatch moves on to the next entry,
// since the same size may be listed again under another format or with other rates.
Result<StreamMode> VirtualSource::acceptMode(const StreamMode &requested) {
    for (const usbsim::VideoMode &mode : camera_.modes) {
        if (mode.formatCode != requested.format || mode.width != requested.width ||
            mode.height != requested.height)
            continue;
        const auto &rates = mode.frameRates;
        if (std::find(rates.begin(), rates.end(), requested.frameRate) == rates.end()) continue;
        return requested;
    }
    return Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE, "the camera does not list the mode");
}

Result<std::string> VirtualSource::start(const StreamMode &mode) {
    std::string notice;
    // The serial number becomes the label in the scene's text. An unusable picture is no failure:
    // the stream starts with the test scene and notice carries the reason to the caller.
    frames_.emplace(mode.width, mode.height, mode.frameRate, camera_.picturePath,
                    camera_.serialNumber, notice);
    period_ = std::chrono::nanoseconds(1000000000LL / (mode.frameRate > 0 ? mode.frameRate : 1));
    due_ = std::chrono::steady_clock::now();
    nextIndex_ = 0;
    return notice;
}

FrameResult VirtualSource::nextFrame(std::chrono::milliseconds timeout) {
    FrameResult result;
    if (!frames_) {
        result.status = FrameStatus::Gone;
        result.error = USB_ERROR_NOT_STREAMING;
        return result;
    }
    if (nextIndex_ > 0) {
        // Due times add up from the previous due time, not from now, so small delays do not build
        // up. With a 100 ms period, a call 90 ms late keeps the schedule, while one 110 ms late
        // restarts it from now.
        due_ += period_;
        const auto now = std::chrono::steady_clock::now();
        if (due_ + period_ < now) due_ = now;  // fell behind: do not try to catch up
        std::unique_lock<std::mutex> lock(mutex_);
        const auto deadline = std::min(due_, now + timeout);
        // The predicate is tested before sleeping, so an interrupt made earlier still ends this
        // wait at once.
        if (wake_.wait_until(lock, deadline, [this] { return interrupted_; })) {
            result.status = FrameStatus::Stopped;
            return result;
        }
        if (deadline < due_) {
            // Undoes the step above, so that the next call adds the period again and waits for the
            // same due time.
            due_ -= period_;  // this frame is still to come
            return result;
        }
    }
    auto pixels = frames_->render(nextIndex_);
    auto frame = std::make_shared<SourceFrame>();
    frame->encoding = FrameEncoding::Rgb;
    frame->width = pixels->width;
    frame->height = pixels->height;
    frame->index = nextIndex_++;
    frame->arrived = std::chrono::steady_clock::now();
    frame->pixels = std::move(pixels);
    result.status = FrameStatus::Ready;
    result.frame = std::move(frame);
    return result;
}

void VirtualSource::interrupt() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the waiter's test and
        // its sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

// Frames already handed out stay valid, as each holds the pool itself. The mutex does not cover
// frames_, so this must not overlap a running nextFrame; later calls there report Gone.
void VirtualSource::stop() { frames_.reset(); }

}  // namespace usbcam
