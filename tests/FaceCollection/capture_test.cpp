// The picture capture: the snapshot record, the pause, the callback and the codes.
#include <gmock/gmock.h>

#include <fstream>
#include <numeric>

#include "services/LockFile.h"
#include "support/ComponentTest.h"
#include "support/Environment.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

using namespace FaceCollection;
using ::testing::ElementsAre;
using usbsim::Operation;

// Takes pictures through the exported functions against the simulated SDK and checks the return
// value, the stored code, the picture callback, the log and the files left behind. The test
// runtime records sleeps instead of waiting, and some tests set its clock or let it run with the
// sleeps. A capture needs a running collection and the lock; it empties the snapshot directory,
// asks the SDK for a picture, runs the callback and stores its code last. Tests clear calls and
// log after the setup, so that they see the capture alone.
class CaptureTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
    }
    FaultInjectingRuntime m_runtime;
    // Declared after m_runtime so that it is destroyed first, while the runtime it refers to still
    // exists.
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(CaptureTest, SuccessfulCaptureHandsThePathToTheCallback) {
    startCollection("SN-0001");
    usbsim::clearCalls();
    m_log.clear();
    ASSERT_EQ(0, FCCapturePicture());
    EXPECT_EQ(0u, FCGetLastError());
    ASSERT_EQ(1u, m_pictures.size());
    const Picture &picture = m_pictures[0];
    EXPECT_EQ(snapshotDir().string(), std::filesystem::path(picture.path).parent_path().string());
    EXPECT_EQ(".jpg", std::filesystem::path(picture.path).extension().string());
    EXPECT_EQ(static_cast<int>(picture.path.size()), picture.length);
    EXPECT_EQ(this, picture.user);
    EXPECT_TRUE(picture.existed) << "the SDK wrote the file before the callback";
    EXPECT_THAT(m_runtime.sleeps(), ElementsAre(100u));
    EXPECT_TRUE(m_log.lines().empty()) << "a successful capture writes no record";

    const auto capture = callsOf(Operation::Capture).at(0);
    EXPECT_EQ(USBOperatorInspector::op().m_iHandle, capture.handle);
    ASSERT_EQ(312u, capture.record.size());
    const auto param = recordFrom<USB_CAPTURE_PARAM>(capture.record);
    EXPECT_NE(nullptr, param.pBuffer);
    EXPECT_EQ(409600u, param.dwBufferSize);
    std::vector<std::uint8_t> expected(capture.record);
    std::fill(expected.begin() + 8, expected.begin() + 16, 0);  // the buffer's address
    // The buffer size, checked above. Bytes 0 to 7 and 20 to 23 are not blanked and so must be
    // zero.
    std::fill(expected.begin() + 16, expected.begin() + 20, 0);
    // Blanks just the characters of the path, which starts at byte 24, so its terminating zero and
    // the rest of the record must be zero.
    std::fill(expected.begin() + 24, expected.begin() + 24 + picture.path.size(), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(312, 0), expected) << "everything else is zero";
    EXPECT_EQ(picture.path, std::string(param.szFilePath));
}

TEST_F(CaptureTest, CodeIsWrittenOnlyAfterTheCallback) {
    startCollection("SN-0001");
    ASSERT_EQ(-1, FCStartCollectionFaceData("SN-0001", "HD Camera"));  // code 7
    // Static because a lambda that captures nothing, as a plain function pointer requires, cannot
    // reach an ordinary local.
    static unsigned int s_codeDuringCallback;
    s_codeDuringCallback = 0;
    struFaceCollectionMachineInfo info{};
    // Re-initialise with a callback that reads the code; the collection keeps running.
    ASSERT_EQ(0, FCInitFaceCollection(
                     info,
                     [](const char *, int, void *) {
                         s_codeDuringCallback = FCGetLastError();
                         return 0;
                     },
                     nullptr, nullptr, nullptr));
    // Sets the code again after the init, so that a capture which stored its 0 before the callback
    // would be seen there instead of 7.
    ASSERT_EQ(-1, FCStartCollectionFaceData("SN-0001", "HD Camera"));  // code 7 again
    ASSERT_EQ(0, FCCapturePicture());
    EXPECT_EQ(7u, s_codeDuringCallback);
    EXPECT_EQ(0u, FCGetLastError());
}

TEST_F(CaptureTest, RefusedSnapshotReportsCode19AndTheSdkError) {
    startCollection("SN-0001");
    // Gives the refused capture something to purge. The directory is emptied before the SDK is
    // asked, so this picture is lost although no new one takes its place.
    ASSERT_EQ(0, FCCapturePicture());
    const std::string previous = m_pictures.at(0).path;
    usbsim::failNext(Operation::Capture, USB_ERROR_FILE_WRITE);
    m_log.clear();
    EXPECT_EQ(-1, FCCapturePicture());
    // The client gets the component's code 19; the SDK's own error, 13, appears in the log alone.
    EXPECT_EQ(19u, FCGetLastError());
    EXPECT_EQ(1u, m_pictures.size()) << "no callback";
    EXPECT_THAT(m_log.lines(),
                ElementsAre("ERROR Failed to invoke USB_Snapshot, error code : 13."));
    EXPECT_FALSE(std::filesystem::exists(previous)) << "the previous picture is gone";
    EXPECT_TRUE(FCIsCollectingFaceData());
}

TEST_F(CaptureTest, OnlyTheLatestPictureStays) {
    startCollection("SN-0001");
    ASSERT_EQ(0, FCCapturePicture());
    // With the sleeps skipped both captures could fall on the same tick, so the clock is put one
    // millisecond on to get two different paths.
    m_runtime.fixTick(m_runtime.millisecondTick() + 1);
    ASSERT_EQ(0, FCCapturePicture());
    ASSERT_EQ(2u, m_pictures.size());
    EXPECT_NE(m_pictures[0].path, m_pictures[1].path);
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(snapshotDir())) {
        left.push_back(entry.path().string());
    }
    EXPECT_THAT(left, ElementsAre(m_pictures[1].path));
}

TEST_F(CaptureTest, NoPictureCallbackStillSucceeds) {
    struFaceCollectionMachineInfo info{};
    ASSERT_EQ(0, FCInitFaceCollection(info, nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, FCStartCollectionFaceData("SN-0001", "HD Camera"));
    EXPECT_EQ(0, FCCapturePicture());
    EXPECT_EQ(0u, FCGetLastError());
}

TEST_F(CaptureTest, WithoutCollectionNothingIsTouched) {
    std::filesystem::create_directories(snapshotDir());
    std::ofstream(snapshotDir() / "earlier.jpg") << "x";
    init();
    // The missing collection is noticed before the purge, so the file planted above survives the
    // refused call.
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(8u, FCGetLastError());
    EXPECT_TRUE(std::filesystem::exists(snapshotDir() / "earlier.jpg"));
    EXPECT_TRUE(callsOf(Operation::Capture).empty());
}

TEST_F(CaptureTest, UnusableDataDirectoryGivesCode6) {
    // The collection starts while the data directory is still usable; the setting is changed
    // afterwards and must take effect at the next capture.
    startCollection("SN-0001");
    // Each round adds 61 characters, so a start below 260 ends between 260 and 320.
    std::string longDir = dataDir().string();
    while (longDir.size() < 260) longDir += "/" + std::string(60, 'd');
    const auto cwd = std::filesystem::current_path();
    // Relative paths now resolve below the test's directory, where "snapshot/keep.txt" is the file
    // a purge by relative path would hit.
    std::filesystem::current_path(dataDir());
    std::filesystem::create_directories(dataDir() / "snapshot");
    std::ofstream(dataDir() / "snapshot" / "keep.txt") << "x";
    for (const std::string &setting : {longDir + "/", std::string("relative/dir/")}) {
        SCOPED_TRACE(setting);
        fctest::setEnvironment("FC_DATA_DIR", setting);
        usbsim::clearCalls();
        m_log.clear();
        EXPECT_EQ(-1, FCCapturePicture());
        EXPECT_EQ(6u, FCGetLastError());
        EXPECT_THAT(m_log.lines(), ElementsAre("ERROR Failed to make temp face picture path."));
        EXPECT_TRUE(callsOf(Operation::Capture).empty());
    }
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "snapshot" / "keep.txt"))
        << "a relative data directory never purges below the working directory";
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "relative"));
    // The working directory belongs to the whole process. The checks above do not end the test
    // when they fail, so it is still put back.
    std::filesystem::current_path(cwd);
}

// The capture lock is held while the callback runs; a callback that captures again on the
// same thread must get its picture at once instead of waiting for itself.
TEST_F(CaptureTest, CallbackThatCapturesAgainDoesNotWaitForItself) {
    static std::vector<int> s_nestedResults;
    s_nestedResults.clear();
    struct Nested {
        static int onPicture(const char *, int, void *) {
            if (s_nestedResults.empty()) {
                // The entry goes in before the nested capture, so the list is not empty when the
                // callback runs again inside it, and the nesting ends after one level. The nested
                // result then replaces the -2.
                s_nestedResults.push_back(-2);
                s_nestedResults.back() = FCCapturePicture();
            }
            return 0;
        }
    };
    FaceCollection::struFaceCollectionMachineInfo info{};
    ASSERT_EQ(0, FCInitFaceCollection(info, &Nested::onPicture, nullptr, nullptr, nullptr));
    ASSERT_EQ(0, FCStartCollectionFaceData("SN-0001", "HD Camera"));
    EXPECT_EQ(0, FCCapturePicture());
    EXPECT_THAT(s_nestedResults, ElementsAre(0)) << "the nested capture waited for its own lock";
}

// The capture lock's file held on a handle of the test's own, as another process holds it.
class HeldLockFile {
  public:
    // Tries the lock once and does not wait. If the open or the lock fails, held() is false, so a
    // test has to check it before relying on the lock.
    explicit HeldLockFile(const std::string &path) : m_file(services::openLockFile(path)) {
        m_held = m_file != services::kNoLockFile &&
                 services::tryLockFile(m_file) == services::LockAttempt::Taken;
    }
    ~HeldLockFile() { release(); }
    // One object owns the handle; a copy would close it a second time.
    HeldLockFile(const HeldLockFile &) = delete;
    HeldLockFile &operator=(const HeldLockFile &) = delete;
    bool held() const { return m_held; }
    // Closing the file gives up the lock. The handle is then reset, so the destructor's call after
    // an early release does nothing.
    void release() {
        if (m_file != services::kNoLockFile) services::closeLockFile(m_file);
        m_file = services::kNoLockFile;
        m_held = false;
    }

  private:
    std::intptr_t m_file;
    bool m_held = false;
};

// Another process's capture holds the lock on the snapshot directory (a lock taken here on a
// handle of its own conflicts as another process's would). The wait runs out on the
// runtime's clock: the capture is refused with code 6 and its record, the camera is never
// asked and nothing is purged. Once the lock is free the next capture goes on.
TEST_F(CaptureTest, LockKeptByAnotherCaptureRefusesThePictureAndPurgesNothing) {
    // The wait for the lock ends by the clock, so skipped sleeps have to move it on or the time
    // would not run out.
    m_runtime.runClockOnSleeps();
    startCollection("SN-0001");
    std::filesystem::create_directories(snapshotDir());
    std::ofstream(snapshotDir() / "theirs.jpg") << "another process's picture";
    HeldLockFile other((dataDir() / "snapshot.lock").string());
    ASSERT_TRUE(other.held());
    usbsim::clearCalls();
    m_log.clear();
    // Drops the sleeps recorded so far, so that the sum below is the wait for the lock alone.
    m_runtime.clearRecords();
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(6u, FCGetLastError());
    EXPECT_THAT(m_log.lines(),
                ElementsAre("ERROR Another process kept the snapshot directory busy; no picture "
                            "is taken."));
    EXPECT_TRUE(callsOf(Operation::Capture).empty());
    EXPECT_TRUE(m_pictures.empty());
    EXPECT_TRUE(std::filesystem::exists(snapshotDir() / "theirs.jpg")) << "purged while locked";
    // Adds up the milliseconds instead of counting sleeps, so the length of a single step may
    // change. The 0L makes the sum a long.
    const auto waited = std::accumulate(m_runtime.sleeps().begin(), m_runtime.sleeps().end(), 0L);
    EXPECT_GE(waited, 10000L) << "the capture waits 10 s for the other process";

    other.release();
    // Now the purge goes ahead and takes the other file away, and the one picture counted below
    // comes from this capture.
    EXPECT_EQ(0, FCCapturePicture());
    EXPECT_FALSE(std::filesystem::exists(snapshotDir() / "theirs.jpg"));
    EXPECT_EQ(1u, m_pictures.size());
}

}  // namespace
}  // namespace fctest
