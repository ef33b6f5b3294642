// Enumeration of real cameras from sysfs layouts and their capture nodes.
#include "sources/v4l2/sysfs_scan.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <fstream>

#include "fake_device_io.h"
#include "fake_sysfs.h"

namespace fakev4l2 {
namespace {

// Checks how SysfsScanner turns video4linux nodes into a list of cameras with USB identities. A
// test lays out USB devices and nodes in a fake sysfs tree and scripts the matching /dev nodes in
// a FakeDeviceIo, and the scanner sees both through that one object. A node therefore has to be
// given the same name on both sides. The fixture's scanner lives for a whole test, so tests that
// scan more than once also check which names it keeps between scans.
FakeFormat mjpeg640() { return FakeFormat{V4L2_PIX_FMT_MJPEG, {FakeSize{640, 480, {30}}}, false}; }

class SysfsScanTest : public ::testing::Test {
  protected:
    // A UVC camera: capture node (index 0) and metadata node (index 1) on interface 1.0.
    void addUvcCamera(const FakeUsbDevice &device, const std::string &captureNode,
                      const std::string &metadataNode) {
        sysfs_.addNode(captureNode, device, "1.0", 0);
        io_->camera("/dev/" + captureNode).formats = {mjpeg640()};
        // An empty metadataNode stands for a camera with a capture node only.
        if (!metadataNode.empty()) {
            sysfs_.addNode(metadataNode, device, "1.0", 1);
            // Only the capabilities mark this node as metadata; it belongs to the same USB
            // interface as the capture node.
            io_->camera("/dev/" + metadataNode).deviceCaps = V4L2_CAP_META_CAPTURE;
        }
    }
    // The argument holds serials already in use elsewhere, which no scanned camera may report.
    std::vector<usbcam::ScannedCamera> scan(const std::set<std::string> &taken = {}) {
        return scanner_.scan(taken);
    }

    // The order of these members matters: io_ is built from the root of sysfs_, and scanner_ from
    // io_.
    FakeSysfs sysfs_;
    std::shared_ptr<FakeDeviceIo> io_ = std::make_shared<FakeDeviceIo>(sysfs_.root());
    usbcam::SysfsScanner scanner_{io_};
};

TEST_F(SysfsScanTest, ACameraWithAMetadataNodeIsOneCameraWithItsUsbIdentity) {
    FakeUsbDevice device;
    // The metadata node may come first in numbering: the capture node is told by its caps.
    addUvcCamera(device, "video1", "video0");
    const auto cameras = scan();
    ASSERT_EQ(cameras.size(), 1u);
    const auto &camera = cameras[0];
    EXPECT_EQ(camera.devicePath, "/dev/video1");
    EXPECT_EQ(camera.identity.vid, 0x046du);
    EXPECT_EQ(camera.identity.pid, 0x0825u);
    EXPECT_EQ(camera.identity.manufacturer, "Example Optics");
    EXPECT_EQ(camera.identity.deviceName, "Desk Camera");
    EXPECT_EQ(camera.identity.serialNumber, "DESK-0001");
    EXPECT_EQ(camera.identity.deviceType, 1);
    EXPECT_EQ(io_->openFiles(), 0) << "probing closes what it opened";
}

TEST_F(SysfsScanTest, TwoIdenticalCamerasWithoutSerialsGetDistinctNamesThatSurviveReplugging) {
    FakeUsbDevice left;
    // A device without a serial is named by its port, as "usb-" and the port path.
    left.serial.reset();
    left.port = "1-1.2";
    FakeUsbDevice right = left;
    right.port = "1-1.3";
    right.devnum = 3;
    addUvcCamera(left, "video0", "video1");
    addUvcCamera(right, "video2", "video3");
    auto cameras = scan();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "usb-1-1.2");
    EXPECT_EQ(cameras[1].identity.serialNumber, "usb-1-1.3");

    // Pulled out and plugged into the same port: a new device number, the same name.
    sysfs_.removeUsbDevice(right);
    // The device number goes from 3 to 9 while the port stays 1-1.3, so a name derived from the
    // number would fail the last check.
    right.devnum = 9;
    addUvcCamera(right, "video2", "video3");
    cameras = scan();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[1].identity.serialNumber, "usb-1-1.3");
}

// Two cameras share a serial with each other and the third shares one with the set passed to scan.
// As the first two appear in the same scan, neither has an earlier claim and both lose the serial.
TEST_F(SysfsScanTest, SerialsSharedByTwoCamerasOrWithAVirtualCameraAreReplaced) {
    FakeUsbDevice first;
    first.serial = "SAME";
    FakeUsbDevice second = first;
    second.port = "2-1";
    FakeUsbDevice third = first;
    third.port = "1-4";
    third.serial = "VCAM0001";
    addUvcCamera(first, "video0", "");
    addUvcCamera(second, "video2", "");
    addUvcCamera(third, "video4", "");
    const auto cameras = scan({"VCAM0001"});
    ASSERT_EQ(cameras.size(), 3u);
    std::set<std::string> serials;
    for (const auto &camera : cameras) serials.insert(camera.identity.serialNumber);
    // Comparing sets also proves the names distinct, since a repeated name would leave fewer than
    // three elements.
    EXPECT_EQ(serials, (std::set<std::string>{"usb-1-1", "usb-2-1", "usb-1-4"}));
}

TEST_F(SysfsScanTest, DeviceTypeTellsAudioAndInfraredCameras) {
    FakeUsbDevice withMicrophone;
    withMicrophone.serial = "MIC";
    addUvcCamera(withMicrophone, "video0", "video1");
    // A second interface beside the video one on 1.0 is what moves the device type from 1 to 2.
    sysfs_.addInterface(withMicrophone, "1.2", "01");
    FakeUsbDevice infrared;
    infrared.port = "1-2";
    infrared.serial = "IR";
    addUvcCamera(infrared, "video2", "");
    // This replaces the MJPEG format that addUvcCamera set, so it has to come after that call.
    // With only grey formats left, the type becomes 5.
    io_->camera("/dev/video2").formats = {FakeFormat{V4L2_PIX_FMT_GREY, {FakeSize{}}, false},
                                          FakeFormat{V4L2_PIX_FMT_Y16, {FakeSize{}}, false}};
    const auto cameras = scan();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "MIC");
    EXPECT_EQ(cameras[0].identity.deviceType, 2);
    EXPECT_EQ(cameras[1].identity.serialNumber, "IR");
    EXPECT_EQ(cameras[1].identity.deviceType, 5);
}

TEST_F(SysfsScanTest, OutputNodesAreSkippedAndUnreadableCaptureNodesAreListed) {
    FakeUsbDevice output;
    output.serial = "OUT";
    addUvcCamera(output, "video0", "");
    // The output node is otherwise set up like a capture node, so its capabilities alone keep it
    // off the list.
    io_->camera("/dev/video0").deviceCaps = V4L2_CAP_VIDEO_OUTPUT;
    FakeUsbDevice locked;
    locked.port = "1-3";
    locked.serial = "LOCKED";
    addUvcCamera(locked, "video2", "video3");
    // With neither node open to the scanner, capabilities can't tell capture from metadata, and
    // the index from sysfs has to decide. The camera is still listed, so that a user can learn of
    // the missing permission when opening it.
    io_->camera("/dev/video2").openErrno = EACCES;
    io_->camera("/dev/video3").openErrno = EACCES;
    const auto cameras = scan();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "LOCKED");
    EXPECT_EQ(cameras[0].devicePath, "/dev/video2") << "the index-0 node of the interface";
}

// The tree is built by hand here because addNode places a node on an interface such as 1.0, while
// this node's device link leads straight to the USB device.
TEST_F(SysfsScanTest, ANodeLinkedToTheUsbDeviceItselfTakesItsIdentity) {
    namespace fs = std::filesystem;
    FakeUsbDevice device;
    device.serial = "DIRECT";
    const fs::path usb = sysfs_.addUsbDevice(device);
    const fs::path node = usb / "video4linux" / "video0";
    fs::create_directories(node);
    std::ofstream(node / "uevent") << "DEVNAME=video0\n";
    fs::create_directory_symlink(usb, node / "device");
    fs::create_directory_symlink(node, fs::path(sysfs_.root()) / "class/video4linux/video0");
    io_->camera("/dev/video0").formats = {mjpeg640()};
    const auto cameras = scan();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "DIRECT");
    EXPECT_EQ(cameras[0].identity.vid, 0x046du);
}

// A missing sysfs root gives an empty list, not an error, and so does a node that has no USB
// device behind it.
TEST_F(SysfsScanTest, ANonUsbNodeAndAMissingTreeGiveNoCamera) {
    usbcam::SysfsScanner nowhere(std::make_shared<FakeDeviceIo>("/nonexistent/sysfs"));
    EXPECT_TRUE(nowhere.scan({}).empty());
    std::filesystem::create_directories(std::filesystem::path(sysfs_.root()) /
                                        "devices/platform/cam0");
    std::filesystem::create_directory_symlink(
        std::filesystem::path(sysfs_.root()) / "devices/platform/cam0",
        std::filesystem::path(sysfs_.root()) / "class/video4linux/video7");
    EXPECT_TRUE(scan().empty());
}

// Cheap twins report the same serial: the one attached first keeps it while it stays
// attached, whatever is plugged in beside it; the newcomer is named by its port.
TEST_F(SysfsScanTest, ATwinPluggedInBesideACameraLeavesItsNameAlone) {
    FakeUsbDevice first;
    first.serial = "0001";
    first.port = "1-1.2";
    FakeUsbDevice twin = first;
    twin.port = "1-1.3";
    twin.devnum = 5;
    addUvcCamera(first, "video0", "video1");
    auto cameras = scan();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "0001");

    // The same scanner runs again, so it can know that "0001" was given to the first camera before
    // the twin came.
    addUvcCamera(twin, "video2", "video3");
    cameras = scan();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "0001") << "kept while attached";
    EXPECT_EQ(cameras[1].identity.serialNumber, "usb-1-1.3");

    // The first one pulled out: the twin keeps its port name; plugged in again, the first
    // one gets its serial back.
    sysfs_.removeUsbDevice(first);
    cameras = scan();
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "usb-1-1.3");
    // The first camera returns with another device number but on its old port, and gets "0001"
    // back because the twin is still named by its port.
    first.devnum = 9;
    addUvcCamera(first, "video0", "video1");
    cameras = scan();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].identity.serialNumber, "0001");
    EXPECT_EQ(cameras[1].identity.serialNumber, "usb-1-1.3");
}

// A login record holds 47 bytes of a serial: serials that agree in them are duplicates.
TEST_F(SysfsScanTest, SerialsThatAgreeWithinTheLoginFieldAreDuplicates) {
    // This string fills the login field exactly, so whatever is appended to it lies outside the
    // compared part.
    const std::string common(usbcam::kSerialFieldLength, 'S');
    struct Case {
        const char *what;
        std::string first, second;
        bool duplicates;
    } cases[] = {
        {"62 bytes, differing after byte 47", common + "AAAAAAAAAAAAAAA",
         common + "BBBBBBBBBBBBBBB", true},
        {"differing within the field", "A" + common.substr(1) + "XX", "B" + common.substr(1) + "XX",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own tree and scanner, so names remembered from one case can't affect
        // the next.
        FakeSysfs sysfs;
        auto io = std::make_shared<FakeDeviceIo>(sysfs.root());
        usbcam::SysfsScanner scanner(io);
        FakeUsbDevice one;
        one.serial = c.first;
        FakeUsbDevice two = one;
        two.serial = c.second;
        two.port = "2-1";
        for (const auto &[device, node] : {std::pair{one, "video0"}, std::pair{two, "video2"}}) {
            sysfs.addNode(node, device, "1.0", 0);
            io->camera(std::string("/dev/") + node).formats = {mjpeg640()};
        }
        const auto cameras = scanner.scan({});
        ASSERT_EQ(cameras.size(), 2u);
        if (c.duplicates) {
            // Both cameras lose the serial, as they show up in the same scan.
            EXPECT_EQ(cameras[0].identity.serialNumber, "usb-1-1");
            EXPECT_EQ(cameras[1].identity.serialNumber, "usb-2-1");
        } else {
            // A serial that is unique within the field is reported whole, here 49 bytes, and not
            // cut to the 47 that were compared.
            EXPECT_EQ(cameras[0].identity.serialNumber, c.first);
            EXPECT_EQ(cameras[1].identity.serialNumber, c.second);
        }
    }
}

}  // namespace
}  // namespace fakev4l2
