// The snapshot directory: picture names and the purge, on a real directory tree.
#include <gmock/gmock.h>

#include <fstream>

#include "support/ComponentTest.h"
#include "support/DebugOutputCapture.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Lays out real files below the snapshot directory, calls the path and delete routines through
// USBOperatorInspector, and compares what is left on disk. The runtime installed for each test
// fixes the tick that names a picture, makes a chosen delete fail and counts directory handles
// still open. Asking for a picture path also prepares the directory, so that call is what sets off
// the purge.
class SnapshotFilesTest : public ComponentTest {
  protected:
    void write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
    }
    std::vector<std::string> tree(const fs::path &root) {
        std::vector<std::string> names;
        if (!fs::exists(root)) return names;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            names.push_back(fs::relative(entry.path(), root).generic_string());
        }
        // Directory iteration has no specified order; sorting lets the tests compare against a
        // fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    FaultInjectingRuntime m_runtime;
    // Declared after m_runtime on purpose: members are destroyed in reverse order, so the
    // installation ends before the runtime it refers to.
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(SnapshotFilesTest, PathIsTheSnapshotDirectoryAndTheSignedTick) {
    struct Case {
        std::uint32_t tick;
        const char *name;
    };
    // The 32-bit tick is printed as a signed number: 812 stays 812, 4294967295 minus 2^32 gives
    // -1, and 2147483648 becomes -2147483648.
    for (const Case c : {Case{812, "812.jpg"}, Case{4294967295u, "-1.jpg"},
                         Case{2147483648u, "-2147483648.jpg"}}) {
        m_runtime.fixTick(c.tick);
        EXPECT_EQ((snapshotDir() / c.name).string(),
                  USBOperatorInspector::makeTempFacePicturePath());
    }
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    EXPECT_EQ(0, m_runtime.openDirectories()) << "every handle is closed";
}

TEST_F(SnapshotFilesTest, PurgeEmptiesNestedTreesAndDotFiles) {
    write(snapshotDir() / "1.jpg");
    write(snapshotDir() / ".old");
    // A name that merely begins with two dots is an ordinary file; only "." and ".." themselves
    // may be skipped.
    write(snapshotDir() / "..old");
    write(snapshotDir() / "a" / "b" / "c" / "deep.jpg");
    write(snapshotDir() / "a" / ".hidden");
    fs::create_directories(snapshotDir() / "empty");
    USBOperatorInspector::adoptSnapshotDirectory();
    m_runtime.fixTick(5);
    EXPECT_EQ((snapshotDir() / "5.jpg").string(), USBOperatorInspector::makeTempFacePicturePath());
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    // Only the path of 5.jpg was asked for and no picture was written, so even that name is
    // absent.
    EXPECT_TRUE(tree(snapshotDir()).empty());
    EXPECT_EQ(0, m_runtime.openDirectories());
}

TEST_F(SnapshotFilesTest, FileThatCannotBeDeletedIsReportedOnceAndKept) {
    write(snapshotDir() / "stuck" / "locked.jpg");
    write(snapshotDir() / "stuck" / "other.jpg");
    write(snapshotDir() / "free.jpg");
    m_runtime.failDeleteOf((snapshotDir() / "stuck" / "locked.jpg").string(), 13);
    DebugOutputCapture capture;
    USBOperatorInspector::deleteDirectory(snapshotDir().string());
    const std::string debug = capture.text();
    EXPECT_EQ("Failed to delete file, error code : 13.\n", debug);
    // One failed delete does not stop the purge: other.jpg and free.jpg are gone, while "stuck"
    // stays because it still holds the locked file.
    EXPECT_THAT(tree(snapshotDir()), ElementsAre("stuck", "stuck/locked.jpg"));
}

TEST_F(SnapshotFilesTest, MissingDirectoryIsMadeAndNothingReported) {
    DebugOutputCapture capture;
    const std::string path = USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_EQ("", capture.text());
    EXPECT_FALSE(path.empty());
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    EXPECT_THAT(m_runtime.madeDirectories(), ElementsAre(snapshotDir().string()));
}

}  // namespace
}  // namespace fctest
