// The component data directory: one that is plainly wrong for pictures of people and for a
// directory that the component empties is refused, with a clear record and code 6; the
// layout that earlier versions left keeps working.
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
using namespace FaceCollection;
using ::testing::Contains;
using ::testing::HasSubstr;

constexpr uid_t kOtherUser = 65534;

class DataDirectoryTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
        const char *home = std::getenv("HOME");
        m_home = home != nullptr ? home : "";
    }
    void TearDown() override {
        ::setenv("HOME", m_home.c_str(), 1);
        ComponentTest::TearDown();
    }
    static void write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "an earlier picture";
    }
    static unsigned modeOf(const fs::path &path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }
    // A capture with FC_DATA_DIR at directory: refused with code 6 and the reason logged,
    // nothing in the directory deleted, the camera never asked.
    void expectRefused(const std::string &directory, const std::string &reason) {
        SCOPED_TRACE(directory);
        ::setenv("FC_DATA_DIR", directory.c_str(), 1);
        usbsim::clearCalls();
        m_log.clear();
        EXPECT_EQ(-1, FCCapturePicture());
        EXPECT_EQ(6u, FCGetLastError());
        const auto lines = m_log.lines();
        EXPECT_THAT(lines, Contains(HasSubstr("is refused: " + reason)));
        EXPECT_THAT(lines, Contains("ERROR Failed to make temp face picture path."));
        EXPECT_TRUE(callsOf(usbsim::Operation::Capture).empty());
    }
    // A directory made by prepare below a fresh root, with an earlier picture in its snapshot
    // directory: refused as the data directory for reason, and the picture kept.
    void expectRefusedAndKept(const std::function<fs::path(const fs::path &)> &prepare,
                              const std::string &reason) {
        const fs::path root = dataDir() / "case";
        fs::remove_all(root);
        fs::create_directories(root);
        const fs::path directory = prepare(root);
        ASSERT_FALSE(directory.empty());
        const auto mode = modeOf(directory);
        write(directory / "snapshot" / "keep.jpg");
        ::chmod(directory.c_str(), mode);  // writing the file as root must not change the case
        expectRefused(directory.string() + "/", reason);
        EXPECT_TRUE(fs::exists(directory / "snapshot" / "keep.jpg"));
        ::setenv("HOME", m_home.c_str(), 1);
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
    std::string m_home;
};

TEST_F(DataDirectoryTest, PlainlyWrongDirectoriesAreRefusedAndNothingInThemIsDeleted) {
    startCollection("SN-0001");
    struct Case {
        const char *what;
        std::function<fs::path(const fs::path &)> prepare;  // makes the directory, returns it
        const char *reason;
    };
    const Case cases[] = {
        {"the home directory",
         [](const fs::path &root) {
             ::setenv("HOME", (root / "home").c_str(), 1);
             fs::create_directories(root / "home");
             return root / "home";
         },
         "it is the home directory or holds it"},
        {"a directory above the home directory",
         [](const fs::path &root) {
             ::setenv("HOME", (root / "users" / "me").c_str(), 1);
             fs::create_directories(root / "users" / "me");
             return root / "users";
         },
         "it is the home directory or holds it"},
        {"a directory that others can write to",
         [](const fs::path &root) {
             fs::create_directories(root / "open");
             fs::permissions(root / "open", fs::perms(0777));
             return root / "open";
         },
         "others can write to it"},
        {"a directory that the group can write to",
         [](const fs::path &root) {
             fs::create_directories(root / "shared");
             fs::permissions(root / "shared", fs::perms(0770));
             return root / "shared";
         },
         "others can write to it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedAndKept(c.prepare, c.reason);
    }
    expectRefused("/", "it is the root directory");
}

TEST_F(DataDirectoryTest, DirectoryOfAnotherUserIsRefusedAndNothingInItIsDeleted) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    startCollection("SN-0001");
    expectRefusedAndKept(
        [](const fs::path &root) {
            fs::create_directories(root / "theirs");
            return ::chown((root / "theirs").c_str(), kOtherUser, kOtherUser) == 0 ? root / "theirs"
                                                                                   : fs::path();
        },
        "it belongs to another user");
}

TEST_F(DataDirectoryTest, SnapshotDirectoryOfAnotherUserIsNeverPurged) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    startCollection("SN-0001");
    write(snapshotDir() / "keep.jpg");
    ASSERT_EQ(0, ::chown(snapshotDir().c_str(), kOtherUser, kOtherUser));
    m_log.clear();
    EXPECT_EQ(-1, FCCapturePicture());
    EXPECT_EQ(6u, FCGetLastError());
    EXPECT_THAT(m_log.lines(), Contains(HasSubstr("does not belong to this user")));
    EXPECT_TRUE(fs::exists(snapshotDir() / "keep.jpg"));
    EXPECT_TRUE(USBOperatorInspector::op().m_bCollecting);
}

// An earlier version kept no record of the snapshot directory it made, so its last picture is
// kept aside with the rest of such a folder; the directories the user made keep their modes.
TEST_F(DataDirectoryTest, LayoutOfAnEarlierVersionKeepsWorkingAndNothingOfItIsLost) {
    write(dataDir() / "snapshot" / "12345.jpg");
    write(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log");
    write(dataDir() / "FaceCollection.log");
    fs::permissions(dataDir() / "snapshot", fs::perms(0755));
    fs::permissions(dataDir() / "USBCameraSDKLog", fs::perms(0755));
    fs::permissions(dataDir(), fs::perms(0755));
    startCollection("SN-0001");
    m_log.clear();
    ASSERT_EQ(0, FCCapturePicture());
    const auto lines = m_log.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0], HasSubstr("WARN The snapshot directory"));
    EXPECT_FALSE(fs::exists(dataDir() / "snapshot" / "12345.jpg"));
    bool kept = false;
    for (const auto &entry : fs::directory_iterator(dataDir())) {
        kept = kept || fs::exists(entry.path() / "12345.jpg");
    }
    EXPECT_TRUE(kept) << "the earlier picture is kept aside";
    EXPECT_TRUE(fs::exists(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log"));
    EXPECT_EQ(0755u, modeOf(dataDir())) << "the user's directory keeps its mode";
    EXPECT_EQ(0700u, modeOf(dataDir() / "snapshot"));
    EXPECT_EQ(0700u, modeOf(dataDir() / "USBCameraSDKLog"));
}

// Only what the component makes is made private: a data directory of the user's keeps its
// mode through start-up, capture and shut-down, and one that is missing is made 0700.
TEST_F(DataDirectoryTest, TheModeOfAnExistingDataDirectoryIsNeverChanged) {
    for (const unsigned mode : {0755u, 0750u, 0711u, 0700u}) {
        SCOPED_TRACE(mode);
        const fs::path directory = dataDir() / ("mine-" + std::to_string(mode));
        fs::create_directories(directory);
        fs::permissions(directory, fs::perms(mode));
        ::setenv("FC_DATA_DIR", (directory.string() + "/").c_str(), 1);
        startCollection("SN-0001");
        EXPECT_EQ(0, FCCapturePicture());
        EXPECT_EQ(0, FCUninitFaceCollection());
        EXPECT_EQ(mode, modeOf(directory));
    }
    const fs::path made = dataDir() / "made" / "data";
    ::setenv("FC_DATA_DIR", (made.string() + "/").c_str(), 1);
    startCollection("SN-0001");
    EXPECT_EQ(0, FCCapturePicture());
    EXPECT_EQ(0700u, modeOf(made));
    EXPECT_EQ(0700u, modeOf(made / "snapshot"));
}

}  // namespace
}  // namespace fctest
