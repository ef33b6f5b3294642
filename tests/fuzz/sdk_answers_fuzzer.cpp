// Fuzz target: arbitrary bytes as the camera SDK's answers, fed through the virtual SDK into
// a whole client pass (start-up, device list, collection start, capture, stop, shut-down).
//
// Input layout (little-endian; missing bytes read as zero):
//   bytes 0-1  the device count that USB_GetDeviceCountEx reports, signed 16-bit
//   bytes 2-3  n, how many of the following bytes are the enumeration answer
//   n bytes    what USB_EnumDevices copies into the caller's USB_DEVICE_INFO array
//   the rest   what USBCAMERA_GET_VIDEO_CAP copies into the caller's USB_VIDEO_CAP array
//
// The one attached camera ("SN-FUZZ") refuses the default video mode, so the start goes on
// with the first mode of the fuzzed capability list. Besides crashes and sanitizer reports,
// the target aborts when an export answers outside its documented results. FC_FUZZ_TRACE set
// in the environment prints what each input got. Runs on the fuzzer's thread only.
#ifndef _WIN32
#include <log4cxx/fileappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#endif
#include <stdlib.h>
#include <usbcamsdk/SimControl.h>
#include <usbcamsdk/USBCamSDK.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "support/Environment.h"
#include "support/FaultInjectingRuntime.h"
#include "support/TemporaryDirectory.h"

using namespace FaceCollection;

namespace {

// Reports a broken promise of the component and ends the process, so that the fuzzer keeps
// the input.
void fail(const char *what, int value) {
    std::fprintf(stderr, "sdk_answers_fuzzer: %s (%d)\n", what, value);
    std::abort();
}

// Ends the process through fail() unless holds.
void require(bool holds, const char *what, int value = 0) {
    if (!holds) fail(what, value);
}

// Reads the input: the header fields and the two answers.
struct SdkAnswers {
    int deviceCount = 0;
    std::vector<std::uint8_t> enumeration;
    std::vector<std::uint8_t> videoCaps;

    SdkAnswers(const std::uint8_t *data, size_t size) {
        std::uint8_t header[4] = {0, 0, 0, 0};
        if (size > 0) std::memcpy(header, data, std::min(size, sizeof header));
        deviceCount = static_cast<std::int16_t>(header[0] | header[1] << 8);
        const size_t rest = size > sizeof header ? size - sizeof header : 0;
        const size_t enumerationSize = std::min<size_t>(header[2] | header[3] << 8, rest);
        const std::uint8_t *body = data + (size - rest);
        enumeration.assign(body, body + enumerationSize);
        videoCaps.assign(body + enumerationSize, body + rest);
    }
};

// What the picture callback saw during one input.
struct PictureWitness {
    int calls = 0;
};

// The client's picture callback: checks the path it is handed and counts the call.
int onPicture(const char *path, int length, void *user) {
    require(path != nullptr && length > 0, "picture callback without a path", length);
    require(static_cast<size_t>(length) == std::strlen(path), "path length mismatch", length);
    require(length <= 259, "picture path longer than 259 bytes", length);
    ++static_cast<PictureWitness *>(user)->calls;
    return 0;
}

// The one camera that is attached while an input runs.
usbsim::CameraSpec attachedCamera() {
    usbsim::CameraSpec camera;
    camera.manufacturer = "Fuzz Maker";
    camera.deviceName = "HD Camera";
    camera.serialNumber = "SN-FUZZ";
    camera.modes = {usbsim::VideoMode{101, 160, 120, {30}}};  // small frames: fast passes
    return camera;
}

// The runtime of the whole run: the POSIX one without the pause after a snapshot.
fctest::FaultInjectingRuntime &runtime() {
    static fctest::FaultInjectingRuntime s_runtime;
    return s_runtime;
}

// The process-wide set-up: data and control directories of the target's own, no real cameras,
// no pause after a snapshot, the component's log to /dev/null, and no SDK log files (its
// directory is a regular file).
void setUpOnce() {
    runtime().skipSleeps();
    services::usePortableRuntime(&runtime());

    // A directory of the target's own, removed when the process ends normally.
    static const fctest::TemporaryDirectory directory("fc-fuzz");
#ifdef _WIN32
    const std::string data = directory.path().string() + "\\";
#else
    const std::string data = directory.path().string() + "/";
#endif
    std::ofstream(data + "USBCameraSDKLog") << "keeps the SDK from writing a log per input";
    fctest::setEnvironment("FC_DATA_DIR", data);
    static const fctest::TemporaryDirectory control("fc-fuzz-control");
    fctest::setEnvironment("USBCAMSIM_CONTROL_DIR", control.path().string());
    fctest::setEnvironment("USBCAMSDK_V4L2", "0");

#ifndef _WIN32
    auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%p %m%n"));
    auto logger = log4cxx::Logger::getLogger("FaceCollection");
    logger->addAppender(
        std::make_shared<log4cxx::FileAppender>(layout, LOG4CXX_STR("/dev/null"), false));
    logger->setLevel(log4cxx::Level::getInfo());
#endif
    // Windows: the library's own writer keeps the records in FaceCollection.log of the
    // target's data directory.
}

// The codes that FCStartCollectionFaceData may leave.
bool isDocumentedStartCode(unsigned int code) {
    return code == FC_OK || code == FC_ERR_CANNOT_START || code == FC_ERR_PREVIEW ||
           code == FC_ERR_VIDEO_MODE;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    setUpOnce();
    usbsim::reset({attachedCamera()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const SdkAnswers answers(data, size);
    usbsim::overrideDeviceCount(answers.deviceCount);
    usbsim::overrideEnumBytes(answers.enumeration);
    usbsim::overrideVideoCapBytes(answers.videoCaps);

    PictureWitness pictures;
    struFaceCollectionMachineInfo info{};
    const int init = FCInitFaceCollection(info, &onPicture, nullptr, &pictures, nullptr);
    require(init == 0 || init == 1, "init result", init);
    require(init == 0 ? FCGetLastError() == FC_OK : FCGetLastError() == FC_ERR_STARTUP, "init code",
            static_cast<int>(FCGetLastError()));

    std::vector<USBDeviceInfo> cameras;
    const bool listed = FCGetCurrTimeDev(cameras);
    require(listed == (init == 0), "device list result", listed);
    require(cameras.size() <= 64, "more than 64 cameras listed", static_cast<int>(cameras.size()));
    require(cameras.size() <= static_cast<size_t>(std::max(answers.deviceCount, 0)),
            "more cameras listed than reported", static_cast<int>(cameras.size()));
    for (const USBDeviceInfo &camera : cameras) {
        require(camera.iDevType == 1 || camera.iDevType == 2 || camera.iDevType == 5,
                "listed device type", camera.iDevType);
        require(camera.strDevManufacturer.size() <= 32, "manufacturer read past its field");
        require(camera.strDevName.size() <= 32, "device name read past its field");
        require(camera.strDevSn.size() <= 310, "serial number read past its field");
    }

    const std::string serial = cameras.empty() ? "SN-FUZZ" : cameras[0].strDevSn;
    const std::string name = cameras.empty() ? "HD Camera" : cameras[0].strDevName;
    const int start = FCStartCollectionFaceData(serial.c_str(), name.c_str());
    const unsigned int startCode = FCGetLastError();
    require(start == 0 || start == -1, "start result", start);
    require(isDocumentedStartCode(startCode), "start code", static_cast<int>(startCode));
    require((start == 0) == (startCode == FC_OK), "start result and code disagree", start);
    require(FCIsCollectingFaceData() == (start == 0), "collecting flag after the start", start);

    const int capture = FCCapturePicture();
    const unsigned int captureCode = FCGetLastError();
    if (start != 0) {
        require(capture == -1 && captureCode == FC_ERR_NOT_COLLECTING, "capture without start",
                capture);
    } else {
        require(
            capture == 0 || captureCode == FC_ERR_PICTURE_PATH || captureCode == FC_ERR_SNAPSHOT,
            "capture code", static_cast<int>(captureCode));
        require((capture == 0) == (captureCode == FC_OK), "capture result and code disagree",
                capture);
    }
    require(pictures.calls == (capture == 0 ? 1 : 0), "picture callbacks", pictures.calls);

    const int stop = FCStopCollectionFaceData();
    require(start == 0 ? stop == 0 && FCGetLastError() == FC_OK
                       : stop == -1 && FCGetLastError() == FC_ERR_NOT_COLLECTING,
            "stop", stop);
    require(FCUninitFaceCollection() == 0 && FCGetLastError() == FC_OK, "uninit");
    require(!FCIsCollectingFaceData(), "collecting after uninit");
    // Back to the bare SDK before returning, so that what it and the runtime recorded for
    // this input is freed within the input: libFuzzer reads more allocations than frees as a
    // possible leak and then scans the heap, which is slow.
    usbsim::reset({attachedCamera()});
    runtime().clearRecords();
    if (std::getenv("FC_FUZZ_TRACE") != nullptr) {
        std::fprintf(stderr, "count %d: init %d, %zu listed, start %d/%u, capture %d/%u\n",
                     answers.deviceCount, init, cameras.size(), start, startCode, capture,
                     captureCode);
    }
    return 0;
}
