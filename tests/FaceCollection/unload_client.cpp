// A client library for the unload tests: loading it loads the component's library
// (libFaceCollection.so, FaceCollection.dll), and unloading it unloads the component again
// unless something else keeps it.
#include "FaceCollection/FaceCollection.h"

#ifdef _WIN32
#define FC_CLIENT_EXPORT extern "C" __declspec(dllexport)
#else
#define FC_CLIENT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FC_CLIENT_EXPORT int fc_client_init() {
    FaceCollection::struFaceCollectionMachineInfo info{};
    return FaceCollection::FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr);
}

FC_CLIENT_EXPORT int fc_client_start(const char *serial) {
    if (fc_client_init() != 0) {
        return -1;
    }
    std::vector<FaceCollection::USBDeviceInfo> devices;
    FaceCollection::FCGetCurrTimeDev(devices);
    return FaceCollection::FCStartCollectionFaceData(serial, "HD Camera");
}
