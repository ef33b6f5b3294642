// The real-camera hot-plug monitor over a fake sysfs tree (inotify: no udev daemon here).
#include "sources/real_camera_monitor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>

#include "fake_sysfs.h"
#include "support/TemporaryDirectory.h"

namespace fakev4l2 {
namespace {

// Counts the monitor's callbacks, which may come from another thread than the test's. The count
// only grows and waitFor tests for "at least", so a report that arrives before the wait is not
// missed; a test that wants an exact number has to ask count() afterwards.
class Changes {
  public:
    void add() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool waitFor(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(RealCameraMonitorTest, ReportsNodesComingAndGoingOnceABurstHasSettled) {
    if (std::filesystem::exists(usbcam::RealCameraMonitor::kUdevControl))
        GTEST_SKIP() << "a udev daemon runs here: the monitor listens to udev, not to files";
    FakeSysfs sysfs;
    // The callback refers to this object and the monitor to the log. Both are declared before the
    // monitor and so outlive it, also when an ASSERT leaves the test early.
    Changes changes;
    usbcam::SdkLog log;
    std::string description;
    auto monitor = usbcam::RealCameraMonitor::start(
        sysfs.root(), [&] { changes.add(); }, log, description);
    ASSERT_TRUE(monitor) << description;
    EXPECT_NE(description.find("inotify on /dev"), std::string::npos) << description;

    FakeUsbDevice camera;
    sysfs.addNode("video0", camera, "1.0", 0);
    sysfs.addNode("video1", camera, "1.0", 1);  // one plug: two nodes at once
    ASSERT_TRUE(changes.waitFor(1));
    // waitFor(1) returns at the first report and cannot see a second one. Three settling times
    // more give the second node the chance to cause a report of its own, which would make the
    // count 2.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(3 * usbcam::RealCameraMonitor::kSettleMs));
    EXPECT_EQ(changes.count(), 1) << "a burst of events is reported once";

    sysfs.removeUsbDevice(camera);
    EXPECT_TRUE(changes.waitFor(2));
    monitor.reset();  // stops and joins
}

// A rescan that throws (out of memory) is written to the SDK log and does not end the monitor,
// nor the process: the next change is reported again.
TEST(RealCameraMonitorTest, ARescanThatThrowsIsLoggedAndTheNextChangeIsReported) {
    if (std::filesystem::exists(usbcam::RealCameraMonitor::kUdevControl))
        GTEST_SKIP() << "a udev daemon runs here: the monitor listens to udev, not to files";
    FakeSysfs sysfs;
    Changes changes;
    fctest::TemporaryDirectory logs("monitor-log");
    usbcam::SdkLog log;
    ASSERT_EQ(0u, log.open(3, logs.path().string(), false));
    std::string description;
    auto monitor = usbcam::RealCameraMonitor::start(
        sysfs.root(),
        [&] {
            // Counted before the throw, so that waitFor(1) wakes although the callback fails. On
            // the second call the count is already 2 and nothing is thrown.
            changes.add();
            if (changes.count() == 1) throw std::bad_alloc();
        },
        log, description);
    ASSERT_TRUE(monitor) << description;
    FakeUsbDevice camera;
    sysfs.addNode("video0", camera, "1.0", 0);
    // Waiting here keeps the two changes apart; an entry removed at once could fall into the same
    // burst and be reported together with its arrival.
    ASSERT_TRUE(changes.waitFor(1));
    sysfs.removeUsbDevice(camera);
    EXPECT_TRUE(changes.waitFor(2)) << "the monitor ended with the failure";
    // Stops and joins the monitor before the log is read, so the line about the failed rescan has
    // been written by then.
    monitor.reset();
    std::ifstream in(log.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("ERROR real-camera monitor: a rescan of the real cameras failed: out of "
                        "memory"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace fakev4l2
