// The component data directory on Windows (Windows form of data_directory_test.cpp): a drive's
// root is refused with a clear record and code 6 and nothing in it is deleted; the layout that
// earlier versions left keeps working. The Linux form's other cases have no Windows check to
// test: the Windows build neither refuses the home directory nor looks at owners or at who
// may write (ownedByThisUser is always true there). What it makes is private to the user (a
// protected DACL for the user alone, the Windows form of 0700 and 0600); unlike on Linux, a
// directory that is there keeps its access rules.
#include <gmock/gmock.h>
#include <windows.h>

#include <fstream>

#include "support/ComponentTest.h"
#include "support/Environment.h"
#include "support/FaultInjectingRuntime.h"
#include "support/TemporaryDirectory.h"
#include "support/windows/PrivateToUser.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using namespace FaceCollection;
using ::testing::Contains;
using ::testing::HasSubstr;

class DataDirectoryTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
    }
    static bool write(const fs::path &path) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream file(path);
        file << "an earlier picture";
        return !error && file.good();
    }
    // A capture with FC_DATA_DIR at directory: refused with code 6 and the reason logged, the
    // camera never asked.
    void expectRefused(const std::string &directory, const std::string &reason) {
        SCOPED_TRACE(directory);
        fctest::setEnvironment("FC_DATA_DIR", directory);
        usbsim::clearCalls();
        m_log.clear();
        EXPECT_EQ(-1, FCCapturePicture());
        EXPECT_EQ(6u, FCGetLastError());
        const auto lines = m_log.lines();
        EXPECT_THAT(lines, Contains(HasSubstr("is refused: " + reason)));
        EXPECT_THAT(lines, Contains("ERROR Failed to make temp face picture path."));
        EXPECT_TRUE(callsOf(usbsim::Operation::Capture).empty());
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(DataDirectoryTest, DriveRootIsRefusedAndNothingInItIsDeleted) {
    startCollection("SN-0001");
    // A picture in the drive's snapshot folder, where the system lets this user write one.
    const fs::path planted = fs::path("C:\\snapshot") / "keep.jpg";
    const bool wasThere = fs::exists(planted.parent_path());
    const bool plantedOne = !wasThere && write(planted);
    for (const char *root : {"C:\\", "C:/", "Z:\\", "C:\\.\\", "C:\\windows\\..\\"}) {
        expectRefused(root, "it is the root of a drive");
    }
    if (plantedOne) {
        EXPECT_TRUE(fs::exists(planted)) << "the drive's snapshot folder was purged";
        removeTree(planted.parent_path());
    }
}

// An earlier version kept no record of the snapshot directory it made, so its last picture is
// kept aside with the rest of such a folder ("snapshot.kept-<time>"), and a fresh one is made.
TEST_F(DataDirectoryTest, LayoutOfAnEarlierVersionKeepsWorkingAndNothingOfItIsLost) {
    write(dataDir() / "snapshot" / "12345.jpg");
    write(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log");
    startCollection("SN-0001");
    m_log.clear();
    ASSERT_EQ(0, FCCapturePicture());
    const auto lines = m_log.lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_THAT(lines[0], ::testing::HasSubstr("WARN The snapshot directory"));
    EXPECT_FALSE(fs::exists(dataDir() / "snapshot" / "12345.jpg"));
    bool kept = false;
    for (const auto &entry : fs::directory_iterator(dataDir())) {
        kept = kept || (entry.path().filename().string().rfind("snapshot.kept-", 0) == 0 &&
                        fs::exists(entry.path() / "12345.jpg"));
    }
    EXPECT_TRUE(kept) << "the earlier picture is kept aside";
    EXPECT_TRUE(fs::exists(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log"));
}

TEST_F(DataDirectoryTest, WhatTheComponentMakesIsPrivateToTheUser) {
    const fs::path made = dataDir() / "made";
    fctest::setEnvironment("FC_DATA_DIR", (made / "").string());
    startCollection("SN-0001");
    ASSERT_EQ(0, FCCapturePicture()) << "code " << FCGetLastError();
    ASSERT_EQ(1u, m_pictures.size());
    EXPECT_TRUE(privateToUser(made)) << "the data directory";
    EXPECT_TRUE(privateToUser(made / "snapshot"));
    EXPECT_TRUE(privateToUser(fs::u8path(m_pictures[0].path))) << m_pictures[0].path;
    EXPECT_TRUE(privateToUser(made / "USBCameraSDKLog")) << "the SDK log's directory";
    int logs = 0;
    for (const auto &entry : fs::directory_iterator(made / "USBCameraSDKLog")) {
        EXPECT_TRUE(privateToUser(entry.path())) << entry.path().string();
        ++logs;
    }
    EXPECT_EQ(1, logs) << "the SDK log file";
    EXPECT_FALSE(privateToUser(dataDir())) << "a directory that was there is left as it is";
}

}  // namespace
}  // namespace fctest
