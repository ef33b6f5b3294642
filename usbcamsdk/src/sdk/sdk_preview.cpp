// sdk_preview.cpp - preview channels and snapshots.
#include <cstdint>
#include <cstring>

#include "platform/process.h"
#include "sdk/sdk.h"

namespace usbcam {

namespace {

// How long a snapshot waits for a fresh frame of a real camera.
constexpr std::chrono::milliseconds kCaptureTimeout{3000};

// The mode a channel runs at when none was set: the first listed mode with a rate.
std::optional<StreamMode> firstListedMode(const std::vector<usbsim::VideoMode> &modes) {
    // Of a mode without rates, one whose first rate is 0 and one starting at 25, the third is
    // chosen, at 25.
    for (const usbsim::VideoMode &mode : modes)
        if (!mode.frameRates.empty() && mode.frameRates.front() > 0)
            return StreamMode{mode.formatCode, mode.width, mode.height, mode.frameRates.front()};
    return std::nullopt;
}

}  // namespace

// Works in three steps: checks the login and makes the source under the lock, starts the source
// without it, then locks again and installs the channel if the login is still there and free.
// Returns the channel number.
Result<long> Sdk::startPreview(int handle, const USB_PREVIEW_PARAM *param) {
    std::unique_lock<std::mutex> lock(mutex_);
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    // This pointer may be used only while the lock is held; a logout on another thread can end the
    // login.
    Login *login = *checked;
    if (param == nullptr || param->dwSize != sizeof(USB_PREVIEW_PARAM) ||
        param->dwStreamType != USB_PREVIEW_STREAM_MAIN)
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    // A channel whose camera went away has ended by itself; it gives way to a new one.
    if (login->channel && !login->channel->finished())
        return Status::failure(USB_ERROR_CHANNEL_BUSY);
    // Taken out of the login under the lock, so no other call can reach it, and stopped after the
    // unlock.
    std::shared_ptr<PreviewChannel> ended = std::move(login->channel);
    login->channel.reset();
    login->channelNumber = -1;
    std::unique_ptr<CameraSource> source = cameras_.makeSource(*cameraOf(*login));
    // Copied because login must not be touched once the lock is released.
    const std::optional<StreamMode> knownMode = login->mode;
    // Opening and starting a real camera may take a while: not under the lock.
    lock.unlock();
    if (ended) ended->stop();
    std::optional<StreamMode> mode = knownMode;
    // Without a mode to start at, the camera has no mode the SDK can stream.
    Result<std::string> started = Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE);
    // Starts as a successful empty list, so that a known mode skips the query and goes straight to
    // start.
    Result<std::vector<usbsim::VideoMode>> modes = std::vector<usbsim::VideoMode>{};
    if (!mode) {
        modes = source->modes();
        if (modes.ok()) mode = firstListedMode(*modes);
    }
    if (!modes.ok())
        started = modes.status();
    else if (mode)
        started = source->start(*mode);
    lock.lock();
    // Nothing has been installed yet, so returning here just destroys the source.
    if (!started.ok()) return Status::failure(started.code());
    const std::string &notice = *started;
    // The login may have ended during the unlocked start, so it is looked up again by handle
    // instead of reusing the old pointer.
    checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    login = *checked;
    // Another startPreview on this handle may have finished first; its channel stays and this
    // source is dropped.
    if (login->channel) return Status::failure(USB_ERROR_CHANNEL_BUSY);
    // Taken only now, so a failed start uses up no number.
    const int number = logins_.nextChannelNumber();
    if (!notice.empty())
        log_.write(kLogWarning, "channel " + std::to_string(number) + ": " + notice);
    ChannelSettings settings;
    settings.window = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(param->hWindow));
    settings.channel = number;
    // The callback keeps the handle, not the Login pointer, which may no longer be valid when the
    // stream ends. It also passes the channel itself, since the login may hold a newer one by
    // then.
    auto channel = std::make_shared<PreviewChannel>(
        settings, std::move(source), log_,
        [this, handle](const PreviewChannel &self, unsigned int error) {
            streamEnded(handle, &self, error);
        });
    login->channel = std::move(channel);
    login->channelNumber = number;
    return number;
}

Result<long> Sdk::stopChannel(int handle, int channel) {
    std::unique_lock<std::mutex> lock(mutex_);
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    Login *login = *checked;
    if (!login->channel || login->channelNumber != channel)
        return Status::failure(USB_ERROR_NO_SUCH_CHANNEL);
    // Moved out under the lock, so of two simultaneous stops one gets the channel and the other
    // reports that there is no such channel.
    std::shared_ptr<PreviewChannel> stopped = std::move(login->channel);
    login->channel.reset();
    login->channelNumber = -1;
    lock.unlock();
    stopped->stop();
    return kSucceeded;
}

Result<long> Sdk::capture(int handle, const USB_CAPTURE_PARAM *param) {
    std::unique_lock<std::mutex> lock(mutex_);
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    Login *login = *checked;
    if (param == nullptr || param->dwType != 0 ||
        std::memchr(param->szFilePath, '\0', sizeof param->szFilePath) == nullptr ||
        param->szFilePath[0] == '\0')
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    const std::string path = callerPath(param->szFilePath);
    if (path.empty()) return Status::failure(USB_ERROR_INVALID_PARAMETER);
    if (!login->channel || login->channel->finished())
        return Status::failure(USB_ERROR_NOT_STREAMING);
    // This reference keeps the channel alive if another thread stops it or logs out during the
    // capture.
    const std::shared_ptr<PreviewChannel> channel = login->channel;
    // The capture may wait up to three seconds for a frame; other SDK calls must not be blocked
    // that long.
    lock.unlock();
    const unsigned int error = channel->capture(path, kCaptureTimeout);
    if (error != USB_ERROR_SUCCESS) return Status::failure(error);
    return kSucceeded;
}

}  // namespace usbcam
