// sdk_devices.cpp - counting, enumerating, logging in to, plugging and pulling cameras.
#include <algorithm>
#include <cstring>

#include "sdk/sdk.h"

namespace usbcam {

namespace {

// Counts, lists, logs in to, plugs and pulls cameras for the SDK, over state that mutex_ guards:
// the camera registry, the logins and the event hub. A call looks up or changes that state under
// the lock; the slow follow-up, stopping channels or waiting for callbacks, comes after the lock
// is released. Login finds an attached camera by its ids and serial number and opens a handle on
// it, which logout closes again. Plugging and unplugging change the virtual cameras and post an
// event.
constexpr std::size_t kLoginSerialLength = sizeof(USB_LOGIN_INPUT_INFO::szSerialNumber) - 1;

// Copies text into a fixed field, truncated so that a NUL always ends it. A cut falls on a
// UTF-8 character boundary: never between a lead byte and its continuation bytes.
template <std::size_t N>
void copyField(char (&field)[N], const std::string &text) {
    // With a field of 4 bytes and the text "ab" plus a two-byte character, length starts at 3;
    // text[3] is a continuation byte, so it drops to 2 and the field holds "ab" and the NUL.
    std::size_t length = std::min(text.size(), N - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80) --length;
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// A real camera is a video capture node, whatever formats it lists; a virtual camera that
// lists no mode is not a video device.
bool isVideoDevice(const AttachedCamera &camera) {
    return camera.real || !camera.description.modes.empty();
}

}  // namespace

// Rescans the real cameras before counting, so the count reflects what is attached now. The rescan
// hands back in stopped the channels this call has to stop.
Result<long> Sdk::deviceCount(const USB_DEVICE_COUNT_COND *condition) {
    std::vector<std::shared_ptr<PreviewChannel>> stopped;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    if (condition == nullptr) return Status::failure(USB_ERROR_INVALID_PARAMETER);
    rescanRealLocked(stopped);
    cameras_.logIfChanged();
    if (!stopped.empty()) {
        lock.unlock();
        for (const auto &channel : stopped) channel->stop();
        // The registry may only be read under the lock, and a cleanup may have run while it was
        // released, so initialized_ is checked a second time.
        lock.lock();
        if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    }
    long count = 0;
    // Only the value 1 filters. With a real camera, a virtual one with modes and a virtual one
    // without, 1 gives 2 and any other value gives 3.
    for (const AttachedCamera &camera : cameras_.registry().attached())
        if (condition->byVideoOnly != 1 || isVideoDevice(camera)) ++count;
    return count;
}

// Succeeds however many records it fills: with count 3 and two cameras attached, the third record
// is left untouched.
Result<long> Sdk::enumDevices(int count, USB_DEVICE_INFO *devices,
                              const std::vector<std::uint8_t> *answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    // This comes before the null check, so a count of zero or less succeeds even without an array.
    if (count <= 0) return kSucceeded;
    if (devices == nullptr) return Status::failure(USB_ERROR_INVALID_PARAMETER);
    if (answer != nullptr) {
        // Limits the copy to the client's array. A longer answer is cut, a shorter one leaves the
        // rest of the array as it was.
        const std::size_t room = static_cast<std::size_t>(count) * sizeof(USB_DEVICE_INFO);
        std::copy_n(answer->begin(), std::min(room, answer->size()),
                    reinterpret_cast<unsigned char *>(devices));
        return kSucceeded;
    }
    // Video devices first, so that the first n records are the n cameras that a count of
    // video devices only reported; then the others, for a count of all devices.
    std::vector<const AttachedCamera *> listed;
    // listed points into this vector, so the lock must be held until the last record is copied.
    const std::vector<AttachedCamera> &attached = cameras_.registry().attached();
    for (const AttachedCamera &camera : attached)
        if (isVideoDevice(camera)) listed.push_back(&camera);
    for (const AttachedCamera &camera : attached)
        if (!isVideoDevice(camera)) listed.push_back(&camera);
    const std::size_t filled = std::min(static_cast<std::size_t>(count), listed.size());
    for (std::size_t i = 0; i < filled; ++i) {
        const usbsim::CameraSpec &camera = listed[i]->description;
        USB_DEVICE_INFO info;
        // Clears padding and the bytes behind each string too, so no leftover stack contents reach
        // the client.
        std::memset(&info, 0, sizeof info);
        info.dwSize = sizeof(USB_DEVICE_INFO);
        // The index is the position in this reordered list, not in the registry.
        info.dwIndex = static_cast<unsigned int>(i);
        info.dwVID = camera.vid;
        info.dwPID = camera.pid;
        copyField(info.szManufacturer, camera.manufacturer);
        copyField(info.szDeviceName, camera.deviceName);
        copyField(info.szSerialNumber, camera.serialNumber);
        info.byDeviceType = camera.deviceType;
        std::memcpy(&devices[i], &info, sizeof info);
    }
    return kSucceeded;
}

Result<long> Sdk::login(const USB_LOGIN_INPUT_INFO *input, USB_LOGIN_OUTPUT_INFO *output) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!initialized_) return Status::failure(USB_ERROR_NOT_INITIALIZED);
    if (input == nullptr || output == nullptr || input->dwSize != sizeof(USB_LOGIN_INPUT_INFO) ||
        output->dwSize != sizeof(USB_LOGIN_OUTPUT_INFO))
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    // The bounded scan never reads past the field; a serial number without a NUL inside it is
    // refused below.
    const std::size_t serialLength = strnlen(input->szSerialNumber, sizeof input->szSerialNumber);
    if (serialLength == sizeof input->szSerialNumber)
        return Status::failure(USB_ERROR_INVALID_PARAMETER);
    const AttachedCamera *camera = cameras_.registry().find(
        input->dwVID, input->dwPID, std::string(input->szSerialNumber, serialLength),
        kLoginSerialLength);
    if (camera == nullptr) return Status::failure(USB_ERROR_DEVICE_NOT_FOUND);
    return logins_.open(camera->description);
}

// Closes the login under the lock, then waits for its running callback and stops its channel.
Result<long> Sdk::logout(int handle) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (const Status checked = checkedLogin(handle, true).status(); !checked.ok()) return checked;
    const std::shared_ptr<PreviewChannel> channel = logins_.close(handle);
    // Copying the pointer keeps the hub alive for the wait below, even if a cleanup drops events_
    // meanwhile.
    const std::shared_ptr<EventHub> events = events_;
    const EventTarget ended = events ? events->remove(handle) : EventTarget{};
    // Waiting with the lock held would deadlock with a callback that itself calls an SDK function
    // taking mutex_.
    lock.unlock();
    // A callback of the login that ended may still run: the client may free what it uses once
    // USB_Logout returns.
    if (events) events->waitForDelivery(ended);
    if (channel) channel->stop();
    return kSucceeded;
}

bool Sdk::plug(const usbsim::CameraSpec &camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cameras_.plugVirtual(camera)) return false;
    postEventLocked(USB_EVENT_DEVICE_PLUG, 1);
    return true;
}

bool Sdk::unplug(const std::string &serialNumber) {
    // Declared outside the locked block so that the retired channels outlive it and are stopped
    // without the lock.
    std::vector<std::shared_ptr<PreviewChannel>> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::optional<AttachedCamera> pulled = cameras_.unplugVirtual(serialNumber);
        if (!pulled) return false;
        logins_.retireChannels(pulled->description, nullptr, stopped);
        postEventLocked(USB_EVENT_DEVICE_PLUG, 0);
    }
    for (const auto &channel : stopped) channel->stop();
    return true;
}

std::vector<usbsim::CameraSpec> Sdk::attachedCameras() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameras_.virtualCameras();
}

std::string Sdk::deviceNode(const std::string &serialNumber) {
    std::lock_guard<std::mutex> lock(mutex_);
    return cameras_.deviceNode(serialNumber);
}

void Sdk::raiseEvent(unsigned int event, unsigned int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    postEventLocked(event, status);
}

// Waits on its own reference to the hub without holding mutex_, so other calls can go on; returns
// at once when no hub is running.
void Sdk::waitForEvents() {
    std::shared_ptr<EventHub> events;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events = events_;
    }
    if (events) events->waitUntilIdle();
}

}  // namespace usbcam
