// ComponentTest.h - fixture for tests of the component over the virtual camera SDK.
//
// Every test starts from a shut-down component, a fresh data directory (FC_DATA_DIR) and
// control directory (USBCAMSIM_CONTROL_DIR), no real cameras (USBCAMSDK_V4L2=0) and the
// virtual cameras it asks for, with the record of SDK calls turned on and empty, and an empty
// record of log records.
#ifndef TESTS_SUPPORT_COMPONENTTEST_H
#define TESTS_SUPPORT_COMPONENTTEST_H

#include <gtest/gtest.h>
#include <usbcamsdk/SimControl.h>
#include <usbcamsdk/USBCamSDK.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FaceCollection/FaceCollection.h"
#include "FaceCollection/USBOperator.h"
#include "LogCapture.h"
#include "fc/common/component_path.h"

namespace FaceCollection {

// Reaches the private steps of the operator.
struct USBOperatorInspector {
    static USBOperator &op() { return *USBOperator::getInstance(); }
    static std::string makeTempFacePicturePath() { return op().makeTempFacePicturePath(); }
    static void deleteDirectory(const std::string &dir) { op().deleteDirectory(dir); }
    // Takes the snapshot directory that a test laid out for the component's own, as if the
    // component had made it, so that the purge empties it instead of moving it aside.
    static void adoptSnapshotDirectory() {
        op().recordSnapshotDirectory(services::componentDataDirectory());
    }
    static void getCamVideoCap(int handle) { op().getCamVideoCap(handle); }
    static void AddEnumDevice(USB_DEVICE_INFO *device) { op().AddEnumDevice(device); }
};

}  // namespace FaceCollection

namespace fctest {

using FaceCollection::USBOperatorInspector;

// A camera that accepts the default video mode of any device name but "UVC Camera".
usbsim::CameraSpec camera(const std::string &serial, const std::string &name = "HD Camera",
                          std::uint8_t type = 1);

// The records of one kind of SDK call, in order.
std::vector<usbsim::RecordedCall> callsOf(usbsim::Operation op);
// Names of every SDK call received, in order ("USB_Login", ...).
std::vector<std::string> callNames();

// Reads a plain record back from recorded bytes.
template <typename Record>
Record recordFrom(const std::vector<std::uint8_t> &bytes) {
    Record record;
    std::memset(&record, 0, sizeof record);
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

// An enumerated device record as the SDK would fill it.
USB_DEVICE_INFO deviceRecord(const std::string &serial, std::uint8_t type = 1,
                             std::uint32_t vid = 0x1d6b, std::uint32_t pid = 0x0102,
                             const std::string &name = "HD Camera");

class ComponentTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the attached cameras (the component is shut down at that moment).
    void attach(const std::vector<usbsim::CameraSpec> &cameras);
    // FCInitFaceCollection with the fixture's callbacks; expects success.
    void init(HWND window = nullptr);
    // init, then a collection on the camera with this serial and name; expects success.
    void startCollection(const std::string &serial, const std::string &name = "HD Camera");

    std::filesystem::path dataDir() const { return m_dataDir; }
    std::filesystem::path snapshotDir() const { return m_dataDir / "snapshot"; }

    static int onPicture(const char *path, int length, void *user);
    static int onEvent(FaceCollection::EventType event, void *user);

    struct Picture {
        std::string path;
        int length;
        void *user;
        bool existed;
    };
    struct Event {
        FaceCollection::EventType event;
        void *user;
        std::thread::id thread;
    };
    std::vector<Picture> m_pictures;
    std::vector<Event> m_events;
    std::mutex m_eventMutex;
    LogCapture m_log;

  private:
    std::filesystem::path m_dataDir;
};

}  // namespace fctest

#endif  // TESTS_SUPPORT_COMPONENTTEST_H
