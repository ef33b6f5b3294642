// What the capture may delete: only the snapshot directory that the component made. A
// "snapshot" folder found in the data directory that it did not make is moved aside whole,
// with a warning record, and a fresh one is made; the record of the directory it made is
// never written through a link.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Puts different things at the snapshot name, captures pictures through the exports, and checks
// what was deleted, moved aside or logged. Ownership rests on a record, "snapshot.made", which
// holds the device and inode number of the directory. A directory with content that the record
// does not vouch for ends up beside the snapshot directory under a "snapshot.kept-" name, while an
// owned one is emptied by the next capture. Captures need a running collection, so each test
// starts one first.
class SnapshotOwnershipTest : public ComponentTest {
  protected:
    void SetUp() override {
        ComponentTest::SetUp();
        m_runtime.skipSleeps();
    }
    // The default text is what the tests read back later, to show that a moved file kept its
    // content and not just its name.
    static void write(const fs::path &path, const std::string &text = "the user's") {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static std::string read(const fs::path &path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The directories "snapshot.kept-*" beside the snapshot directory.
    std::vector<fs::path> keptDirectories() const {
        std::vector<fs::path> kept;
        for (const auto &entry : fs::directory_iterator(dataDir())) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; "snapshot" and "snapshot.made" do not pass it.
            if (entry.path().filename().string().rfind("snapshot.kept-", 0) == 0) {
                kept.push_back(entry.path());
            }
        }
        return kept;
    }
    // The names in the snapshot directory.
    std::vector<std::string> snapshotNames() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(snapshotDir())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
};

TEST_F(SnapshotOwnershipTest, AFolderTheComponentDidNotMakeIsKeptAsideWhole) {
    struct Case {
        const char *what;
        std::function<void()> prepare;  // lays out "snapshot"
    };
    const Case cases[] = {
        {"the user's own folder, there before any capture",
         [this] {
             write(snapshotDir() / "holiday.png");
             write(snapshotDir() / "2024" / "zoo.jpg");
         }},
        {"the component's folder, replaced by the user's after a capture",
         [this] {
             // This capture leaves a record behind, and the directory it describes is then
             // replaced. A record that merely exists must therefore not count as proof of
             // ownership.
             ASSERT_EQ(0, FaceCollection::FCCapturePicture());
             fs::remove_all(snapshotDir());
             write(snapshotDir() / "holiday.png");
             write(snapshotDir() / "2024" / "zoo.jpg");
         }},
        {"a folder of an earlier version, which kept no record",
         [this] {
             // Here the directory really is the component's, but with its record removed it has to
             // be treated like a stranger's.
             ASSERT_EQ(0, FaceCollection::FCCapturePicture());
             fs::remove(dataDir() / "snapshot.made");
             write(snapshotDir() / "holiday.png");
             write(snapshotDir() / "2024" / "zoo.jpg");
         }},
    };
    startCollection("SN-0001");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Directories kept by the previous case would break the count of exactly one below.
        for (const fs::path &kept : keptDirectories()) fs::remove_all(kept);
        fs::remove_all(snapshotDir());
        c.prepare();
        // Cleared only after prepare, because two of the cases capture a picture there, which
        // would otherwise show up in the counts and the log.
        m_pictures.clear();
        m_log.clear();
        ASSERT_EQ(0, FaceCollection::FCCapturePicture());
        const auto kept = keptDirectories();
        ASSERT_THAT(kept, SizeIs(1));
        EXPECT_EQ("the user's", read(kept[0] / "holiday.png"));
        EXPECT_EQ("the user's", read(kept[0] / "2024" / "zoo.jpg"));
        ASSERT_THAT(m_pictures, SizeIs(1));
        // The new picture is the sole entry, so nothing of the old folder was left behind or
        // copied back.
        EXPECT_THAT(snapshotNames(), ElementsAre(fs::path(m_pictures[0].path).filename()));
        EXPECT_THAT(m_log.lines(),
                    ElementsAre(StartsWith("WARN The snapshot directory " + snapshotDir().string() +
                                           " was not made by this component; it is kept as " +
                                           kept[0].string())));
        // The fresh folder is the component's own: the next capture purges it as always.
        const std::string first = m_pictures[0].path;
        ASSERT_EQ(0, FaceCollection::FCCapturePicture());
        EXPECT_FALSE(fs::exists(first));
        EXPECT_THAT(keptDirectories(), SizeIs(1));
    }
}

TEST_F(SnapshotOwnershipTest, AnEmptyFolderIsTakenOverAndTheOwnFolderIsPurgedQuietly) {
    // An empty folder has no record either, but it holds nothing that could be lost, so it is used
    // as it is, without a move or a warning.
    fs::create_directories(snapshotDir());
    startCollection("SN-0001");
    m_log.clear();
    ASSERT_EQ(0, FaceCollection::FCCapturePicture());
    ASSERT_EQ(0, FaceCollection::FCCapturePicture());
    EXPECT_TRUE(keptDirectories().empty());
    EXPECT_TRUE(m_log.lines().empty());
    // Two captures leave one picture, since the second purges the first.
    EXPECT_THAT(snapshotNames(), SizeIs(1));
}

TEST_F(SnapshotOwnershipTest, TheRecordIsPrivateAndNeverWrittenThroughALink) {
    write(dataDir() / "outside.txt", "outside");
    // The link is in place before the first capture, so the first attempt to write the record
    // meets it.
    fs::create_symlink(dataDir() / "outside.txt", dataDir() / "snapshot.made");
    startCollection("SN-0001");
    ASSERT_EQ(0, FaceCollection::FCCapturePicture());
    EXPECT_EQ("outside", read(dataDir() / "outside.txt"));
    struct stat status {};
    // lstat looks at the entry itself, where stat would follow a link; a regular file here means
    // that the link was replaced.
    ASSERT_EQ(0, ::lstat((dataDir() / "snapshot.made").c_str(), &status));
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The mask 07777 also covers the set-user, set-group and sticky bits, so none of those may be
    // set either.
    EXPECT_EQ(0600u, status.st_mode & 07777);
    struct stat snapshot {};
    ASSERT_EQ(0, ::stat(snapshotDir().c_str(), &snapshot));
    // With device 2049 and inode 131 the record would read "snapshot 2049 131" and a newline,
    // which ties it to the directory itself and not just to its name.
    EXPECT_EQ("snapshot " + std::to_string(snapshot.st_dev) + " " +
                  std::to_string(snapshot.st_ino) + "\n",
              read(dataDir() / "snapshot.made"));
}

}  // namespace
}  // namespace fctest
