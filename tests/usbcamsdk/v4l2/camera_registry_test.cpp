// Real cameras in the registry: identity across rescans, and finding a camera by the serial
// of a login record.
#include "sdk/camera_registry.h"

#include <gtest/gtest.h>

namespace fakev4l2 {
namespace {

using usbcam::AttachedCamera;

// Builds cameras that differ only in serial and key, and feeds them to a CameraRegistry as the
// results of successive scans. One test compares the added and removed lists each replaceReal
// returns; the other looks cameras up by vendor, product and serial. Together they fix when two
// scans show the same camera and when a serial is too ambiguous to name one.
AttachedCamera realCamera(const std::string &serial, const std::string &key) {
    AttachedCamera camera;
    camera.description.vid = 0x046d;
    camera.description.pid = 0x0825;
    camera.description.serialNumber = serial;
    camera.description.modes.clear();
    camera.devicePath = "/dev/video0";
    camera.key = key;
    return camera;
}

TEST(CameraRegistryTest, AChangedIdentityAtTheSameNodeIsAPullOutAndAPlugIn) {
    usbcam::CameraRegistry registry;
    auto changes = registry.replaceReal({realCamera("0001", "/dev/video0@1-1#1.2")});
    ASSERT_EQ(changes.added.size(), 1u);
    const std::uint64_t first = changes.added[0].attachment;

    // An identical rescan must report nothing, or each scan would look like a hot-plug event.
    changes = registry.replaceReal({realCamera("0001", "/dev/video0@1-1#1.2")});
    EXPECT_TRUE(changes.added.empty());
    EXPECT_TRUE(changes.removed.empty());

    // The key is unchanged but the serial differs, so the registry must report the old camera
    // removed, with its old serial, and the new one added under a fresh attachment.
    changes = registry.replaceReal({realCamera("usb-1-1", "/dev/video0@1-1#1.2")});
    ASSERT_EQ(changes.removed.size(), 1u);
    EXPECT_EQ(changes.removed[0].description.serialNumber, "0001");
    ASSERT_EQ(changes.added.size(), 1u);
    EXPECT_EQ(changes.added[0].description.serialNumber, "usb-1-1");
    EXPECT_NE(changes.added[0].attachment, first);
    ASSERT_EQ(registry.attached().size(), 1u);
}

TEST(CameraRegistryTest, ALoginSerialNamesOneCameraOrNone) {
    // As long as the limit of 47 passed to find below, so a request of this length may be a
    // cut-off serial, while the five characters of CAM-1 cannot be and must match exactly.
    const std::string common(47, 'S');
    struct Case {
        const char *what;
        std::vector<std::string> attached;
        std::string requested;
        std::string found;  // empty: none
    } cases[] = {
        {"exact", {"CAM-1", "CAM-12"}, "CAM-1", "CAM-1"},
        {"a shorter request is no prefix", {"CAM-12"}, "CAM-1", ""},
        {"the field names one longer serial", {common + "A"}, common, common + "A"},
        {"two serials agree in the field", {common + "A", common + "B"}, common, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        usbcam::CameraRegistry registry;
        std::vector<AttachedCamera> real;
        for (std::size_t i = 0; i < c.attached.size(); ++i)
            real.push_back(realCamera(c.attached[i], "key" + std::to_string(i)));
        registry.replaceReal(real);
        // With two serials sharing the first 47 characters, find has to return null rather than
        // pick either camera.
        const AttachedCamera *found = registry.find(0x046d, 0x0825, c.requested, 47);
        if (c.found.empty()) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->description.serialNumber, c.found);
        }
    }
}

}  // namespace
}  // namespace fakev4l2
