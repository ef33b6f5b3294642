// dshow_cameras.cpp - the real cameras of a Windows system: DirectShow video input devices.
#include "sources/dshow/dshow_api.h"
#include "sources/dshow/dshow_faults.h"
#include "sources/dshow/dshow_scanner.h"
#include "sources/dshow/dshow_source.h"
#include "sources/real_cameras.h"

namespace usbcam {

namespace {

// Joins the DirectShow scanner and the DirectShow camera source behind the RealCameras interface.
// A scan gives a camera its moniker's display name as devicePath, and makeSource() takes that same
// string back, because DshowSource binds by it. The scanner's DshowSystem is shared with the
// sources made here, so a source can outlive this object.
class DshowCameras final : public RealCameras {
  public:
    DshowCameras() : scanner_(dshow::systemDshow()) {}

    std::vector<ScannedCamera> scan(const std::set<std::string> &taken) override {
        return scanner_.scan(taken);
    }

    std::unique_ptr<CameraSource> makeSource(const std::string &devicePath) override {
        return std::make_unique<dshow::DshowSource>(scanner_.system(), devicePath);
    }

    std::vector<std::string> notes() const override {
        std::vector<std::string> notes{"real cameras through DirectShow (video input devices)"};
        // scan() stores negative HRESULTs here and resets the value to 0 on success, so a system
        // that just has no camera (S_FALSE) adds no note.
        if (scanner_.lastFailure() != 0)
            notes.push_back("real cameras: the video input devices cannot be listed (HRESULT " +
                            dshow::hresultText(scanner_.lastFailure()) + ")");
        return notes;
    }

    // DirectShow devices are watched through device notifications, not a folder.
    std::string monitorRoot() const override { return {}; }

  private:
    dshow::DshowScanner scanner_;
};

}  // namespace

bool realCamerasOn() { return dshow::dshowCamerasEnabled(); }

std::string realCamerasOffNote() {
    return std::string("real cameras are off (") + dshow::kDshowVariable + "=0)";
}

std::unique_ptr<RealCameras> systemRealCameras() { return std::make_unique<DshowCameras>(); }

}  // namespace usbcam
