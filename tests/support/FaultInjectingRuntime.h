// FaultInjectingRuntime.h - the portable runtime with failures made to order.
//
// Forwards every call to the POSIX runtime, except that chosen paths fail to delete (also
// when deleted relative to an open directory, whose path it remembers), the millisecond tick
// can be fixed or moved by the sleeps alone, sleeps can be skipped, a test's own step can run
// before each open of a subdirectory and each delete of a file, and every call is counted.
// Install it with InstalledRuntime for the life of a test. Used on the test's thread only.
#ifndef TESTS_SUPPORT_FAULTINJECTINGRUNTIME_H
#define TESTS_SUPPORT_FAULTINJECTINGRUNTIME_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/PortableRuntime.h"

namespace fctest {

class FaultInjectingRuntime : public services::PortableRuntime {
  public:
    // deleteFile on this exact path fails with errorCode.
    void failDeleteOf(const std::string &path, int errorCode);
    // makeDirectory on this exact path fails (EACCES) without making it.
    void failMakeDirectoryOf(const std::string &path);
    // millisecondTick returns this value from now on.
    void fixTick(std::uint32_t tick) { m_tick = tick; }
    // sleepMilliseconds only records its argument.
    void skipSleeps() { m_skipSleeps = true; }
    // A clock of the runtime's own: millisecondTick moves only by the sleeps, each of which
    // records its argument and returns at once, so that a wait of any length runs out at
    // once.
    void runClockOnSleeps() {
        m_skipSleeps = true;
        m_clockOnSleeps = true;
    }
    // step runs before every deleteFileAt, with the path it is about to delete (the open
    // directory's remembered path and the name), e.g. to swap a directory for a link; and
    // before every deleteFile, with its path, so that a walk by paths meets the same step.
    void beforeDeleteAt(std::function<void(const std::string &path)> step) {
        m_beforeDeleteAt = std::move(step);
    }
    // step runs before every openSubdirectory, with the path it is about to open.
    void beforeOpenSubdirectory(std::function<void(const std::string &path)> step) {
        m_beforeOpenSubdirectory = std::move(step);
    }

    int openDirectories() const { return m_openDirectories; }  // opened minus closed
    const std::vector<std::uint32_t> &sleeps() const { return m_sleeps; }
    const std::vector<std::string> &madeDirectories() const { return m_madeDirectories; }
    // Forgets the recorded sleeps and made directories, for runs too long to keep them all.
    void clearRecords() {
        m_sleeps.clear();
        m_madeDirectories.clear();
    }

    services::DirectoryHandle openDirectory(const char *path) override;
    int findNextFile(services::DirectoryHandle handle, services::DirectoryEntry *entry) override;
    int deleteFile(const char *path) override;
    int removeDirectory(const char *path) override;
    int closeDirectory(services::DirectoryHandle handle) override;
    int makeDirectory(const char *path) override;
    services::DirectoryHandle openSubdirectory(services::DirectoryHandle directory,
                                               const char *name) override;
    services::DirectoryHandle openParentDirectory(services::DirectoryHandle directory) override;
    int deleteFileAt(services::DirectoryHandle directory, const char *name) override;
    int removeDirectoryAt(services::DirectoryHandle directory, const char *name) override;
    int identifyDirectory(services::DirectoryHandle directory,
                          services::DirectoryIdentity *identity) override;
    int restrictToOwner(services::DirectoryHandle directory) override;
    int markDirectory(services::DirectoryHandle directory) override;
    int isMarkedDirectory(services::DirectoryHandle directory) override;
    int renameEntry(const char *from, const char *to) override;
    int readSmallFile(const char *path, char *buffer, std::size_t size) override;
    int replaceFile(const char *path, const char *data, std::size_t size) override;
    int lastError() override;
    std::uint32_t millisecondTick() override;
    void sleepMilliseconds(std::uint32_t milliseconds) override;

  private:
    // Counts an open handle and remembers the path it was opened by.
    services::DirectoryHandle opened(services::DirectoryHandle handle, const std::string &path);
    std::string pathOf(services::DirectoryHandle directory, const char *name) const;

    services::PortableRuntime &m_real = services::systemRuntime();
    std::set<std::string> m_failingDeletes;
    std::set<std::string> m_failingMakes;
    int m_deleteError = 0;
    std::optional<int> m_injectedError;
    std::optional<std::uint32_t> m_tick;
    bool m_skipSleeps = false;
    bool m_clockOnSleeps = false;
    std::function<void(const std::string &)> m_beforeDeleteAt;
    std::function<void(const std::string &)> m_beforeOpenSubdirectory;
    int m_openDirectories = 0;
    std::map<services::DirectoryHandle, std::string> m_handlePaths;
    std::vector<std::uint32_t> m_sleeps;
    std::vector<std::string> m_madeDirectories;
};

// Puts a runtime in place for its own lifetime.
class InstalledRuntime {
  public:
    explicit InstalledRuntime(services::PortableRuntime &runtime) {
        services::usePortableRuntime(&runtime);
    }
    ~InstalledRuntime() { services::usePortableRuntime(nullptr); }
    InstalledRuntime(const InstalledRuntime &) = delete;
    InstalledRuntime &operator=(const InstalledRuntime &) = delete;
};

}  // namespace fctest

#endif  // TESTS_SUPPORT_FAULTINJECTINGRUNTIME_H
