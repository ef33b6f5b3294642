// A client process for the test of two processes on one data directory: starts up, collects
// from the first camera and captures --count pictures. Each picture must still be there, a
// JPEG, when its callback runs. Exit status: the number of captures that failed or lost their
// picture (0 when all went well), 100 when no collection could be started.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"

namespace {

int g_lost = 0;

int onPicture(const char *path, int, void *) {
    std::ifstream file(path, std::ios::binary);
    unsigned char start[2] = {0, 0};
    file.read(reinterpret_cast<char *>(start), 2);
    if (!file || start[0] != 0xFF || start[1] != 0xD8) {
        std::fprintf(stderr, "picture %s is gone or not a JPEG\n", path);
        ++g_lost;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5;
    FaceCollection::struFaceCollectionMachineInfo info{};
    if (FaceCollection::FCInitFaceCollection(info, onPicture, nullptr, nullptr, nullptr) != 0) {
        return 100;
    }
    std::vector<FaceCollection::USBDeviceInfo> devices;
    if (!FaceCollection::FCGetCurrTimeDev(devices) || devices.empty() ||
        FaceCollection::FCStartCollectionFaceData(devices[0].strDevSn.c_str(),
                                                  devices[0].strDevName.c_str()) != 0) {
        return 100;
    }
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        if (FaceCollection::FCCapturePicture() != 0) {
            std::fprintf(stderr, "capture failed: code %u\n", FaceCollection::FCGetLastError());
            ++failed;
        }
    }
    FaceCollection::FCStopCollectionFaceData();
    FaceCollection::FCUninitFaceCollection();
    return failed + g_lost;
}
