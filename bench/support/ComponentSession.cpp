/*
 * Brings the component up over a given set of virtual cameras and takes it down again. Start-up
 * stops at the first failing step and keeps its error code as text.
 */
#include "ComponentSession.h"

#include "FaceCollection/FaceCollection.h"

namespace fcbench {

usbsim::CameraSpec benchCamera(int n, std::uint32_t width, std::uint32_t height) {
    usbsim::CameraSpec camera = usbsim::defaultCamera();
    camera.serialNumber = "BENCH-" + std::to_string(n);
    camera.modes = {usbsim::VideoMode{101, width, height, {25}}};
    return camera;
}

ComponentSession::ComponentSession(const std::vector<usbsim::CameraSpec> &cameras, bool collect) {
    using namespace FaceCollection;
    // Ends what an earlier user of the component left running before the cameras are replaced.
    FCUninitFaceCollection();
    usbsim::reset(cameras);
    struFaceCollectionMachineInfo info{};
    if (FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr) != 0) {
        m_error = "FCInitFaceCollection failed, code " + std::to_string(FCGetLastError());
        return;
    }
    // The camera list is read only when collect is true; at(0) then throws on an empty list.
    if (collect && FCStartCollectionFaceData(cameras.at(0).serialNumber.c_str(),
                                             cameras.at(0).deviceName.c_str()) != 0) {
        m_error = "FCStartCollectionFaceData failed, code " + std::to_string(FCGetLastError());
        return;
    }
    m_ok = true;
}

ComponentSession::~ComponentSession() {
    // Runs after a failed start too, since m_ok is not consulted.
    FaceCollection::FCStopCollectionFaceData();
    FaceCollection::FCUninitFaceCollection();
    usbsim::reset({});
}

}  // namespace fcbench
