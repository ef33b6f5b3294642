// TemporaryDirectory.h - directories of a test's own under the system's temporary directory,
// and the environment that keeps a test process away from the user's real files.
#ifndef TESTS_SUPPORT_TEMPORARYDIRECTORY_H
#define TESTS_SUPPORT_TEMPORARYDIRECTORY_H

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace fctest {

// Removes path and everything below it, never following a link, and ignores what cannot be
// removed. Unlike std::filesystem::remove_all of MinGW's libstdc++, it ends when a directory
// stays non-empty after its entries were deleted: on Windows a deleted file that a process
// still holds open (the component's log file) keeps its name until it is closed. Not for
// trees with host links to files made outside Wine (Wine shows them as files and deletes
// what they point to).
void removeTree(const std::filesystem::path &path);

// A new, empty directory (mode 0700) made by the constructor and removed with everything in it
// by the destructor, in the process that made it only (a forked child leaves it alone).
// Throws std::system_error when it cannot be made.
class TemporaryDirectory {
  public:
    explicit TemporaryDirectory(const std::string &prefix = "fc-test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory &) = delete;
    TemporaryDirectory &operator=(const TemporaryDirectory &) = delete;

    const std::filesystem::path &path() const { return m_path; }

  private:
    std::filesystem::path m_path;
    pid_t m_owner;
};

// For the life of the object, this process's component data directory (FC_DATA_DIR) and
// hot-plug control directory (USBCAMSIM_CONTROL_DIR) are temporary directories of its own,
// and real cameras are left out (USBCAMSDK_V4L2=0). Meant as one object per process, made
// before the first export call; the variables are not restored.
class TemporaryDataEnvironment {
  public:
    TemporaryDataEnvironment();
    // The data directory, ending with "/" as FC_DATA_DIR holds it.
    std::string dataDirectory() const;

  private:
    TemporaryDirectory m_root;
};

}  // namespace fctest

#endif
