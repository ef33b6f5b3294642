// sdk_config.cpp - the configuration commands of USB_SetDeviceConfig / USB_GetDeviceConfig.
#include <algorithm>
#include <cstring>

#include "platform/stay_loaded.h"
#include "sdk/mode_preference.h"
#include "sdk/sdk.h"

namespace usbcam {

namespace {

constexpr std::size_t kMaxRatesPerRecord = 32;

// Copies the command's input record out of the caller's buffer when it has exactly the
// record's size.
template <typename Record>
bool readInput(const USB_CONFIG_INPUT_INFO *input, Record &record) {
    if (input == nullptr || input->lpInBuffer == nullptr || input->dwInBufferSize != sizeof record)
        return false;
    std::memcpy(&record, input->lpInBuffer, sizeof record);
    return true;
}

}  // namespace

Result<long> Sdk::setConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                            USB_CONFIG_OUTPUT_INFO *output) {
    (void)output;  // every set command answers nothing
    std::unique_lock<std::mutex> lock(mutex_);
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    Login *login = *checked;
    switch (command) {
        case USB_SET_EVENTCALLBACK: {
            USB_EVENT_CALLBACK_PARAM param;
            if (!readInput(input, param)) return Status::failure(USB_ERROR_INVALID_PARAMETER);
            keepLibraryOf(reinterpret_cast<const void *>(param.fnEventCallBack));
            events_->setCallback(handle, param.fnEventCallBack, param.pUser);
            return kSucceeded;
        }
        case USB_SET_VIDEO_PARAM: {
            USB_VIDEO_PARAM param;
            if (!readInput(input, param)) return Status::failure(USB_ERROR_INVALID_PARAMETER);
            return setVideoParam(lock, handle, param);
        }
        case USB_SET_SRC_STREAM_TYPE: {
            USB_SRC_STREAM_CFG param;
            if (!readInput(input, param)) return Status::failure(USB_ERROR_INVALID_PARAMETER);
            if (param.iStreamType != USB_VIDEO_FORMAT_MJPEG &&
                param.iStreamType != USB_VIDEO_FORMAT_YUY2)
                return Status::failure(USB_ERROR_UNSUPPORTED_STREAM_TYPE);
            login->streamType = param.iStreamType;
            return kSucceeded;
        }
        default:
            return Status::failure(USB_ERROR_UNSUPPORTED_COMMAND);
    }
}

Result<long> Sdk::setVideoParam(std::unique_lock<std::mutex> &lock, int handle,
                                const USB_VIDEO_PARAM &param) {
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    Login *login = *checked;
    std::unique_ptr<CameraSource> source = cameras_.makeSource(*cameraOf(*login));
    const StreamMode requested{param.iFormatType, param.dwWidth, param.dwHeight, param.dwFrameRate};
    // A real camera is asked without the lock: the device may take its time to answer.
    lock.unlock();
    // Stays a refusal when the preference rules the requested mode out.
    Result<StreamMode> accepted = Status::failure(USB_ERROR_UNSUPPORTED_VIDEO_MODE);
    // With a preferred mode that the camera has, only the preferred modes are accepted, so
    // that a client that tries its own default first ends up at the first one listed.
    Result<std::vector<usbsim::VideoMode>> modes = std::vector<usbsim::VideoMode>{};
    const auto preference = modePreferenceFromEnvironment();
    const bool preferred =
        preference && !preference->matches(requested.format, requested.width, requested.height);
    if (preferred) modes = source->modes();
    if (!modes.ok())
        accepted = modes.status();
    else if (!preferred || !preferModes(*modes, *preference))
        accepted = source->acceptMode(requested);
    source.reset();
    lock.lock();
    checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    login = *checked;
    if (!accepted.ok()) return Status::failure(accepted.code());
    login->mode = *accepted;
    return kSucceeded;
}

Result<long> Sdk::getConfig(int handle, unsigned int command, const USB_CONFIG_INPUT_INFO *input,
                            USB_CONFIG_OUTPUT_INFO *output,
                            const std::vector<std::uint8_t> *capsAnswer) {
    (void)input;  // the only get command takes no input
    std::unique_lock<std::mutex> lock(mutex_);
    if (const Status checked = checkedLogin(handle).status(); !checked.ok()) return checked;
    if (command != USBCAMERA_GET_VIDEO_CAP) return Status::failure(USB_ERROR_UNSUPPORTED_COMMAND);
    if (output == nullptr || output->lpOutBuffer == nullptr)
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    if (capsAnswer != nullptr) {
        // An empty answer writes nothing (and has no data pointer to copy from).
        std::copy_n(capsAnswer->begin(),
                    std::min<std::size_t>(output->dwOutBufferSize, capsAnswer->size()),
                    static_cast<unsigned char *>(output->lpOutBuffer));
        return kSucceeded;
    }
    return writeVideoCaps(lock, handle, output);
}

Result<long> Sdk::writeVideoCaps(std::unique_lock<std::mutex> &lock, int handle,
                                 USB_CONFIG_OUTPUT_INFO *output) {
    Result<Login *> checked = checkedLogin(handle);
    if (!checked.ok()) return checked.status();
    Login *login = *checked;
    std::unique_ptr<CameraSource> source = cameras_.makeSource(*cameraOf(*login));
    lock.unlock();
    Result<std::vector<usbsim::VideoMode>> listed = source->modes();
    source.reset();
    lock.lock();
    if (!listed.ok()) return Status::failure(listed.code());
    std::vector<usbsim::VideoMode> &modes = *listed;
    if (const auto preference = modePreferenceFromEnvironment()) preferModes(modes, *preference);
    const std::size_t room = output->dwOutBufferSize / sizeof(USB_VIDEO_CAP);
    if (room < modes.size()) return Status::failure(USB_ERROR_BUFFER_TOO_SMALL);
    auto *out = static_cast<unsigned char *>(output->lpOutBuffer);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const usbsim::VideoMode &mode = modes[i];
        USB_VIDEO_CAP cap;
        std::memset(&cap, 0, sizeof cap);
        cap.byIndex = static_cast<unsigned char>(i);
        cap.byFormatType = static_cast<signed char>(mode.formatCode);
        cap.dwWidth = mode.width;
        cap.dwHeight = mode.height;
        const std::size_t rates = std::min(mode.frameRates.size(), kMaxRatesPerRecord);
        cap.iFrameRateCount = static_cast<int>(rates);
        for (std::size_t r = 0; r < rates; ++r) cap.dwFrameRate[r] = mode.frameRates[r];
        std::memcpy(out + i * sizeof cap, &cap, sizeof cap);
    }
    // A zero record ends the list for readers that go by iFrameRateCount, when it fits.
    if (room > modes.size())
        std::memset(out + modes.size() * sizeof(USB_VIDEO_CAP), 0, sizeof(USB_VIDEO_CAP));
    return kSucceeded;
}

}  // namespace usbcam
