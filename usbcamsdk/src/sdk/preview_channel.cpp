// preview_channel.cpp - the channel thread: make a frame, keep it, draw it, wait.
#include "sdk/preview_channel.h"

#include <chrono>

#include "preview/x11_presenter.h"
#include "sdk/thread_census.h"

namespace usbcam {

PreviewChannel::PreviewChannel(ChannelSettings settings, SdkLog &log)
    : settings_(std::move(settings)),
      log_(log),
      source_(settings_.width, settings_.height, settings_.frameRate, settings_.picturePath,
              settings_.label, sourceWarning_) {
    if (!sourceWarning_.empty())
        log_.write(kLogWarning,
                   "channel " + std::to_string(settings_.channel) + ": " + sourceWarning_);
    newest_ = source_.render(0);
    thread_ = std::thread([this, member = ThreadCensus::Member()] { run(); });
}

PreviewChannel::~PreviewChannel() { stop(); }

void PreviewChannel::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<const Frame> PreviewChannel::newestFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return newest_;
}

void PreviewChannel::publish(std::shared_ptr<const Frame> frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = std::move(frame);
}

void PreviewChannel::run() {
    const std::string name = "channel " + std::to_string(settings_.channel);
    std::unique_ptr<X11Presenter> presenter;
    if (settings_.window != 0) {
        std::string why;
        presenter = X11Presenter::open(settings_.window, why);
        if (presenter)
            log_.write(kLogInfo,
                       name + ": drawing into window " + std::to_string(settings_.window));
        else
            log_.write(kLogWarning, name + ": " + why);
    }
    const auto period = std::chrono::nanoseconds(
        1000000000LL / (settings_.frameRate > 0 ? settings_.frameRate : 1));
    auto due = std::chrono::steady_clock::now();
    std::shared_ptr<const Frame> frame = newestFrame();
    for (std::uint64_t index = 1;; ++index) {
        if (presenter) {
            std::string why;
            if (!presenter->present(*frame, why)) {
                log_.write(kLogWarning, name + ": " + why + ", preview goes on without drawing");
                presenter.reset();
            }
        }
        due += period;
        const auto now = std::chrono::steady_clock::now();
        if (due + period < now) due = now;  // fell behind: do not try to catch up
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (wake_.wait_until(lock, due, [this] { return stopRequested_; })) break;
        }
        auto next = source_.render(index);
        frame = next;
        publish(std::move(next));
    }
    presenter.reset();
}

}  // namespace usbcam
