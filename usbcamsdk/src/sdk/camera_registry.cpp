// camera_registry.cpp - attaching, detaching and finding virtual cameras.
#include "sdk/camera_registry.h"

#include <cstdio>

#include "config/devices_file.h"

namespace usbcam {

void CameraRegistry::ensureLoaded() {
    if (loaded_) return;
    loaded_ = true;
    DevicesFileResult starting = startingCameras();
    if (starting.error) {
        std::fprintf(stderr, "%s\n", starting.error->c_str());
        devicesFileFailed_ = true;
        attached_.clear();
        return;
    }
    for (const auto &camera : starting.cameras) attach(camera);
}

void CameraRegistry::replace(const std::vector<usbsim::CameraSpec> &cameras) {
    loaded_ = true;
    devicesFileFailed_ = false;
    attached_.clear();
    for (const auto &camera : cameras) attach(camera);
}

std::optional<std::uint64_t> CameraRegistry::attach(const usbsim::CameraSpec &camera) {
    for (const auto &present : attached_)
        if (present.description.serialNumber == camera.serialNumber) return std::nullopt;
    attached_.push_back(AttachedCamera{camera, nextAttachment_});
    return nextAttachment_++;
}

std::optional<std::uint64_t> CameraRegistry::detach(const std::string &serialNumber) {
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->description.serialNumber == serialNumber) {
            const std::uint64_t attachment = it->attachment;
            attached_.erase(it);
            return attachment;
        }
    }
    return std::nullopt;
}

const AttachedCamera *CameraRegistry::find(std::uint32_t vid, std::uint32_t pid,
                                           const std::string &requested,
                                           std::size_t maxSerialLength) const {
    for (const auto &camera : attached_) {
        if (camera.description.vid != vid || camera.description.pid != pid) continue;
        const std::string &serial = camera.description.serialNumber;
        if (serial == requested) return &camera;
        if (requested.size() == maxSerialLength && serial.size() > maxSerialLength &&
            serial.compare(0, maxSerialLength, requested) == 0)
            return &camera;
    }
    return nullptr;
}

}  // namespace usbcam
