// camera_registry.cpp - attaching, detaching and finding virtual cameras.
#include "sdk/camera_registry.h"

#include <cstdio>
#include <cstdlib>

#include "config/devices_file.h"

namespace usbcam {

namespace {

// A camera whose identity changed is another camera: it was pulled out, the other plugged in.
bool sameIdentity(const AttachedCamera &a, const AttachedCamera &b) {
    return a.description.vid == b.description.vid && a.description.pid == b.description.pid &&
           a.description.serialNumber == b.description.serialNumber;
}

}  // namespace

void CameraRegistry::ensureLoaded() {
    if (loaded_) return;
    // Set before reading, so a bad devices file is not read again and its message is not repeated
    // on later calls.
    loaded_ = true;
    DevicesFileResult starting = startingCameras();
    if (!starting.ok()) {
        std::fprintf(stderr, "%s\n", starting.message().c_str());
        devicesFileFailed_ = true;
        attached_.clear();
        return;
    }
    const char *devicesFile = std::getenv(kDevicesFileVariable);
    // A variable that is set but empty counts as no devices file.
    const bool noDevicesFile = devicesFile == nullptr || *devicesFile == '\0';
    bool anyReal = false;
    for (const auto &present : attached_) anyReal = anyReal || present.real;
    if (noDevicesFile && anyReal) return;  // the default camera stands in only for no camera
    // attach() refuses a serial number that is already present, so the first of two equal entries
    // stays and the later one is dropped without a message.
    for (const auto &camera : *starting) attach(camera);
}

// Builds the new list beside the old one: real cameras in the order given, then the virtual ones
// in their previous order. The first pass finds kept and added cameras, the second finds removed
// ones.
RealCameraChanges CameraRegistry::replaceReal(const std::vector<AttachedCamera> &real) {
    RealCameraChanges changes;
    std::vector<AttachedCamera> next;
    for (const AttachedCamera &camera : real) {
        AttachedCamera entry = camera;
        entry.real = true;
        bool known = false;
        for (const AttachedCamera &present : attached_) {
            // Key and identity must both match. If the key stays but the serial changes from A to
            // B, B gets a new number and is reported as added, while A is reported as removed with
            // its old number.
            if (present.real && present.key == camera.key && sameIdentity(present, camera)) {
                entry.attachment = present.attachment;
                known = true;
            }
        }
        if (!known) {
            entry.attachment = nextAttachment_++;
            changes.added.push_back(entry);
        }
        next.push_back(entry);
    }
    for (const AttachedCamera &present : attached_) {
        if (!present.real) {
            next.push_back(present);
            continue;
        }
        bool kept = false;
        for (const AttachedCamera &camera : real)
            kept = kept || (camera.key == present.key && sameIdentity(present, camera));
        if (!kept) changes.removed.push_back(present);
    }
    // Replaced only now, because both passes above compare against the old list.
    attached_ = std::move(next);
    return changes;
}

bool CameraRegistry::detachReal(const std::string &key) {
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        if (it->real && it->key == key) {
            // erase invalidates the iterator, so the loop must be left at once.
            attached_.erase(it);
            return true;
        }
    }
    return false;
}

void CameraRegistry::replace(const std::vector<usbsim::CameraSpec> &cameras) {
    // Keeps a later ensureLoaded() from adding the starting set on top of these cameras.
    loaded_ = true;
    devicesFileFailed_ = false;
    std::vector<AttachedCamera> real;
    for (const auto &present : attached_)
        if (present.real) real.push_back(present);
    // Real cameras keep their attachment numbers. Virtual ones are attached anew below, so even
    // one with an unchanged serial gets a new number.
    attached_ = std::move(real);
    for (const auto &camera : cameras) attach(camera);
}

std::optional<std::uint64_t> CameraRegistry::attach(const usbsim::CameraSpec &camera) {
    // The serial number alone decides, across real and virtual cameras alike; a different VID or
    // PID does not make a duplicate acceptable.
    for (const auto &present : attached_)
        if (present.description.serialNumber == camera.serialNumber) return std::nullopt;
    AttachedCamera entry;
    entry.description = camera;
    entry.attachment = nextAttachment_;
    attached_.push_back(std::move(entry));
    // The counter moves on only after a successful attach, so a refusal uses up no number, and a
    // number is not given out twice.
    return nextAttachment_++;
}

std::optional<std::uint64_t> CameraRegistry::detach(const std::string &serialNumber) {
    for (auto it = attached_.begin(); it != attached_.end(); ++it) {
        // A real camera with the same serial is passed over; those leave through detachReal() or
        // replaceReal().
        if (!it->real && it->description.serialNumber == serialNumber) {
            // Copied out first, since erase destroys the entry.
            const std::uint64_t attachment = it->attachment;
            attached_.erase(it);
            return attachment;
        }
    }
    return std::nullopt;
}

// The result points into attached_, so it holds only until the next call that changes the list.
const AttachedCamera *CameraRegistry::find(std::uint32_t vid, std::uint32_t pid,
                                           const std::string &requested,
                                           std::size_t maxSerialLength) const {
    const AttachedCamera *byField = nullptr;
    int sharingTheField = 0;
    for (const auto &camera : attached_) {
        if (camera.description.vid != vid || camera.description.pid != pid) continue;
        const std::string &serial = camera.description.serialNumber;
        // A full match wins at once, even when longer serials sharing the prefix were counted
        // before it.
        if (serial == requested) return &camera;
        // Only a request that fills the field may be a cut-off serial. With a maximum of 4, "AB12"
        // finds "AB123", but gives null if "AB124" is attached too; "AB1" is too short and needs
        // an exact match.
        if (requested.size() == maxSerialLength && serial.size() > maxSerialLength &&
            serial.compare(0, maxSerialLength, requested) == 0) {
            byField = &camera;
            ++sharingTheField;
        }
    }
    // Two cameras whose serials agree in the whole field cannot be told apart: neither is
    // taken for the other.
    return sharingTheField == 1 ? byField : nullptr;
}

const AttachedCamera *CameraRegistry::findExact(std::uint32_t vid, std::uint32_t pid,
                                                const std::string &serialNumber) const {
    // Compares the whole serial without the field limit, so cameras that find() cannot tell apart
    // are still distinguished here.
    for (const auto &camera : attached_)
        if (camera.description.vid == vid && camera.description.pid == pid &&
            camera.description.serialNumber == serialNumber)
            return &camera;
    return nullptr;
}

}  // namespace usbcam
