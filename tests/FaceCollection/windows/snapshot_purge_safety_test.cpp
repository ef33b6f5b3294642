// The purge of the snapshot directory against a hostile or careless tree, on Windows: a
// directory swapped for a directory link while the purge deletes in it, trees deeper than a
// small stack and longer than MAX_PATH, a snapshot directory that is a link, a mount inside it.
// Wine cannot make links or mounts, so they come from trees prepared on the host
// (make_link_fixture.sh, mount_fixture.sh). The snapshot directory is made private to the user
// (the Windows form of mode 0700); the Linux form's repair of a directory found open has no
// Windows form: a directory that is there keeps its access rules (restrictToOwner does
// nothing).
#include <gmock/gmock.h>
#include <windows.h>

#include <fstream>
#include <thread>

#include "support/ComponentTest.h"
#include "support/Environment.h"
#include "support/FaultInjectingRuntime.h"
#include "support/TemporaryDirectory.h"
#include "support/windows/PrivateToUser.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;

class SnapshotPurgeSafetyTest : public ComponentTest {
  protected:
    static void write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
    }
    // Files below root (0 when root is gone).
    static int countFiles(const fs::path &root) {
        int count = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
             it.increment(error)) {
            count += it->is_regular_file() ? 1 : 0;
        }
        return count;
    }
    static bool moveEntry(const fs::path &from, const fs::path &to) {
        return ::MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), 0) != 0;
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
};

// The purge has listed snapshot\a and deletes in it; before its first delete there, the
// data directory moves away and one whose snapshot\a is a directory link to an outside
// directory, whose files have the same names, takes its place: every path the purge knew now
// leads through the link. The purge must delete nothing in the outside directory.
TEST_F(SnapshotPurgeSafetyTest, DirectorySwappedForALinkWhileThePurgeRunsKeepsTheOutside) {
    const fs::path swap = fs::path(FC_LINK_FIXTURE) / "swap";
    const fs::path snapshot = swap / "data" / "snapshot";
    fctest::setEnvironment("FC_DATA_DIR", (swap / "data" / "").string());
    removeTree(snapshot);
    constexpr int kFiles = 20;
    ASSERT_EQ(kFiles, countFiles(swap / "outside"));
    for (int i = 0; i < kFiles; ++i) write(snapshot / "a" / ("f" + std::to_string(i)));
    USBOperatorInspector::adoptSnapshotDirectory();
    bool swapped = false;
    m_runtime.beforeDeleteAt([&](const std::string &path) {
        if (swapped || path.find("\\a\\") == std::string::npos) return;
        swapped = moveEntry(swap / "data", swap / "data-moved") &&
                  moveEntry(swap / "decoy", swap / "data");
    });
    USBOperatorInspector::makeTempFacePicturePath();
    m_runtime.beforeDeleteAt(nullptr);
    const int outside = countFiles(swap / "outside");
    const bool restored = !swapped || (moveEntry(swap / "data", swap / "decoy") &&
                                       moveEntry(swap / "data-moved", swap / "data"));
    EXPECT_TRUE(swapped) << "the directories could not be swapped";
    EXPECT_EQ(kFiles, outside) << "files deleted outside the snapshot directory";
    EXPECT_TRUE(restored) << "the fixture could not be put back";
    EXPECT_EQ(0, m_runtime.openDirectories());
}

// A directory of another volume inside the snapshot directory (a tmpfs mounted by the set-up
// test; Wine shows it as a plain directory of another volume) is never entered.
TEST_F(SnapshotPurgeSafetyTest, MountInsideTheSnapshotDirectoryIsNeverEntered) {
    const fs::path fixture = FC_MOUNT_FIXTURE;
    if (fs::exists(fixture / "no-mount")) GTEST_SKIP() << "mounts are not allowed here";
    const fs::path snapshot = fixture / "data" / "snapshot";
    ASSERT_TRUE(fs::exists(snapshot / "old.jpg")) << "the set-up test has run";
    fctest::setEnvironment("FC_DATA_DIR", (fixture / "data" / "").string());
    USBOperatorInspector::adoptSnapshotDirectory();
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_EQ(2, countFiles(snapshot / "mounted")) << "the purge reached into the mount";
    EXPECT_FALSE(fs::exists(snapshot / "old.jpg"));
    EXPECT_EQ(0, m_runtime.openDirectories());
}

// 130 levels: longer than MAX_PATH, purged on a thread with a small stack.
TEST_F(SnapshotPurgeSafetyTest, TreeDeeperThanASmallStackIsPurgedCompletely) {
    constexpr int kDepth = 130;
    fs::create_directories(snapshotDir());
    std::wstring level = L"\\\\?\\" + snapshotDir().wstring();
    for (int i = 0; i < kDepth; ++i) {
        level += L"\\d";
        ASSERT_TRUE(::CreateDirectoryW(level.c_str(), nullptr)) << i << " " << ::GetLastError();
        HANDLE file = ::CreateFileW((level + L"\\f.jpg").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file) << i;
        ::CloseHandle(file);
    }
    ASSERT_GT(level.size(), MAX_PATH + 64u) << "longer than MAX_PATH";
    USBOperatorInspector::adoptSnapshotDirectory();

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    static int s_done;
    s_done = 0;
    ASSERT_EQ(0, pthread_create(
                     &thread, &attributes,
                     [](void *) -> void * {
                         USBOperatorInspector::makeTempFacePicturePath();
                         s_done = 1;
                         return nullptr;
                     },
                     nullptr));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(1, s_done);
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    EXPECT_TRUE(fs::is_empty(snapshotDir()));
    EXPECT_EQ(0, m_runtime.openDirectories());
}

// A snapshot directory that is a directory link: no picture path through it, nothing of the
// outside deleted.
TEST_F(SnapshotPurgeSafetyTest, SnapshotDirectoryThatIsALinkGetsNoPictureThroughIt) {
    const fs::path data = fs::path(FC_LINK_FIXTURE) / "data-linked";
    fctest::setEnvironment("FC_DATA_DIR", (data / "").string());
    const DWORD attributes = ::GetFileAttributesW((data / "snapshot").wstring().c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    ASSERT_NE(0u, attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    const std::string path = USBOperatorInspector::makeTempFacePicturePath();
    const DWORD after = ::GetFileAttributesW((data / "snapshot").wstring().c_str());
    const bool replaced = after != INVALID_FILE_ATTRIBUTES &&
                          (after & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                          (after & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    EXPECT_TRUE(path.empty() || replaced) << path << " leads through the link";
    EXPECT_EQ(1, countFiles(fs::path(FC_LINK_FIXTURE) / "outside-linked"));
}

TEST_F(SnapshotPurgeSafetyTest, SnapshotDirectoryIsPrivateWhenMade) {
    EXPECT_FALSE(fs::exists(snapshotDir()));
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_TRUE(privateToUser(snapshotDir()));
}

}  // namespace
}  // namespace fctest
