// preview_channel.cpp - the channel thread: take a frame, keep it, draw it.
#include "sdk/preview_channel.h"

#include "base/thread_census.h"
#include "base/thread_guard.h"
#include "preview/frame_presenter.h"
#include "sdk/error_text.h"
#include "sources/snapshot_writer.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

PreviewChannel::PreviewChannel(ChannelSettings settings, std::unique_ptr<CameraSource> source,
                               SdkLog &log, GoneHandler onGone)
    : settings_(settings),
      source_(std::move(source)),
      log_(log),
      onGone_(std::move(onGone)),
      breaker_(std::make_unique<ConnectionBreaker>()) {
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
            breaker_->breakConnection();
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
    std::shared_ptr<const SourceFrame> rejected;  // the last frame that did not decode
    std::unique_lock<std::mutex> lock(mutex_);
    // Before the stream's first frame (a camera starting and warming up) the snapshot waits
    // that much longer.
    const auto deadline =
        began + timeout + (newest_ ? std::chrono::milliseconds(0) : source_->firstFrameAllowance());
    for (;;) {
        const auto suitable = [&] {
            return newest_ && newest_ != rejected && (!fresh || newest_->arrived >= began);
        };
        changed_.wait_until(lock, deadline, [&] { return ended_ || suitable(); });
        if (!suitable()) return ended_ ? endError_ : static_cast<unsigned int>(USB_ERROR_NO_FRAME);
        frame = newest_;
        lock.unlock();
        // A frame with a corrupt scan is not saved: the next one is taken.
        if (frameDecodesCleanly(*frame)) return writeSnapshot(*frame, path);
        rejected = frame;
        lock.lock();
    }
}

void PreviewChannel::run() {
    // The name for the log lines; "channel" alone when even that cannot be made.
    std::string name = "channel";
    runGuarded(log_, "channel", "no name",
               [&] { name += " " + std::to_string(settings_.channel); });
    unsigned int goneError = 0;
    // A failure inside the stream (a frame that cannot be allocated, a presenter that throws)
    // ends the channel as a stream that failed: logged, the source released, captures
    // answered, onGone told.
    const unsigned int fault = runGuarded(log_, name.c_str(), "stopped after an unexpected failure",
                                          [&] { goneError = stream(name); });
    runGuarded(log_, name.c_str(), "the camera was not released cleanly", [&] { source_->stop(); });
    if (fault != 0) {
        goneError = fault;
    } else if (goneError != 0) {
        runGuarded(log_, name.c_str(), "a log line was dropped", [&] {
            log_.write(kLogError,
                       name + ": the stream ended: " + std::string(errorText(goneError)));
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        endError_ = goneError != 0 ? goneError : static_cast<unsigned int>(USB_ERROR_NOT_STREAMING);
    }
    changed_.notify_all();
    // Finished before onGone is told: onGone posts the pull-out event, and a client that
    // replugs the camera and starts a new preview at once must find this channel out of the
    // way (the new start waits in stop() for this thread to end).
    finished_.store(true);
    if (goneError != 0 && onGone_) {
        runGuarded(log_, name.c_str(), "the end of the stream was not handled",
                   [&] { onGone_(*this, goneError); });
    }
}

unsigned int PreviewChannel::stream(const std::string &name) {
    FramePresenter presenter(settings_.window, name, log_, breaker_.get());
    unsigned int goneError = 0;
    bool warnedNoFrame = false;
    {
        std::shared_ptr<const SourceFrame> first = newestFrame();
        if (first) presenter.show(*first);
    }
    while (!stopRequested_.load()) {
        const FrameResult result = source_->nextFrame(kFrameWait);
        if (!result.notice.empty()) log_.write(kLogWarning, name + ": " + result.notice);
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
    presenter.close();
    return goneError;
}

}  // namespace usbcam
