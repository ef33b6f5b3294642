// dshow_scanner.h - which DirectShow cameras are attached, in the form the SDK's rescan takes.
#ifndef USBCAMSDK_DSHOW_SCANNER_H
#define USBCAMSDK_DSHOW_SCANNER_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sources/dshow/dshow_api.h"
#include "sources/v4l2/sysfs_scan.h"

namespace usbcam::dshow {

// Lists CLSID_VideoInputDeviceCategory: one camera per moniker, its identity from
// identityOf(), its device path (what the SDK opens it by and logs) the moniker's display
// name, its key the display name with the friendly name. A serial number that two cameras
// share, or that a name in taken has (a virtual camera), gets "-2", "-3"... in listing order.
// An enumeration that fails lists nothing (and says why in lastFailure()). Not thread-safe.
class DshowScanner {
  public:
    explicit DshowScanner(std::shared_ptr<DshowSystem> system) : system_(std::move(system)) {}

    std::vector<ScannedCamera> scan(const std::set<std::string> &taken);

    // The HRESULT of the last enumeration that failed, 0 when the last one worked.
    Hresult lastFailure() const { return lastFailure_; }

    const std::shared_ptr<DshowSystem> &system() const { return system_; }

  private:
    std::shared_ptr<DshowSystem> system_;
    Hresult lastFailure_ = 0;
};

}  // namespace usbcam::dshow

#endif
