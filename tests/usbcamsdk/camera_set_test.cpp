// The camera set on its own, over a fake back end of real cameras: what a rescan reports, and a
// real camera whose stream failed staying away until it is plugged in again.
#include "sdk/camera_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/sdk_log.h"

namespace {

using usbcam::AttachedCamera;
using usbcam::CameraSet;
using usbcam::RealCameraAccess;
using usbcam::RealCameraChanges;
using usbcam::ScannedCamera;

// What the fake back end lists, and what the set asked of it.
struct FakeSystem {
    bool on = true;
    std::vector<ScannedCamera> attached;
    std::set<std::string> lastTaken;
    int made = 0;
};

class FakeRealCameras : public usbcam::RealCameras {
  public:
    explicit FakeRealCameras(std::shared_ptr<FakeSystem> system) : system_(std::move(system)) {}
    std::vector<ScannedCamera> scan(const std::set<std::string> &taken) override {
        system_->lastTaken = taken;
        return system_->attached;
    }
    std::unique_ptr<usbcam::CameraSource> makeSource(const std::string &) override {
        return nullptr;
    }
    std::vector<std::string> notes() const override { return {"fake cameras"}; }
    std::string monitorRoot() const override { return "/fake/sys"; }

  private:
    std::shared_ptr<FakeSystem> system_;
};

ScannedCamera scanned(const std::string &serial, const std::string &key) {
    ScannedCamera camera;
    camera.identity.vid = 0x1234;
    camera.identity.pid = 0x5678;
    camera.identity.serialNumber = serial;
    camera.devicePath = "/dev/video-" + serial;
    camera.key = key;
    return camera;
}

usbsim::CameraSpec virtualCamera(const std::string &serial) {
    usbsim::CameraSpec camera;
    camera.serialNumber = serial;
    return camera;
}

std::vector<std::string> serials(const std::vector<AttachedCamera> &cameras) {
    std::vector<std::string> names;
    for (const AttachedCamera &camera : cameras)
        names.push_back(camera.description.serialNumber + (camera.real ? " real" : " virtual"));
    return names;
}

class CameraSetTest : public ::testing::Test {
  protected:
    CameraSetTest() : set_(log_, access()) {}

    RealCameraAccess access() {
        RealCameraAccess access;
        access.on = [system = system_] { return system->on; };
        access.offNote = [] { return std::string("fake cameras are off"); };
        access.make = [system = system_] {
            ++system->made;
            return std::make_unique<FakeRealCameras>(system);
        };
        return access;
    }
    std::vector<std::string> attached() { return serials(set_.registry().attached()); }

    const std::shared_ptr<FakeSystem> system_ = std::make_shared<FakeSystem>();
    usbcam::SdkLog log_;  // closed: the lines go nowhere
    CameraSet set_;
};

TEST_F(CameraSetTest, ARescanReportsWhatCameAndWentAndLeavesVirtualSerialsAlone) {
    set_.replaceVirtual({virtualCamera("V1")});
    system_->attached = {scanned("R1", "k1")};
    set_.start();
    EXPECT_EQ((std::set<std::string>{"V1"}), system_->lastTaken) << "virtual serials are taken";
    EXPECT_EQ((std::vector<std::string>{"R1 real", "V1 virtual"}), attached());
    EXPECT_TRUE(set_.realOn());
    EXPECT_EQ("/fake/sys", set_.monitorRoot());

    system_->attached = {scanned("R2", "k2")};
    const RealCameraChanges changes = set_.rescan();
    EXPECT_EQ((std::vector<std::string>{"R2 real"}), serials(changes.added));
    EXPECT_EQ((std::vector<std::string>{"R1 real"}), serials(changes.removed));
    EXPECT_EQ("/dev/video-R2", set_.deviceNode("R2"));
    EXPECT_EQ("", set_.deviceNode("R1"));

    // Started again (a second USB_Init): the back end made at the first start is kept.
    set_.start();
    EXPECT_EQ(1, system_->made);
}

TEST_F(CameraSetTest, RealCamerasThatAreOffAreNeitherMadeNorScanned) {
    system_->on = false;
    system_->attached = {scanned("R1", "k1")};
    set_.start();
    EXPECT_FALSE(set_.realOn());
    EXPECT_TRUE(set_.rescan().added.empty());
    EXPECT_EQ(0, system_->made);
    EXPECT_TRUE(attached().empty());
}

TEST_F(CameraSetTest, ACameraWhoseStreamFailedStaysAwayUntilItIsPluggedInAgain) {
    system_->attached = {scanned("R1", "k1"), scanned("R2", "k2")};
    set_.start();
    ASSERT_EQ((std::vector<std::string>{"R1 real", "R2 real"}), attached());

    set_.streamFailed(AttachedCamera(set_.registry().attached().front()));
    EXPECT_EQ((std::vector<std::string>{"R2 real"}), attached());
    // Still listed under the same key: it stays away, and nothing is reported.
    RealCameraChanges changes = set_.rescan();
    EXPECT_TRUE(changes.added.empty());
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_EQ((std::vector<std::string>{"R2 real"}), attached());

    // Plugged in again: the kernel gives it a new key, and it is back.
    system_->attached = {scanned("R1", "k1b"), scanned("R2", "k2")};
    changes = set_.rescan();
    EXPECT_EQ((std::vector<std::string>{"R1 real"}), serials(changes.added));

    // Failed again, then gone from the listing for one scan: back under its old key after.
    set_.streamFailed(AttachedCamera(set_.registry().attached().front()));
    system_->attached = {scanned("R2", "k2")};
    set_.rescan();
    system_->attached = {scanned("R1", "k1b"), scanned("R2", "k2")};
    changes = set_.rescan();
    EXPECT_EQ((std::vector<std::string>{"R1 real"}), serials(changes.added));
}

}  // namespace
