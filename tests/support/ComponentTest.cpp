#include "ComponentTest.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "Environment.h"
#include "TemporaryDirectory.h"

namespace fctest {

usbsim::CameraSpec camera(const std::string &serial, const std::string &name, std::uint8_t type) {
    usbsim::CameraSpec result;
    result.manufacturer = "Test Maker";
    result.deviceName = name;
    result.serialNumber = serial;
    result.deviceType = type;
    result.modes = {usbsim::VideoMode{101, 1280, 720, {30, 25}},
                    usbsim::VideoMode{101, 640, 480, {30, 15}},
                    usbsim::VideoMode{102, 576, 720, {25}}};
    return result;
}

std::vector<usbsim::RecordedCall> callsOf(usbsim::Operation op) {
    std::vector<usbsim::RecordedCall> matching;
    for (auto &call : usbsim::calls()) {
        if (call.op == op) {
            matching.push_back(call);
        }
    }
    return matching;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const auto &call : usbsim::calls()) {
        names.push_back(usbsim::operationName(call.op));
    }
    return names;
}

USB_DEVICE_INFO deviceRecord(const std::string &serial, std::uint8_t type, std::uint32_t vid,
                             std::uint32_t pid, const std::string &name) {
    USB_DEVICE_INFO device;
    std::memset(&device, 0, sizeof device);
    device.dwSize = sizeof device;
    device.dwVID = vid;
    device.dwPID = pid;
    std::strncpy(device.szManufacturer, "Test Maker", sizeof device.szManufacturer - 1);
    std::strncpy(device.szDeviceName, name.c_str(), sizeof device.szDeviceName - 1);
    std::strncpy(device.szSerialNumber, serial.c_str(), sizeof device.szSerialNumber - 1);
    device.byDeviceType = type;
    return device;
}

void ComponentTest::SetUp() {
    usbsim::recordCalls(true);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name) {
        if (c == '/' || c == ' ') c = '_';
    }
    // One tree per process: the same test may run in several builds at once.
    m_dataDir =
        std::filesystem::temp_directory_path() / ("fc-tests-" + std::to_string(::getpid())) / name;
    removeTree(m_dataDir);
    std::filesystem::create_directories(m_dataDir);
    // Ending with the system's separator, as the data directory service returns it.
    fctest::setEnvironment("FC_DATA_DIR", (m_dataDir / "").string());
    // The SDK's hot-plug watcher and camera list stay away from the user's: a control
    // directory of the test's own beside the data directory, and no real cameras.
    fctest::setEnvironment("USBCAMSIM_CONTROL_DIR", m_dataDir.string() + "-control");
    fctest::setEnvironment("USBCAMSDK_V4L2", "0");
    // Only now, with the test's own data directory set: the first record of the process picks
    // the default log file's place, which must never be the user's real data directory. (It
    // stays open in the first test's directory, which removeTree copes with on Windows.)
    FaceCollection::FCUninitFaceCollection();
    attach({camera("SN-0001")});
}

void ComponentTest::TearDown() {
    FaceCollection::FCUninitFaceCollection();
    usbsim::reset({});
    removeTree(m_dataDir.parent_path());
}

void ComponentTest::attach(const std::vector<usbsim::CameraSpec> &cameras) {
    usbsim::reset(cameras);
    m_log.clear();
}

void ComponentTest::init(HWND window) {
    FaceCollection::struFaceCollectionMachineInfo info{};
    ASSERT_EQ(0, FaceCollection::FCInitFaceCollection(info, &onPicture, &onEvent, this, window));
}

void ComponentTest::startCollection(const std::string &serial, const std::string &name) {
    init();
    ASSERT_EQ(0, FaceCollection::FCStartCollectionFaceData(serial.c_str(), name.c_str()))
        << "code " << FaceCollection::FCGetLastError();
}

int ComponentTest::onPicture(const char *path, int length, void *user) {
    auto *self = static_cast<ComponentTest *>(user);
    self->m_pictures.push_back(
        Picture{path, length, user, std::filesystem::exists(std::filesystem::path(path))});
    return 1;  // ignored by the component
}

int ComponentTest::onEvent(FaceCollection::EventType event, void *user) {
    auto *self = static_cast<ComponentTest *>(user);
    std::lock_guard<std::mutex> lock(self->m_eventMutex);
    self->m_events.push_back(Event{event, user, std::this_thread::get_id()});
    return 7;  // ignored by the component
}

}  // namespace fctest
