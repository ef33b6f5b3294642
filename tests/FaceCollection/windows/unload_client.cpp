// A client DLL for the unload test: loading it loads FaceCollection.dll, and unloading it
// unloads the component again (once the camera SDK holds no callback of it).
#include "FaceCollection/FaceCollection.h"

extern "C" __declspec(dllexport) int fc_client_init() {
    FaceCollection::struFaceCollectionMachineInfo info{};
    return FaceCollection::FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
}

extern "C" __declspec(dllexport) int fc_client_start(const char *serial) {
    if (fc_client_init() != 0) {
        return -1;
    }
    std::vector<FaceCollection::USBDeviceInfo> devices;
    FaceCollection::FCGetCurrTimeDev(devices);
    return FaceCollection::FCStartCollectionFaceData(serial, "HD Camera");
}
