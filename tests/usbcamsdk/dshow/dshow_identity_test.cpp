// Identity of DirectShow cameras: device interface paths, serials without one, distinct
// serials across the listing.
#include <gtest/gtest.h>

#include "recorded_dshow.h"
#include "sources/dshow/device_identity.h"
#include "sources/dshow/dshow_scanner.h"

namespace {

using namespace usbcam::dshow;

// For a path that must be refused only the parses field is compared; the remaining values are
// placeholders.
struct PathCase {
    const char *what;
    const char *path;
    bool parses;
    std::uint32_t vid, pid;
    // -1 when the path has no mi_ part, that is for a single-function device.
    int interfaceNumber;
    const char *instance;
    // True only if the instance can serve as a serial: it has no '&' and the device is not
    // composite.
    bool instanceIsSerial;
};

TEST(DevicePathTest, ParsesRealLookingPathsAndRefusesOthers) {
    // The ids are hexadecimal and need four digits each, and the fixed parts match in either case:
    // VID_1BCF gives 0x1bcf and MI_02 gives 2. The instance keeps its own case, as
    // "7&1A2B3C4D&1&0002" shows.
    const PathCase cases[] = {
        {"composite device, function 0, port-based instance",
         R"(\\?\usb#vid_046d&pid_0825&mi_00#6&2b2e5a1b&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)",
         true, 0x046d, 0x0825, 0, "6&2b2e5a1b&0&0000", false},
        {"single-function device with a serial",
         R"(\\?\usb#vid_0c45&pid_6366#SN0123456789#{e5323777-f976-4f5b-9b55-b94699c46e44}\global)",
         true, 0x0c45, 0x6366, -1, "SN0123456789", true},
        {"upper case, function 2",
         R"(\\?\USB#VID_1BCF&PID_2C99&MI_02#7&1A2B3C4D&1&0002#{65E8773D-8F56-11D0-A3B9-00A0C9223196}\GLOBAL)",
         true, 0x1bcf, 0x2c99, 2, "7&1A2B3C4D&1&0002", false},
        {"single-function device without a serial",
         R"(\??\usb#vid_05a3&pid_9331#5&3a1f&0&4#{65e8773d-8f56-11d0-a3b9-00a0c9223196})", true,
         0x05a3, 0x9331, -1, "5&3a1f&0&4", false},
        {"composite device: an instance without '&' is still made by Windows",
         R"(\\?\usb#vid_046d&pid_0825&mi_01#0001#{65e8773d-8f56-11d0-a3b9-00a0c9223196})", true,
         0x046d, 0x0825, 1, "0001", false},
        {"not a USB device",
         R"(\\?\pci#ven_8086&dev_9a19#3&11583659&0&28#{65e8773d-8f56-11d0-a3b9-00a0c9223196})",
         false, 0, 0, -1, "", false},
        {"vendor id of three digits", R"(\\?\usb#vid_46d&pid_0825#ABC#{x})", false, 0, 0, -1, "",
         false},
        {"no product id", R"(\\?\usb#vid_046d#ABC#{x})", false, 0, 0, -1, "", false},
        {"no instance id", R"(\\?\usb#vid_046d&pid_0825)", false, 0, 0, -1, "", false},
        {"empty (Wine)", "", false, 0, 0, -1, "", false},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto parts = parseDevicePath(c.path);
        ASSERT_EQ(parts.has_value(), c.parses);
        // A refused path has no parts to read, and its refusal was checked just above.
        if (!parts) continue;
        EXPECT_EQ(parts->vid, c.vid);
        EXPECT_EQ(parts->pid, c.pid);
        EXPECT_EQ(parts->interfaceNumber, c.interfaceNumber);
        EXPECT_EQ(parts->instanceId, c.instance);
        EXPECT_EQ(parts->instanceIsSerial, c.instanceIsSerial);
    }
}

// The sources are tried in order of how well they identify a device: a serial in the path, then
// the port-based instance, then the name with a number. The instance "6&2B2E5A1B&0&0000" becomes
// "usb-6-2b2e5a1b-0-0000", in lower case with hyphens for '&'. In a name, each run of other
// characters becomes one hyphen and the ends are trimmed, so "  Cam (USB 2.0)!" at position 2
// gives "Cam-USB-2-0-2".
TEST(DeviceIdentityTest, SerialFromThePathTheInstanceOrTheNameAndIndex) {
    struct Case {
        const char *what;
        DeviceEntry entry;
        // Counts only when the entry has neither a usable path nor an index: the third case has
        // index 3 at position 0 and its serial ends in 3.
        int position;
        std::uint32_t vid, pid;
        const char *serial;
    } cases[] = {
        {"serial in the path",
         {"HD Webcam",
          R"(\\?\usb#vid_0c45&pid_6366#SN0123456789#{e5323777-f976-4f5b-9b55-b94699c46e44})",
          "@device:pnp:a", -1},
         0,
         0x0c45,
         0x6366,
         "SN0123456789"},
        {"composite device: the port-based instance",
         {"C920",
          R"(\\?\usb#vid_046d&pid_0825&mi_00#6&2B2E5A1B&0&0000#{65e8773d-8f56-11d0-a3b9-00a0c9223196})",
          "@device:pnp:b", -1},
         0,
         0x046d,
         0x0825,
         "usb-6-2b2e5a1b-0-0000"},
        {"Wine: VFWIndex",
         {"Fake YUYV Camera", "", "@device:cm:x\\video3", 3},
         0,
         kUnknownId,
         kUnknownId,
         "Fake-YUYV-Camera-3"},
        {"no index: position",
         {"  Cam (USB 2.0)!", "", "@device:cm:x\\video0", -1},
         2,
         kUnknownId,
         kUnknownId,
         "Cam-USB-2-0-2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const usbsim::CameraSpec identity = identityOf(c.entry, c.position);
        EXPECT_EQ(identity.vid, c.vid);
        EXPECT_EQ(identity.pid, c.pid);
        EXPECT_EQ(identity.serialNumber, c.serial);
        // The name is passed on untouched, spaces and punctuation included; only the serial is
        // cleaned up.
        EXPECT_EQ(identity.deviceName, c.entry.friendlyName);
        EXPECT_EQ(identity.manufacturer, "");  // DirectShow does not say
        EXPECT_TRUE(identity.modes.empty());
    }
}

// Sets the entry alone and leaves the rest of the recorded device at its defaults, which is enough
// for listing.
recorded::Device device(DeviceEntry entry) {
    recorded::Device device;
    device.entry = std::move(entry);
    return device;
}

TEST(DshowScannerTest, ListsEveryMonikerWithDistinctSerials) {
    // The test shares this object with the scanner, so changing it later alters what the next scan
    // sees.
    auto system = std::make_shared<recorded::System>();
    // Two cameras with one path yield the same serial, which the scanner has to tell apart.
    const std::string path =
        R"(\\?\usb#vid_0c45&pid_6366#SAME#{e5323777-f976-4f5b-9b55-b94699c46e44})";
    system->devices = {
        device({"Cam A", path, "@device:pnp:1", -1}), device({"Cam B", path, "@device:pnp:2", -1}),
        device({"Desk", "", "@device:cm:x\\video0", 0}),
        device({"Not bindable", "", "", 1}),  // no display name: cannot be opened again
    };
    DshowScanner scanner(system);
    // Serials passed in count as taken. "Desk" with index 0 would be "Desk-0", so it becomes
    // "Desk-0-2", just as the second "SAME" becomes "SAME-2".
    const auto cameras = scanner.scan({"Desk-0"});  // a virtual camera has that serial
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "SAME");
    EXPECT_EQ(cameras[1].identity.serialNumber, "SAME-2");
    EXPECT_EQ(cameras[2].identity.serialNumber, "Desk-0-2");
    // The device path is the moniker's display name, not the interface path. The two cameras share
    // the latter, yet their keys must differ.
    EXPECT_EQ(cameras[0].devicePath, "@device:pnp:1");
    EXPECT_NE(cameras[0].key, cameras[1].key);
    EXPECT_EQ(scanner.lastFailure(), 0);

    // A failed listing returns no cameras, just as an empty system would; lastFailure is what
    // tells the two apart.
    system->list = kFail;
    EXPECT_TRUE(scanner.scan({}).empty());
    EXPECT_EQ(scanner.lastFailure(), kFail);
}

}  // namespace
