// default_camera.cpp - the camera every process sees when nothing else is configured.
#include "usbcamsdk/SimControl.h"

namespace usbsim {

CameraSpec defaultCamera() {
    CameraSpec camera;
    camera.manufacturer = "FaceCollection";
    camera.deviceName = "Virtual Camera";
    camera.serialNumber = "VCAM0001";
    camera.deviceType = 1;
    camera.vid = 0x1d6b;
    camera.pid = 0x0102;
    camera.modes = {
        VideoMode{101, 1280, 720, {30, 25, 15}},
        VideoMode{101, 640, 480, {30, 15}},
        VideoMode{102, 640, 480, {30}},
    };
    return camera;
}

}  // namespace usbsim
