// minimal-client - the whole client flow of FaceCollection in one file: start the library, list
// the cameras, start a collection from the first one, take one picture, stop, shut down.
// It prints the saved picture's path and exits 0, or names the failed step and exits 1.
//
// Build it with CMake (CMakeLists.txt beside this file, find_package(FaceCollection)), or in one
// line with pkg-config:
//     c++ -std=c++17 main.cpp $(pkg-config --cflags --libs FaceCollection) -o minimal-client
#include <FaceCollection/FaceCollection.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs inside FCCapturePicture, on the thread that called it.
int onPicture(const char *path, int length, void *user) {
    static_cast<std::string *>(user)->assign(path, static_cast<std::string::size_type>(length));
    return 0;
}

// Runs on a thread of the camera SDK when a camera is plugged in or pulled out.
int onEvent(FaceCollection::EventType event, void *) {
    std::fprintf(stderr, "camera %s\n",
                 event == FaceCollection::FC_EVENT_STATUS_ON ? "plugged in" : "pulled out");
    return 0;
}

int fail(const char *step) {
    const unsigned int code = FaceCollection::FCGetLastError();
    std::fprintf(stderr, "minimal-client: %s failed: code %u, %s\n", step, code,
                 FaceCollection::FCErrorText(code));
    FaceCollection::FCUninitFaceCollection();
    return 1;
}

}  // namespace

int main() {
    using namespace FaceCollection;
    std::string picture;
    struFaceCollectionMachineInfo machine{};
    // No window: the preview runs without drawing.
    if (FCInitFaceCollection(machine, &onPicture, &onEvent, &picture, nullptr) != 0) {
        return fail("FCInitFaceCollection");
    }

    std::vector<USBDeviceInfo> cameras;
    if (!FCGetCurrTimeDev(cameras) || cameras.empty()) {
        std::fprintf(stderr, "minimal-client: no camera is attached\n");
        FCUninitFaceCollection();
        return 1;
    }
    for (const USBDeviceInfo &camera : cameras) {
        std::printf("camera %s: %s %s (type %d)\n", camera.strDevSn.c_str(),
                    camera.strDevManufacturer.c_str(), camera.strDevName.c_str(), camera.iDevType);
    }

    const USBDeviceInfo &chosen = cameras.front();
    if (FCStartCollectionFaceData(chosen.strDevSn.c_str(), chosen.strDevName.c_str()) != 0) {
        return fail("FCStartCollectionFaceData");
    }
    if (FCCapturePicture() != 0) {
        FCStopCollectionFaceData();
        return fail("FCCapturePicture");
    }
    FCStopCollectionFaceData();
    FCUninitFaceCollection();

    std::printf("picture saved: %s\n", picture.c_str());
    return 0;
}
