// camera_set.cpp - rescans of the real cameras, plugging virtual ones, the cameras' log line.
#include "sdk/camera_set.h"

#include "sources/virtual/virtual_source.h"

namespace usbcam {

// Keeps real and virtual cameras in one registry: real ones come from scans of the back end,
// virtual ones are attached and detached by serial number. start() has to run before rescan()
// reads anything, since it sets the flag and makes the back end that realOn() tests. Each rescan
// replaces the real entries as a whole and logs the difference, while streamFailed() drops one
// entry and records its key so that later rescans leave it out.
void CameraSet::start() {
    notes_.clear();
    logged_.clear();
    realOn_ = access_.on();
    if (!realOn_) {
        notes_.push_back(access_.offNote());
        return;
    }
    if (!realCameras_) realCameras_ = access_.make();
    (void)rescan();  // nobody to tell yet: no login, no event thread
    for (std::string &note : realCameras_->notes()) notes_.push_back(std::move(note));
}

RealCameraChanges CameraSet::rescan() {
    if (!realOn()) return {};
    std::set<std::string> virtualSerials;
    for (const AttachedCamera &camera : registry_.attached())
        if (!camera.real) virtualSerials.insert(camera.description.serialNumber);
    std::vector<AttachedCamera> real;
    std::set<std::string> present;
    for (const ScannedCamera &scanned : realCameras_->scan(virtualSerials)) {
        // Recorded before the test for failed keys, so a failed camera that is still plugged in
        // counts as present. Otherwise the loop below would erase its key and the next rescan
        // would list it again.
        present.insert(scanned.key);
        if (failedKeys_.count(scanned.key) != 0) continue;
        AttachedCamera camera;
        camera.description = scanned.identity;
        camera.real = true;
        camera.devicePath = scanned.devicePath;
        camera.key = scanned.key;
        real.push_back(std::move(camera));
    }
    // Forgets the failed keys that this scan no longer shows. With A and B failed and a scan of B
    // and C, A is erased, B stays away and C is listed.
    for (auto it = failedKeys_.begin(); it != failedKeys_.end();)
        it = present.count(*it) != 0 ? std::next(it) : failedKeys_.erase(it);
    RealCameraChanges changes = registry_.replaceReal(real);
    for (const AttachedCamera &camera : changes.removed)
        log_.write(kLogInfo, "real camera " + camera.description.serialNumber + " at " +
                                 camera.devicePath + " was pulled out");
    for (const AttachedCamera &camera : changes.added)
        log_.write(kLogInfo, "real camera " + camera.description.serialNumber + " at " +
                                 camera.devicePath + " was plugged in");
    return changes;
}

void CameraSet::streamFailed(const AttachedCamera &camera) {
    const std::string key = camera.key;  // camera may be the registry's own entry
    failedKeys_.insert(key);
    registry_.detachReal(key);
}

void CameraSet::logIfChanged() {
    std::string text;
    for (const AttachedCamera &camera : registry_.attached()) {
        if (!text.empty()) text += "; ";
        text += camera.description.serialNumber + " (" + camera.description.manufacturer + " " +
                camera.description.deviceName +
                "): " + (camera.real ? "real, " + camera.devicePath : std::string("virtual"));
    }
    if (text.empty()) text = "none";
    // While the log has no path, logged_ is left alone, so the notes and the line stay due for a
    // later call.
    if (text == logged_ || log_.path().empty()) return;
    // The text is at least "none", so logged_ is empty only before the first line or after
    // forgetLogged(). The notes are kept after writing, ready for the next log file.
    if (logged_.empty())
        for (const std::string &note : notes_) log_.write(kLogInfo, note);
    logged_ = text;
    log_.write(kLogInfo, "attached cameras: " + text);
}

std::unique_ptr<CameraSource> CameraSet::makeSource(const AttachedCamera &camera) {
    // Real cameras need the back end that start() makes; virtual ones need only their description.
    if (camera.real) return realCameras_->makeSource(camera.devicePath);
    return std::make_unique<VirtualSource>(camera.description);
}

bool CameraSet::plugVirtual(const usbsim::CameraSpec &camera) {
    registry_.ensureLoaded();
    return registry_.attach(camera).has_value();
}

std::optional<AttachedCamera> CameraSet::unplugVirtual(const std::string &serialNumber) {
    registry_.ensureLoaded();
    std::optional<AttachedCamera> pulled;
    // Copied before detach() drops the entry, because the caller gets the camera after it has left
    // the registry.
    for (const AttachedCamera &camera : registry_.attached())
        if (!camera.real && camera.description.serialNumber == serialNumber) pulled = camera;
    if (!pulled || !registry_.detach(serialNumber)) return std::nullopt;
    return pulled;
}

std::vector<usbsim::CameraSpec> CameraSet::virtualCameras() {
    registry_.ensureLoaded();
    std::vector<usbsim::CameraSpec> cameras;
    for (const AttachedCamera &camera : registry_.attached())
        if (!camera.real) cameras.push_back(camera.description);
    return cameras;
}

std::string CameraSet::deviceNode(const std::string &serialNumber) {
    registry_.ensureLoaded();
    for (const AttachedCamera &camera : registry_.attached())
        if (camera.real && camera.description.serialNumber == serialNumber)
            return camera.devicePath;
    return "";
}

}  // namespace usbcam
