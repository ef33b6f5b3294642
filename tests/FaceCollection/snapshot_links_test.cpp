// The purge and symbolic links: a link inside the snapshot directory is removed, never
// followed, and a snapshot directory that is itself a link is not purged.
#include <gmock/gmock.h>

#include <fstream>

#include "support/ComponentTest.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Plants symbolic links inside or in place of the snapshot directory, asks for a picture path to
// set off the purge, and then lists the directory the links lead to. That directory lies beside
// the snapshot directory, not below it, so a file missing there was deleted through a link. Sorted
// relative names make the two trees easy to compare.
class SnapshotLinksTest : public ComponentTest {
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
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SnapshotLinksTest, SymbolicLinksAreRemovedNeverFollowed) {
    const fs::path outside = dataDir() / "outside";
    write(outside / "precious.jpg");
    write(outside / "sub" / "more.jpg");
    fs::create_directories(snapshotDir());
    fs::create_directory_symlink(outside, snapshotDir() / "link-to-dir");
    fs::create_symlink(outside / "precious.jpg", snapshotDir() / "link-to-file");
    // Adoption marks the directory as the component's own, so that it is purged in place.
    USBOperatorInspector::adoptSnapshotDirectory();
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_TRUE(tree(snapshotDir()).empty());
    EXPECT_THAT(tree(outside), ElementsAre("precious.jpg", "sub", "sub/more.jpg"));
}

TEST_F(SnapshotLinksTest, SnapshotDirectoryThatIsALinkIsNotPurged) {
    const fs::path outside = dataDir() / "outside";
    write(outside / "precious.jpg");
    // The link takes the snapshot name itself, so no real directory may be created there first.
    fs::create_directory_symlink(outside, snapshotDir());
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_THAT(tree(outside), ElementsAre("precious.jpg"));
}

}  // namespace
}  // namespace fctest
