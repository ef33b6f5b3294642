// sdk_preview.cpp - preview channels and snapshots.
#include <cstdint>
#include <cstring>

#include "base/jpeg_codec.h"
#include "sdk/sdk.h"

namespace usbcam {

namespace {

// The mode a channel runs at: the one set last, else the first listed mode with a rate.
std::optional<ActiveMode> channelMode(const Login &login) {
    if (login.mode) return login.mode;
    for (const usbsim::VideoMode &mode : login.camera.modes)
        if (!mode.frameRates.empty() && mode.frameRates.front() > 0)
            return ActiveMode{mode.formatCode, mode.width, mode.height, mode.frameRates.front()};
    return std::nullopt;
}

}  // namespace

Outcome Sdk::startPreview(int handle, const USB_PREVIEW_PARAM *param) {
    std::lock_guard<std::mutex> lock(mutex_);
    Outcome failure;
    Login *login = checkedLogin(handle, failure);
    if (login == nullptr) return failure;
    if (param == nullptr || param->dwSize != sizeof(USB_PREVIEW_PARAM) ||
        param->dwStreamType != USB_PREVIEW_STREAM_MAIN)
        return Outcome::fail(USB_ERROR_INVALID_PARAMETER);
    if (login->channel) return Outcome::fail(USB_ERROR_CHANNEL_BUSY);
    const std::optional<ActiveMode> mode = channelMode(*login);
    if (!mode) return Outcome::fail(USB_ERROR_UNSUPPORTED_VIDEO_MODE);
    ChannelSettings settings;
    settings.width = mode->width;
    settings.height = mode->height;
    settings.frameRate = mode->frameRate;
    settings.picturePath = login->camera.picturePath;
    settings.label = login->camera.serialNumber;
    settings.window = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(param->hWindow));
    settings.channel = nextChannel_;
    login->channel = std::make_unique<PreviewChannel>(settings, log_);
    login->channelNumber = nextChannel_++;
    return Outcome::ok(login->channelNumber);
}

Outcome Sdk::stopChannel(int handle, int channel) {
    std::unique_lock<std::mutex> lock(mutex_);
    Outcome failure;
    Login *login = checkedLogin(handle, failure);
    if (login == nullptr) return failure;
    if (!login->channel || login->channelNumber != channel)
        return Outcome::fail(USB_ERROR_NO_SUCH_CHANNEL);
    std::unique_ptr<PreviewChannel> stopped = std::move(login->channel);
    login->channelNumber = -1;
    lock.unlock();
    stopped.reset();
    return Outcome::ok();
}

Outcome Sdk::capture(int handle, const USB_CAPTURE_PARAM *param) {
    std::unique_lock<std::mutex> lock(mutex_);
    Outcome failure;
    Login *login = checkedLogin(handle, failure);
    if (login == nullptr) return failure;
    if (param == nullptr || param->dwType != 0 ||
        std::memchr(param->szFilePath, '\0', sizeof param->szFilePath) == nullptr ||
        param->szFilePath[0] == '\0')
        return Outcome::fail(USB_ERROR_INVALID_PARAMETER);
    if (!login->channel) return Outcome::fail(USB_ERROR_NOT_STREAMING);
    const std::shared_ptr<const Frame> frame = login->channel->newestFrame();
    const std::string path = param->szFilePath;
    lock.unlock();
    const unsigned int error = writeJpegFile(*frame, path);
    return error == USB_ERROR_SUCCESS ? Outcome::ok() : Outcome::fail(error);
}

}  // namespace usbcam
