// v4l2_cameras.cpp - the real cameras of a Linux system: V4L2 nodes found through sysfs.
#include "sources/real_cameras.h"
#include "sources/v4l2/device_io.h"
#include "sources/v4l2/sysfs_scan.h"
#include "sources/v4l2/v4l2_source.h"

namespace usbcam {

namespace {

// Joins the sysfs scan and the V4L2 source behind the RealCameras interface: scan() yields device
// paths, and makeSource() turns one into a source on the same DeviceIo. The scanner remembers
// names between scans, so one object has to serve all scans for cameras to keep theirs.
class V4l2Cameras final : public RealCameras {
  public:
    V4l2Cameras() : io_(systemDeviceIo()), scanner_(io_) {}

    std::vector<ScannedCamera> scan(const std::set<std::string> &taken) override {
        return scanner_.scan(taken);
    }

    std::unique_ptr<CameraSource> makeSource(const std::string &devicePath) override {
        return std::make_unique<V4l2Source>(io_, devicePath);
    }

    std::vector<std::string> notes() const override {
        return {"real cameras through V4L2, sysfs at " + io_->sysfsRoot()};
    }

    std::string monitorRoot() const override { return io_->sysfsRoot(); }

  private:
    // Must stay declared before scanner_: members are initialised in this order, and scanner_ is
    // built from io_.
    std::shared_ptr<DeviceIo> io_;
    SysfsScanner scanner_;
};

}  // namespace

bool realCamerasOn() { return realCamerasEnabled(); }

std::string realCamerasOffNote() {
    return std::string("real cameras are off (") + kV4l2Variable + "=0)";
}

std::unique_ptr<RealCameras> systemRealCameras() { return std::make_unique<V4l2Cameras>(); }

}  // namespace usbcam
