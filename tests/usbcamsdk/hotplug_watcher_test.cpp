// The hot-plug watcher compiled in, with a handler of the test's own: every request that
// reaches the inbox is claimed, also when the kernel's event queue overflowed on the way.
#include "hotplug/hotplug_watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>

#include "hotplug/control_dir.h"
#include "hotplug/process_listing.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "support/TemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;

// Counts the requests handled; the first one waits until the test opens the gate.
class GatedHandler {
  public:
    usbcam::HotplugReply handle(const usbcam::HotplugRequest &) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++handled_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        usbcam::HotplugReply reply;
        reply.ok = true;
        return reply;
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until count requests were handled; false when they were not within the bound.
    bool waitFor(int count, std::chrono::seconds bound) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return handled_ >= count; });
    }
    int handled() {
        std::lock_guard<std::mutex> lock(mutex_);
        return handled_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int handled_ = 0;
    bool open_ = false;
};

int maxQueuedEvents() {
    std::ifstream in("/proc/sys/fs/inotify/max_queued_events");
    int value = 0;
    in >> value;
    return value;
}

TEST(HotplugWatcherTest, RequestsLostInAnOverflowedEventQueueAreClaimedAllTheSame) {
    const int queue = maxQueuedEvents();
    if (queue <= 0 || queue > 200000) GTEST_SKIP() << "inotify queue of " << queue << " events";
    fctest::TemporaryDirectory control("watcher-overflow");
    GatedHandler handler;
    usbcam::SdkLog log;
    auto started = usbcam::HotplugWatcher::start(
        control.path().string(),
        [&](const usbcam::HotplugRequest &request) { return handler.handle(request); },
        [] { return std::vector<usbsim::CameraSpec>(); }, log);
    ASSERT_TRUE(started.ok()) << started.message();
    std::unique_ptr<usbcam::HotplugWatcher> watcher = std::move(started).value();

    usbcam::HotplugRequest request;
    request.action = usbcam::HotplugRequest::Action::Unplug;
    request.serialNumber = "GATE-1";
    const std::string text = usbcam::encodeRequest(request);
    ASSERT_TRUE(
        usbcam::writeFileAtomically(watcher->directory(), usbcam::newRequestFileName(), text).ok());
    ASSERT_TRUE(handler.waitFor(1, 30s)) << "the first request holds the watcher";
    // Each request file makes two events (written, renamed into place): well past the queue.
    const int requests = queue / 2 + 2000;
    for (int i = 1; i < requests; ++i) {
        ASSERT_TRUE(
            usbcam::writeFileAtomically(watcher->directory(), usbcam::newRequestFileName(), text)
                .ok());
    }
    handler.open();
    EXPECT_TRUE(handler.waitFor(requests, 60s))
        << handler.handled() << " of " << requests << " requests were claimed";
}

// The inbox that a process removes at its end is its own: what was put at its name instead (a
// link to a directory, another directory) keeps its files.
TEST(HotplugWatcherTest, AnInboxSwappedForAnotherDirectoryIsNotEmptied) {
    enum class Swap { Link, Directory };
    for (const Swap swap : {Swap::Link, Swap::Directory}) {
        SCOPED_TRACE(swap == Swap::Link ? "a link" : "a directory");
        fctest::TemporaryDirectory control("watcher-swap");
        fctest::TemporaryDirectory victim("watcher-victim");
        std::ofstream(victim.path() / "lock");
        std::ofstream(victim.path() / "precious.txt") << "kept";
        usbcam::SdkLog log;
        auto started = usbcam::HotplugWatcher::start(
            control.path().string(),
            [](const usbcam::HotplugRequest &) { return usbcam::HotplugReply{}; },
            [] { return std::vector<usbsim::CameraSpec>(); }, log);
        ASSERT_TRUE(started.ok()) << started.message();
        std::unique_ptr<usbcam::HotplugWatcher> watcher = std::move(started).value();
        const std::filesystem::path inbox = watcher->directory();
        std::filesystem::rename(inbox, control.path() / "moved-away");
        if (swap == Swap::Link) {
            std::filesystem::create_directory_symlink(victim.path(), inbox);
        } else {
            std::filesystem::create_directory(inbox);
            std::filesystem::copy(victim.path(), inbox);
        }
        watcher.reset();
        const std::filesystem::path kept = swap == Swap::Link ? victim.path() : inbox;
        EXPECT_TRUE(std::filesystem::exists(kept / "precious.txt")) << "emptied";
        EXPECT_TRUE(std::filesystem::exists(kept / "lock")) << "emptied";
        EXPECT_TRUE(std::filesystem::exists(victim.path() / "precious.txt"));
    }
}

// A list query whose answer throws (out of memory) is dropped and logged; the watcher goes on
// and answers the next one.
TEST(HotplugWatcherTest, AQueryThatThrowsIsDroppedAndTheWatcherGoesOn) {
    fctest::TemporaryDirectory control("watcher-throw");
    fctest::TemporaryDirectory logs("watcher-log");
    usbcam::SdkLog log;
    ASSERT_EQ(0u, log.open(3, logs.path().string(), false));
    std::mutex mutex;
    std::condition_variable changed;
    int listed = 0;
    auto started = usbcam::HotplugWatcher::start(
        control.path().string(),
        [](const usbcam::HotplugRequest &) { return usbcam::HotplugReply{}; },
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            changed.notify_all();
            if (++listed == 1) throw std::bad_alloc();
            return std::vector<usbsim::CameraSpec>();
        },
        log);
    ASSERT_TRUE(started.ok()) << started.message();
    std::unique_ptr<usbcam::HotplugWatcher> watcher = std::move(started).value();
    for (int query = 1; query <= 2; ++query) {
        ASSERT_TRUE(
            usbcam::writeFileAtomically(watcher->directory(), usbcam::newQueryFileName(), "{}\n")
                .ok());
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return listed >= query; }))
            << "query " << query << " was not answered";
    }
    watcher.reset();
    std::ifstream in(log.path());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("ERROR hot-plug watcher: a file of the inbox was dropped: out of memory"),
              std::string::npos)
        << text;
}

// liveInboxes, the tools' view of the control directory, for each kind of entry at each kind of
// inbox name: an inbox whose lock is held is listed (when its name is listed) and kept; one whose
// lock is free belongs to an ended process and goes; one without a lock file is being made or
// removed and stays, but for an empty ".gone-" inbox, which its owner could not remove; a link
// under an inbox's name goes, and what it points to keeps every file.
TEST(HotplugWatcherTest, LiveInboxesListsTheHeldAndClearsWhatEndedProcessesLeft) {
    enum class Entry { HeldLock, FreeLock, NoLock, NoLockButAFile, Link };
    struct Case {
        const char *name;
        Entry entry;
        bool listed;
        bool remains;
    };
    const Case cases[] = {
        {"proc-7-1", Entry::HeldLock, true, true},
        {"proc-7-1", Entry::FreeLock, false, false},
        {"proc-7-1", Entry::NoLock, false, true},
        {"proc-7-1", Entry::Link, false, false},
        {".proc-7-1", Entry::HeldLock, false, true},
        {".proc-7-1", Entry::FreeLock, false, false},
        {".proc-7-1", Entry::NoLock, false, true},
        {".proc-7-1", Entry::Link, false, false},
        {".gone-proc-7-1", Entry::HeldLock, false, true},
        {".gone-proc-7-1", Entry::FreeLock, false, false},
        {".gone-proc-7-1", Entry::NoLock, false, false},
        {".gone-proc-7-1", Entry::NoLockButAFile, false, true},
        {".gone-proc-7-1", Entry::Link, false, false},
        {"not-an-inbox", Entry::FreeLock, false, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(std::string(test.name) + ", entry " +
                     std::to_string(static_cast<int>(test.entry)));
        fctest::TemporaryDirectory control("live-inboxes");
        fctest::TemporaryDirectory victim("live-inboxes-victim");
        const std::filesystem::path inbox = control.path() / test.name;
        std::optional<usbcam::Result<usbcam::FileLock>> held;
        if (test.entry == Entry::Link) {
            std::ofstream(victim.path() / "lock");
            std::ofstream(victim.path() / "precious.txt") << "kept";
            std::filesystem::create_directory_symlink(victim.path(), inbox);
        } else {
            std::filesystem::create_directory(inbox);
            if (test.entry == Entry::HeldLock) {
                held.emplace(usbcam::lockNewFile((inbox / "lock").string()));
                ASSERT_TRUE(held->ok()) << held->message();
            } else if (test.entry == Entry::FreeLock) {
                std::ofstream(inbox / "lock");
            }
            if (test.entry != Entry::NoLock) std::ofstream(inbox / "reply.txt") << "left";
        }

        const std::vector<usbcam::LiveInbox> live = usbcam::liveInboxes(control.path().string());

        ASSERT_EQ(live.size(), test.listed ? 1u : 0u);
        if (test.listed) {
            EXPECT_EQ(live[0].pid, 7);
            EXPECT_EQ(live[0].path, inbox.string());
        }
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(inbox)), test.remains);
        if (test.entry == Entry::Link) {
            EXPECT_TRUE(std::filesystem::exists(victim.path() / "precious.txt"));
            EXPECT_TRUE(std::filesystem::exists(victim.path() / "lock"));
        }
    }
}

}  // namespace
