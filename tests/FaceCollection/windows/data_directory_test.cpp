// The component data directory on Windows (Windows form of data_directory_test.cpp): a drive's
// root is refused with a clear record and code 6 and nothing in it is deleted; the layout that
// earlier versions left keeps working. The Linux form's other cases have no Windows check to
// test: the Windows build neither refuses the home directory nor looks at owners or at who
// may write (ownedByThisUser is always true there), and makes nothing private (the data
// directory inherits the access rules of the user's profile).
#include <gmock/gmock.h>
#include <windows.h>

#include <fstream>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"
#include "support/TemporaryDirectory.h"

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

TEST_F(DataDirectoryTest, LayoutOfAnEarlierVersionKeepsWorking) {
    write(dataDir() / "snapshot" / "12345.jpg");
    write(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log");
    startCollection("SN-0001");
    m_log.clear();
    ASSERT_EQ(0, FCCapturePicture());
    EXPECT_TRUE(m_log.lines().empty());
    EXPECT_FALSE(fs::exists(dataDir() / "snapshot" / "12345.jpg"));
    EXPECT_TRUE(fs::exists(dataDir() / "USBCameraSDKLog" / "usbcamsdk-old.log"));
}

}  // namespace
}  // namespace fctest
