// The purge of the snapshot directory against a hostile or careless tree: directories swapped
// for links while it runs, mounts inside it, trees deeper than a small stack, a snapshot
// directory that is a link, and the modes of the directories it makes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "support/ComponentTest.h"
#include "support/FaultInjectingRuntime.h"
#include "support/ThreadSync.h"

namespace fctest {
namespace {

namespace fs = std::filesystem;

class SnapshotPurgeSafetyTest : public ComponentTest {
  protected:
    static void write(const fs::path &path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
    }
    static int countFiles(const fs::path &root) {
        int count = 0;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }
    static unsigned modeOf(const fs::path &path) {
        struct stat status {};
        EXPECT_EQ(0, ::lstat(path.c_str(), &status)) << path;
        return status.st_mode & 07777;
    }
    FaultInjectingRuntime m_runtime;
    InstalledRuntime m_installed{m_runtime};
};

// A directory inside the snapshot directory is swapped, again and again, with a link to an
// outside directory whose files have the same names. Whatever the timing, the purge must
// delete nothing in the outside directory.
TEST_F(SnapshotPurgeSafetyTest, DirectorySwappedForALinkWhileThePurgeRunsKeepsTheOutside) {
    constexpr int kFiles = 520;
    constexpr int kRounds = 12;
    const fs::path outside = dataDir() / "outside";
    for (int i = 0; i < kFiles; ++i) write(outside / ("f" + std::to_string(i)));
    int lost = 0;
    for (int round = 0; round < kRounds && lost == 0; ++round) {
        fs::remove_all(snapshotDir());
        for (int i = 0; i < kFiles; ++i) write(snapshotDir() / "a" / ("f" + std::to_string(i)));
        fs::create_directory_symlink(outside, snapshotDir() / "b");
        USBOperatorInspector::adoptSnapshotDirectory();
        std::atomic<bool> stop{false};
        fctest::Signal swapping;  // set once the swapper has swapped a hundred times
        const std::string a = (snapshotDir() / "a").string();
        const std::string b = (snapshotDir() / "b").string();
        std::thread swapper([&] {
            for (int swaps = 0; !stop.load();) {
                if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 &&
                    ++swaps == 100) {
                    swapping.set();
                }
            }
        });
        if (!swapping.wait()) {
            stop = true;
            swapper.join();
            FAIL() << "the swapper never got going";
        }
        USBOperatorInspector::makeTempFacePicturePath();
        stop = true;
        swapper.join();
        lost = kFiles - countFiles(outside);
    }
    EXPECT_EQ(0, lost) << "files deleted outside the snapshot directory";
    EXPECT_EQ(0, m_runtime.openDirectories());
}

// Unmounts a bind mount when the test ends, before the fixture removes the tree.
class BindMount {
  public:
    BindMount(const fs::path &source, const fs::path &target) : m_target(target) {
        m_mounted = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (m_mounted) ::umount2(m_target.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

  private:
    fs::path m_target;
    bool m_mounted = false;
};

TEST_F(SnapshotPurgeSafetyTest, MountInsideTheSnapshotDirectoryIsNeverEntered) {
    if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
    const fs::path outside = dataDir() / "outside";
    write(outside / "kept.jpg");
    write(outside / "sub" / "kept-too.jpg");
    write(snapshotDir() / "old.jpg");
    fs::create_directories(snapshotDir() / "mounted");
    BindMount mount(outside, snapshotDir() / "mounted");
    if (!mount.mounted()) GTEST_SKIP() << "bind mounts are not allowed here";
    USBOperatorInspector::adoptSnapshotDirectory();

    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_EQ(2, countFiles(outside)) << "the purge reached into the mount";
    EXPECT_FALSE(fs::exists(snapshotDir() / "old.jpg"));
    EXPECT_EQ(0, m_runtime.openDirectories());
}

struct PurgeOnThread {
    int result = -1;
    static void *run(void *self) {
        USBOperatorInspector::makeTempFacePicturePath();
        static_cast<PurgeOnThread *>(self)->result = 0;
        return nullptr;
    }
};

TEST_F(SnapshotPurgeSafetyTest, TreeDeeperThanASmallStackIsPurgedCompletely) {
    constexpr int kDepth = 1500;
    fs::create_directories(snapshotDir());
    int fd = ::open(snapshotDir().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDepth; ++level) {
        ASSERT_EQ(0, ::mkdirat(fd, "d", 0700));
        ::close(::openat(fd, "f.jpg", O_WRONLY | O_CREAT, 0600));
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    ::close(fd);
    USBOperatorInspector::adoptSnapshotDirectory();

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    PurgeOnThread purge;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attributes, &PurgeOnThread::run, &purge));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(0, purge.result);
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    EXPECT_TRUE(fs::is_empty(snapshotDir()));
    EXPECT_EQ(0, m_runtime.openDirectories());
}

TEST_F(SnapshotPurgeSafetyTest, SnapshotDirectoryThatIsALinkIsReplacedByAPrivateDirectory) {
    const fs::path outside = dataDir() / "outside";
    write(outside / "precious.jpg");
    fs::create_directory_symlink(outside, snapshotDir());
    const std::string path = USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_THAT(path, ::testing::StartsWith(snapshotDir().string() + "/"));
    EXPECT_FALSE(fs::is_symlink(snapshotDir()));
    EXPECT_TRUE(fs::is_directory(snapshotDir()));
    EXPECT_EQ(0700u, modeOf(snapshotDir()));
    EXPECT_EQ(1, countFiles(outside));
}

TEST_F(SnapshotPurgeSafetyTest, SnapshotDirectoryIsPrivateWhenMadeAndWhenFoundOpen) {
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_EQ(0700u, modeOf(snapshotDir())) << "made";
    fs::permissions(snapshotDir(), fs::perms(0755));
    USBOperatorInspector::makeTempFacePicturePath();
    EXPECT_EQ(0700u, modeOf(snapshotDir())) << "found with mode 0755";
}

// The same swap at a chosen step, every time: just before the purge opens snapshot/a (which
// it listed as a directory), or just before its first delete in it, snapshot/a changes places
// with a link to an outside directory whose files have the same names. The purge must delete
// nothing in the outside directory.
TEST_F(SnapshotPurgeSafetyTest, DirectorySwappedForALinkAtAChosenStepKeepsTheOutside) {
    constexpr int kFiles = 8;
    const fs::path outside = dataDir() / "outside";
    const std::string a = (snapshotDir() / "a").string();
    const std::string link = (dataDir() / "link").string();
    struct Case {
        const char *when;
        bool beforeOpen;  // else before the first delete in snapshot/a
    } cases[] = {
        {"just before the purge opens it", true},
        {"just before its first delete in it", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        fs::remove_all(snapshotDir());
        fs::remove_all(link);
        fs::remove_all(outside);
        for (int i = 0; i < kFiles; ++i) {
            write(snapshotDir() / "a" / ("f" + std::to_string(i)));
            write(outside / ("f" + std::to_string(i)));
        }
        fs::create_directory_symlink(outside, link);
        USBOperatorInspector::adoptSnapshotDirectory();  // the purge's own, so it is purged
        bool swapped = false;
        const auto swap = [&](const std::string &path) {
            const bool inA = c.beforeOpen ? path == a : path.rfind(a + "/", 0) == 0;
            if (swapped || !inA) return;
            swapped =
                ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0;
        };
        if (c.beforeOpen) {
            m_runtime.beforeOpenSubdirectory(swap);
        } else {
            m_runtime.beforeDeleteAt(swap);
        }
        USBOperatorInspector::makeTempFacePicturePath();
        m_runtime.beforeOpenSubdirectory(nullptr);
        m_runtime.beforeDeleteAt(nullptr);
        EXPECT_TRUE(swapped) << "the directory could not be swapped";
        EXPECT_EQ(kFiles, countFiles(outside)) << "files deleted outside the snapshot directory";
        EXPECT_EQ(0, m_runtime.openDirectories());
    }
}

}  // namespace
}  // namespace fctest
