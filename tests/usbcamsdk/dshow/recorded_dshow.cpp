// recorded_dshow.cpp - the recorded devices' answers.
#include "recorded_dshow.h"

namespace recorded {

namespace {

// Plays back a scripted Device: listDevices reports the entries, and bind finds one by moniker
// name and wraps a copy of it in a Bound, which then answers setFormat, currentFormat, run,
// nextEvent and stop. Because of the copy, a later change to the script shows up only at the next
// bind. The Calls record is shared instead, so tests see what was done and can feed samples to the
// sink.
class Bound : public CaptureDevice {
  public:
    Bound(Device device, std::shared_ptr<Calls> calls)
        : device_(std::move(device)), calls_(std::move(calls)) {}

    Hresult streamCaps(std::vector<CapsEntry> &caps) override {
        caps = device_.caps;
        return kOk;
    }
    Hresult setFormat(const CapsEntry &format, std::int64_t interval) override {
        calls_->formatsSet.emplace_back(format.index, interval);
        // The attempt is already recorded above, so formatsSet holds refused formats too.
        if (failed(device_.setFormat)) return device_.setFormat;
        set_ = format;
        return kOk;
    }
    Hresult currentFormat(CapsEntry &format) override {
        format = device_.reportedFormat ? *device_.reportedFormat : set_;
        return kOk;
    }
    Hresult run(SampleSink sink) override {
        ++calls_->runs;
        if (failed(device_.run)) return device_.run;
        calls_->sink = std::move(sink);
        running_ = true;
        return kOk;
    }
    bool nextEvent(GraphEvent &event) override {
        // next_ is not reset by stop, so an event is handed out once even if the graph runs again.
        if (!running_ || next_ >= device_.events.size()) return false;
        event = device_.events[next_++];
        return true;
    }
    void stop() override {
        ++calls_->stops;
        running_ = false;
        calls_->sink = nullptr;
    }

  private:
    Device device_;
    std::shared_ptr<Calls> calls_;
    CapsEntry set_;
    bool running_ = false;
    std::size_t next_ = 0;
};

}  // namespace

Hresult System::listDevices(std::vector<DeviceEntry> &out) {
    ++calls->lists;
    if (failed(list)) return list;
    out.clear();
    for (const Device &device : devices) out.push_back(device.entry);
    // An empty listing answers 1 rather than kOk, with out cleared.
    return out.empty() ? 1 : kOk;
}

Hresult System::bind(const std::string &monikerName, std::unique_ptr<CaptureDevice> &device) {
    ++calls->binds;
    for (const Device &known : devices) {
        if (known.entry.monikerName != monikerName) continue;
        if (failed(known.bind)) return known.bind;
        device = std::make_unique<Bound>(known, calls);
        return kOk;
    }
    return kFileNotFound;
}

CapsEntry caps(int index, Subtype subtype, int width, int height, int fps) {
    CapsEntry entry;
    entry.index = index;
    entry.subtype = subtype;
    entry.width = width;
    entry.height = height;
    entry.bitCount = subtype == Subtype::Rgb24 ? 24 : 16;
    // In units of 100 ns: 30 a second gives 333333. Equal bounds leave a single rate.
    entry.minInterval = entry.maxInterval = fps > 0 ? 10000000 / fps : 0;
    return entry;
}

}  // namespace recorded
