// A client library for the unload tests: loading it loads libFaceCollection.so, and unloading
// it unloads the component again unless something else keeps it.
#include "FaceCollection/FaceCollection.h"

extern "C" __attribute__((visibility("default"))) int fc_client_init() {
    FaceCollection::struFaceCollectionMachineInfo info{};
    return FaceCollection::FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
}

extern "C" __attribute__((visibility("default"))) int fc_client_start(const char *serial) {
    if (fc_client_init() != 0) {
        return -1;
    }
    std::vector<FaceCollection::USBDeviceInfo> devices;
    FaceCollection::FCGetCurrTimeDev(devices);
    return FaceCollection::FCStartCollectionFaceData(serial, "HD Camera");
}
