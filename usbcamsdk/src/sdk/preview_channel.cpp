// preview_channel.cpp - the channel thread: take a frame, keep it, draw it.
#include "sdk/preview_channel.h"

#include "api/error_text.h"
#include "preview/frame_presenter.h"
#include "sdk/thread_census.h"
#include "sources/snapshot_writer.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

PreviewChannel::PreviewChannel(ChannelSettings settings, std::unique_ptr<CameraSource> source,
                               SdkLog &log, GoneHandler onGone)
    : settings_(settings), source_(std::move(source)), log_(log), onGone_(std::move(onGone)) {
    const FrameResult first = source_->nextFrame(std::chrono::milliseconds(0));
    if (first.status == FrameStatus::Ready) newest_ = first.frame;
    thread_ = std::thread([this, member = ThreadCensus::Member()] { run(); });
}

PreviewChannel::~PreviewChannel() { stop(); }

void PreviewChannel::requestStop() {
    stopRequested_.store(true);
    source_->interrupt();
}

void PreviewChannel::stop() {
    requestStop();
    if (!thread_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!changed_.wait_for(lock, kStopBound, [this] { return ended_; })) {
            lock.unlock();
            breaker_.breakConnection();
        }
    }
    thread_.join();
}

std::shared_ptr<const SourceFrame> PreviewChannel::newestFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return newest_;
}

void PreviewChannel::publish(std::shared_ptr<const SourceFrame> frame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        newest_ = std::move(frame);
    }
    changed_.notify_all();
}

unsigned int PreviewChannel::capture(const std::string &path, std::chrono::milliseconds timeout) {
    const auto began = std::chrono::steady_clock::now();
    const bool fresh = source_->needsFreshFrame();
    std::shared_ptr<const SourceFrame> frame;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto suitable = [&] { return newest_ && (!fresh || newest_->arrived >= began); };
        changed_.wait_until(lock, began + timeout, [&] { return ended_ || suitable(); });
        if (!suitable()) return ended_ ? endError_ : static_cast<unsigned int>(USB_ERROR_NO_FRAME);
        frame = newest_;
    }
    return writeSnapshot(*frame, path);
}

void PreviewChannel::run() {
    const std::string name = "channel " + std::to_string(settings_.channel);
    FramePresenter presenter(settings_.window, name, log_, &breaker_);
    unsigned int goneError = 0;
    bool warnedNoFrame = false;
    {
        std::shared_ptr<const SourceFrame> first = newestFrame();
        if (first) presenter.show(*first);
    }
    while (!stopRequested_.load()) {
        const FrameResult result = source_->nextFrame(kFrameWait);
        if (result.status == FrameStatus::Stopped) break;
        if (result.status == FrameStatus::Gone) {
            goneError = result.error;
            break;
        }
        if (result.status == FrameStatus::Timeout) {
            if (!warnedNoFrame)
                log_.write(kLogWarning, name + ": no frame from the camera for " +
                                            std::to_string(kFrameWait.count()) + " ms");
            warnedNoFrame = true;
            continue;
        }
        warnedNoFrame = false;
        publish(result.frame);
        presenter.show(*result.frame);
    }
    source_->stop();
    presenter.close();
    if (goneError != 0)
        log_.write(kLogError, name + ": the stream ended: " + std::string(errorText(goneError)));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        endError_ = goneError != 0 ? goneError : static_cast<unsigned int>(USB_ERROR_NOT_STREAMING);
    }
    changed_.notify_all();
    if (goneError != 0 && onGone_) onGone_(*this, goneError);
    finished_.store(true);
}

}  // namespace usbcam
