// A client DLL for the unload test: loading it loads FaceCollection.dll, and unloading it
// unloads the component again.
#include "FaceCollection/FaceCollection.h"

extern "C" __declspec(dllexport) int fc_client_start(const char *serial) {
    FaceCollection::struFaceCollectionMachineInfo info{};
    if (FaceCollection::FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr) != 0) {
        return -1;
    }
    std::vector<FaceCollection::USBDeviceInfo> devices;
    FaceCollection::FCGetCurrTimeDev(devices);
    return FaceCollection::FCStartCollectionFaceData(serial, "HD Camera");
}
