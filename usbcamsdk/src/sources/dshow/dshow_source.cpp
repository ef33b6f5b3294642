// dshow_source.cpp - bind, choose and set the format, run the graph, take samples, notice
// the faults.
#include "sources/dshow/dshow_source.h"

#include <algorithm>

#include "sources/dshow/dshow_faults.h"
#include "sources/dshow/dshow_frames.h"
#include "sources/dshow/dshow_modes.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam::dshow {

// Streams one camera, known by its moniker name. modes() and acceptMode() bind a filter just for
// the length of the call, while start() keeps its filter in device_ until stop(). The running
// graph's sink puts copies of the samples into inbox_ on a DirectShow thread, and nextFrame()
// takes them out on the caller's, with the inbox's mutex between them. interrupt() ends a wait in
// nextFrame(), and the next start() clears it. A fault seen while streaming is kept in
// brokenError_ and repeated until start() is called again.
DshowSource::DshowSource(std::shared_ptr<DshowSystem> system, std::string monikerName,
                         std::chrono::milliseconds stallLimit)
    : system_(std::move(system)), monikerName_(std::move(monikerName)), stallLimit_(stallLimit) {}

DshowSource::~DshowSource() { stop(); }

bool DshowSource::stillListed() {
    std::vector<DeviceEntry> devices;
    if (failed(system_->listDevices(devices))) return true;  // cannot tell: assume it is there
    return std::any_of(devices.begin(), devices.end(),
                       [this](const DeviceEntry &d) { return d.monikerName == monikerName_; });
}

Result<std::unique_ptr<CaptureDevice>> DshowSource::bind() {
    std::unique_ptr<CaptureDevice> device;
    const Hresult hr = system_->bind(monikerName_, device);
    // Success without a device is treated as a failure too, so callers can use the pointer
    // whenever the result is ok.
    if (!failed(hr) && device) return device;
    device.reset();
    // Absence from the list outranks the HRESULT. For a camera still listed, kAccessDenied becomes
    // USB_ERROR_PERMISSION_DENIED, while a bare kFail becomes USB_ERROR_DEVICE_BUSY.
    if (!stillListed())
        return Status::failure(USB_ERROR_DEVICE_UNPLUGGED, monikerName_ + " is no longer listed");
    // Listed but not bindable: another program holds it, unless the failure says more.
    return Status::failure(errorFromHresult(hr, USB_ERROR_DEVICE_BUSY),
                           monikerName_ + " cannot be bound (HRESULT " + hresultText(hr) + ")");
}

Result<std::vector<usbsim::VideoMode>> DshowSource::modes() {
    const Result<std::unique_ptr<CaptureDevice>> device = bind();
    if (!device.ok()) return device.status();
    std::vector<CapsEntry> caps;
    const Hresult hr = (*device)->streamCaps(caps);
    if (failed(hr))
        return Status::failure(
            errorFromHresult(hr, USB_ERROR_DEVICE_FAILED),
            "the stream capabilities cannot be read (HRESULT " + hresultText(hr) + ")");
    return modesOf(caps);
}

Result<DshowSource::ChosenMode> DshowSource::setMode(CaptureDevice &device,
                                                     const StreamMode &mode) {
    std::vector<CapsEntry> caps;
    const Hresult listed = device.streamCaps(caps);
    if (failed(listed))
        return Status::failure(
            errorFromHresult(listed, USB_ERROR_DEVICE_FAILED),
            "the stream capabilities cannot be read (HRESULT " + hresultText(listed) + ")");
    const std::optional<CapsEntry> entry = chooseFormat(caps, mode);
    if (!entry)
        return Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE,
                               "the camera does not list the mode");
    ChosenMode chosen;
    std::vector<std::uint32_t> rates;
    // The rates come from modesOf(), the list that modes() reports, so the rate is chosen among
    // those a client was shown.
    for (const usbsim::VideoMode &offered : modesOf(caps))
        if (offered.formatCode == mode.format && offered.width == mode.width &&
            offered.height == mode.height)
            rates = offered.frameRates;
    chosen.rate = nearestRate(rates, mode.frameRate);
    const std::int64_t interval = intervalFor(*entry, chosen.rate);
    // An interval of 0 leaves the entry's own rate in place. That counts as not set if the pin
    // names rates; if it names none, nothing is known to differ and start() gives no notice.
    chosen.rateSet = interval != 0 || rates.empty();
    const Hresult set = device.setFormat(*entry, interval);
    if (failed(set)) {
        const std::string why = "the media type is not taken (HRESULT " + hresultText(set) + ")";
        // The pin listed this media type itself: failing to take it now means the camera is
        // held by someone else, whatever code the filter gives.
        if (set == kTypeNotAccepted || set == kInvalidMediaType)
            return Status::failure(USB_ERROR_DEVICE_BUSY, why);
        return Status::failure(errorFromHresult(set, USB_ERROR_DEVICE_BUSY), why);
    }
    CapsEntry reported;
    // A filter that cannot report its format is taken at its word, since SetFormat succeeded.
    if (!failed(device.currentFormat(reported)) && !sameFormat(*entry, reported))
        return Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE,
                               "the filter changed the mode");  // a refusal
    chosen.entry = *entry;
    return chosen;
}

Result<StreamMode> DshowSource::acceptMode(const StreamMode &requested) {
    const Result<std::unique_ptr<CaptureDevice>> device = bind();
    if (!device.ok()) return device.status();
    // The format is really set on a filter, so a mode that is listed but refused is found before
    // streaming starts.
    const Result<ChosenMode> chosen = setMode(**device, requested);
    if (!chosen.ok()) return chosen.status();
    StreamMode accepted = requested;
    // Just the rate can differ from the request; with 30 and 15 offered, a request for 28 is
    // accepted as 30.
    accepted.frameRate = chosen->rate;
    return accepted;
}

Result<std::string> DshowSource::start(const StreamMode &mode) {
    // The old graph has to stop before the inbox is emptied, or its late samples could land in the
    // new stream. It also frees the old filter before the camera is bound again.
    stop();
    interrupted_.store(false);
    // Starting the counts again makes the new stream skip its own warm-up frames and number its
    // frames from 0.
    received_ = delivered_ = dropped_ = 0;
    brokenError_ = 0;
    {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        inbox_->samples.clear();
        inbox_->interrupted = false;
    }
    Result<std::unique_ptr<CaptureDevice>> bound = bind();
    if (!bound.ok()) return bound.status();
    std::unique_ptr<CaptureDevice> device = std::move(*bound);
    const Result<ChosenMode> chosen = setMode(*device, mode);
    if (!chosen.ok()) return chosen.status();
    format_ = chosen->entry;
    std::string notice;
    if (!chosen->rateSet)
        notice = monikerName_ + ": the frame rate " + std::to_string(chosen->rate) +
                 " cannot be set; the camera streams at its own rate";
    // The sink holds the inbox weakly, so a sample that arrives after this source is destroyed
    // finds no inbox and is dropped.
    std::weak_ptr<Inbox> weak = inbox_;
    const Hresult hr = device->run([weak](const unsigned char *bytes, std::size_t size) {
        const std::shared_ptr<Inbox> inbox = weak.lock();
        if (!inbox || bytes == nullptr) return;
        // The bytes are copied before the lock is taken, so nextFrame() is kept waiting just for
        // the push.
        Sample sample{std::vector<unsigned char>(bytes, bytes + size),
                      std::chrono::steady_clock::now()};
        {
            std::lock_guard<std::mutex> lock(inbox->mutex);
            // When the queue is over kQueuedSamples the oldest samples go, so a slow reader gets
            // the most recent pictures.
            inbox->samples.push_back(std::move(sample));
            while (inbox->samples.size() > kQueuedSamples) inbox->samples.pop_front();
        }
        inbox->arrived.notify_all();
    });
    if (failed(hr)) {
        device->stop();
        return Status::failure(errorFromHresult(hr, USB_ERROR_DEVICE_FAILED),
                               "the graph does not run (HRESULT " + hresultText(hr) + ")");
    }
    // device_ is set once the graph runs. After a failed start() it stays empty, and nextFrame()
    // answers USB_ERROR_NOT_STREAMING.
    device_ = std::move(device);
    // The stall clock starts here, so a camera that sends no sample at all is also checked against
    // the device list.
    lastSample_ = std::chrono::steady_clock::now();
    return notice;
}

FrameResult DshowSource::gone(unsigned int error) {
    FrameResult result;
    result.status = FrameStatus::Gone;
    result.error = error;
    // Remembered because the event that told of the fault has been taken from the queue and will
    // not come again.
    brokenError_ = error;
    return result;
}

FrameResult DshowSource::nextFrame(std::chrono::milliseconds timeout) {
    FrameResult result;
    // Tested before device_, so the cause is still reported after stop().
    if (brokenError_ != 0) return gone(brokenError_);
    if (!device_) {
        result.status = FrameStatus::Gone;
        result.error = USB_ERROR_NOT_STREAMING;
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto lastListing = lastSample_;
    for (;;) {
        if (interrupted_.load()) {
            result.status = FrameStatus::Stopped;
            return result;
        }
        GraphEvent event;
        // Events are read before samples: once the graph reports a fault, samples still queued are
        // not delivered. Events that do not end the stream are discarded.
        while (device_->nextEvent(event))
            if (const unsigned int error = errorFromEvent(event)) return gone(error);
        Sample sample;
        bool got = false;
        {
            std::unique_lock<std::mutex> lock(inbox_->mutex);
            const auto now = std::chrono::steady_clock::now();
            const std::chrono::steady_clock::duration left =
                deadline > now ? deadline - now : std::chrono::steady_clock::duration::zero();
            // The wait is cut into slices because graph events do not signal the inbox; each turn
            // of the loop polls them again. Past the deadline the slice is zero, yet a sample
            // already queued is still taken, so a timeout of 0 works as a poll.
            const auto slice = std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(kSliceMs), left);
            inbox_->arrived.wait_for(
                lock, slice, [this] { return !inbox_->samples.empty() || inbox_->interrupted; });
            if (!inbox_->samples.empty()) {
                sample = std::move(inbox_->samples.front());
                inbox_->samples.pop_front();
                got = true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (got) {
            // Set before the warm-up and validity checks, since even an unusable sample shows that
            // the camera is alive.
            lastSample_ = sample.arrived;
            ++received_;
            // Warm-up samples are passed over without counting as dropped. Going round again skips
            // the deadline test below, so the call times out when no sample is waiting.
            if (received_ <= kWarmupFrames) continue;
            std::shared_ptr<SourceFrame> frame =
                frameFromSample(format_, sample.bytes.data(), sample.bytes.size());
            if (!frame) {
                ++dropped_;
                continue;
            }
            // Counts delivered frames, so a dropped sample leaves no gap in the indices.
            frame->index = delivered_++;
            frame->arrived = sample.arrived;
            result.status = FrameStatus::Ready;
            result.frame = std::move(frame);
            return result;
        }
        // No event tells of an unplug where the filter just stops sending (Wine): a stall is
        // checked against the device list once per stall limit.
        if (now - lastSample_ >= stallLimit_ && now - lastListing >= stallLimit_) {
            lastListing = now;
            // stillListed() answers true when the listing itself fails, so that failure does not
            // end the stream.
            if (!stillListed()) return gone(USB_ERROR_DEVICE_UNPLUGGED);
        }
        if (now >= deadline) return result;  // Timeout
    }
}

void DshowSource::interrupt() {
    interrupted_.store(true);
    {
        std::lock_guard<std::mutex> lock(inbox_->mutex);
        // Set under the mutex so that it cannot slip in between the waiter's check of the
        // condition and its sleep, which would lose the wake-up until the slice ends.
        inbox_->interrupted = true;
    }
    inbox_->arrived.notify_all();
}

void DshowSource::stop() {
    if (!device_) return;
    // Stopping first makes the graph let go of the sink before the filter is destroyed. Samples
    // already in the inbox stay there until the next start().
    device_->stop();
    device_.reset();
}

}  // namespace usbcam::dshow
