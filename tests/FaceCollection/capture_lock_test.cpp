// The capture lock "snapshot.lock" in the data directory: whatever is planted under its name
// is replaced by a private regular file, never followed, and a lock that cannot be taken stops
// the capture with an error record instead of letting it run unlocked.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::SizeIs;

// Puts unexpected things under the lock's name and checks the capture that follows. The captures
// go through the exported functions with a test runtime installed that skips the sleeps.
// Afterwards the tests look at the file system, the log, the simulator's calls and the pictures
// handed to the callback.
class CaptureLockTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
    }
    fs::path lockPath() const { return dataDir() / "snapshot.lock"; }
    FaultInjectingRuntime m_runtime;
    // Has to stay below m_runtime: members are destroyed in reverse order, so the runtime lives as
    // long as it is installed.
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(CaptureLockTest, WhatIsPlantedAtTheLockIsReplacedByAPrivateFile) {
    const fs::path outside = dataDir() / "outside";
    struct Case {
        const char *what;
        std::function<void(const fs::path &lock, const fs::path &outside)> plant;
    };
    const Case cases[] = {
        {"a dangling link",
         [](const fs::path &lock, const fs::path &outside) {
             fs::create_symlink(outside / "nowhere", lock);
         }},
        {"a link to a file outside",
         [](const fs::path &lock, const fs::path &outside) {
             fs::create_symlink(outside / "file.txt", lock);
         }},
        {"a link to a directory outside",
         [](const fs::path &lock, const fs::path &outside) {
             fs::create_directory_symlink(outside, lock);
         }},
        {"an empty directory",
         [](const fs::path &lock, const fs::path &) { fs::create_directory(lock); }},
        {"a FIFO", [](const fs::path &lock,
                      const fs::path &) { ASSERT_EQ(0, ::mkfifo(lock.c_str(), 0600)); }},
        {"a file open to others",
         [](const fs::path &lock, const fs::path &) {
             std::ofstream(lock) << "";
             fs::permissions(lock, fs::perms(0666));
         }},
    };
    startCollection("SN-0001");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(outside);
        fs::create_directories(outside);
        // Seven bytes in the directory's one file; the size and the entry count checked below
        // would give away a write through a link.
        std::ofstream(outside / "file.txt") << "outside";
        // The lock of the case before is still there and would make the next plant fail. A link is
        // removed itself, not its target.
        fs::remove_all(lockPath());
        c.plant(lockPath(), outside);
        m_pictures.clear();
        m_log.clear();
        EXPECT_EQ(0, FaceCollection::FCCapturePicture());
        EXPECT_THAT(m_pictures, SizeIs(1));
        EXPECT_TRUE(m_log.lines().empty());
        struct stat status {};
        // lstat looks at the name itself; stat would follow a link left in place and could report
        // a regular file.
        ASSERT_EQ(0, ::lstat(lockPath().c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask drops the file type and keeps the mode bits, so the file planted with 0666 must
        // end up as 0600 too.
        EXPECT_EQ(0600u, status.st_mode & 07777) << "made private, or kept so";
        EXPECT_EQ(1, std::distance(fs::directory_iterator(outside), fs::directory_iterator()))
            << "nothing made outside";
        EXPECT_EQ(7u, fs::file_size(outside / "file.txt")) << "the file outside is untouched";
    }
}

TEST_F(CaptureLockTest, ALockThatCannotBeTakenStopsTheCaptureWithARecord) {
    // Unlike the empty directory above, one with an entry cannot simply be removed, hence
    // ENOTEMPTY in the record.
    fs::create_directories(lockPath() / "something");
    startCollection("SN-0001");
    usbsim::clearCalls();
    m_log.clear();
    EXPECT_EQ(-1, FaceCollection::FCCapturePicture());
    EXPECT_EQ(6u, FaceCollection::FCGetLastError());
    EXPECT_THAT(m_log.lines(), ElementsAre("ERROR The capture lock " + lockPath().string() +
                                           " cannot be taken, error code : " +
                                           std::to_string(ENOTEMPTY) + "; no picture is taken."));
    EXPECT_TRUE(callsOf(usbsim::Operation::Capture).empty());
    EXPECT_TRUE(m_pictures.empty());
    // The refusal ends this one capture; the collection goes on.
    EXPECT_TRUE(USBOperatorInspector::op().m_bCollecting);
}

}  // namespace
}  // namespace fctest
