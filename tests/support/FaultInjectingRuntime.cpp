/*
 * Wraps the real runtime so that tests can make chosen file operations fail, step in before them
 * and control time. Each directory handle that opens is stored with its path, which lets the calls
 * relative to a handle be matched against the same full paths as the calls by path. A made-up
 * failure returns -1 without reaching the real runtime and leaves its code for lastError.
 * Forwarded file and directory calls clear that code first, so lastError then answers from the
 * real runtime.
 */
#include "FaultInjectingRuntime.h"

#include <cerrno>

#include "fc/common/path_style.h"

namespace fctest {

void FaultInjectingRuntime::failDeleteOf(const std::string &path, int errorCode) {
    // Paths are compared as exact strings. One error code serves the whole set, so the latest call
    // decides it for paths added earlier too.
    m_failingDeletes.insert(path);
    m_deleteError = errorCode;
}

void FaultInjectingRuntime::failMakeDirectoryOf(const std::string &path) {
    m_failingMakes.insert(path);
}

services::DirectoryHandle FaultInjectingRuntime::opened(services::DirectoryHandle handle,
                                                        const std::string &path) {
    // A failed open passes through as null and is neither counted nor remembered.
    if (handle != nullptr) {
        ++m_openDirectories;
        m_handlePaths[handle] = path;
    }
    return handle;
}

std::string FaultInjectingRuntime::pathOf(services::DirectoryHandle directory,
                                          const char *name) const {
    // A handle without a remembered path gives "?" in its place. With "/" as separator, a handle
    // opened as "/data" and the name "a.jpg" give "/data/a.jpg".
    const auto known = m_handlePaths.find(directory);
    return (known != m_handlePaths.end() ? known->second : std::string("?")) +
           services::kPathSeparator + name;
}

services::DirectoryHandle FaultInjectingRuntime::openDirectory(const char *path) {
    m_injectedError.reset();
    return opened(m_real.openDirectory(path), path);
}

services::DirectoryHandle FaultInjectingRuntime::openSubdirectory(
    services::DirectoryHandle directory, const char *name) {
    // The step runs before the real open, so whatever it changes on disk is what the open meets.
    if (m_beforeOpenSubdirectory) m_beforeOpenSubdirectory(pathOf(directory, name));
    m_injectedError.reset();
    return opened(m_real.openSubdirectory(directory, name), pathOf(directory, name));
}

services::DirectoryHandle FaultInjectingRuntime::openParentDirectory(
    services::DirectoryHandle directory) {
    m_injectedError.reset();
    // The empty name yields the directory's own path plus a separator, which is dropped again;
    // cutting at the last separator leaves the parent: "/data/snap/" becomes "/data/snap", then
    // "/data".
    std::string path = pathOf(directory, "");
    path.pop_back();
    path = path.substr(0, path.rfind(services::kPathSeparator));
    return opened(m_real.openParentDirectory(directory), path);
}

int FaultInjectingRuntime::deleteFileAt(services::DirectoryHandle directory, const char *name) {
    // Runs ahead of the failure check, so the step also sees deletes that are about to fail.
    if (m_beforeDeleteAt) m_beforeDeleteAt(pathOf(directory, name));
    if (m_failingDeletes.count(pathOf(directory, name)) != 0) {
        m_injectedError = m_deleteError;
        return -1;
    }
    m_injectedError.reset();
    return m_real.deleteFileAt(directory, name);
}

int FaultInjectingRuntime::removeDirectoryAt(services::DirectoryHandle directory,
                                             const char *name) {
    m_injectedError.reset();
    return m_real.removeDirectoryAt(directory, name);
}

int FaultInjectingRuntime::identifyDirectory(services::DirectoryHandle directory,
                                             services::DirectoryIdentity *identity) {
    m_injectedError.reset();
    return m_real.identifyDirectory(directory, identity);
}

int FaultInjectingRuntime::restrictToOwner(services::DirectoryHandle directory) {
    m_injectedError.reset();
    return m_real.restrictToOwner(directory);
}

int FaultInjectingRuntime::findNextFile(services::DirectoryHandle handle,
                                        services::DirectoryEntry *entry) {
    m_injectedError.reset();
    return m_real.findNextFile(handle, entry);
}

int FaultInjectingRuntime::deleteFile(const char *path) {
    if (m_beforeDeleteAt) m_beforeDeleteAt(path);
    // The same set serves deleteFileAt, so a path fails whichever way it is deleted.
    if (m_failingDeletes.count(path) != 0) {
        m_injectedError = m_deleteError;
        return -1;
    }
    m_injectedError.reset();
    return m_real.deleteFile(path);
}

int FaultInjectingRuntime::removeDirectory(const char *path) {
    m_injectedError.reset();
    return m_real.removeDirectory(path);
}

int FaultInjectingRuntime::closeDirectory(services::DirectoryHandle handle) {
    m_injectedError.reset();
    --m_openDirectories;
    // Forgotten before the real close, as a later open may be given the same handle value and must
    // not find the old path.
    m_handlePaths.erase(handle);
    return m_real.closeDirectory(handle);
}

int FaultInjectingRuntime::makeDirectory(const char *path) {
    // Recorded before the outcome is known, so madeDirectories() lists attempts, including those
    // that fail.
    m_madeDirectories.push_back(path);
    if (m_failingMakes.count(path) != 0) {
        m_injectedError = EACCES;
        return -1;
    }
    m_injectedError.reset();
    return m_real.makeDirectory(path);
}

int FaultInjectingRuntime::markDirectory(services::DirectoryHandle directory) {
    m_injectedError.reset();
    return m_real.markDirectory(directory);
}

int FaultInjectingRuntime::isMarkedDirectory(services::DirectoryHandle directory) {
    m_injectedError.reset();
    return m_real.isMarkedDirectory(directory);
}

int FaultInjectingRuntime::renameEntry(const char *from, const char *to) {
    m_injectedError.reset();
    return m_real.renameEntry(from, to);
}

int FaultInjectingRuntime::readSmallFile(const char *path, char *buffer, std::size_t size) {
    m_injectedError.reset();
    return m_real.readSmallFile(path, buffer, size);
}

int FaultInjectingRuntime::replaceFile(const char *path, const char *data, std::size_t size) {
    m_injectedError.reset();
    return m_real.replaceFile(path, data, size);
}

int FaultInjectingRuntime::lastError() {
    // The injected code wins while it is set. Reading it does not clear it, so repeated calls give
    // the same answer until the next forwarded file or directory call.
    return m_injectedError ? *m_injectedError : m_real.lastError();
}

std::uint32_t FaultInjectingRuntime::millisecondTick() {
    return m_tick ? *m_tick : m_real.millisecondTick();
}

void FaultInjectingRuntime::sleepMilliseconds(std::uint32_t milliseconds) {
    m_sleeps.push_back(milliseconds);
    if (m_clockOnSleeps) {
        // The first sleep starts from the fixed tick, or from the real one if none was fixed; from
        // then on only sleeps move it. The sum wraps at 32 bits: 0xFFFFFFF0 plus 32 gives 0x10.
        m_tick = millisecondTick() + milliseconds;
    }
    if (!m_skipSleeps) {
        m_real.sleepMilliseconds(milliseconds);
    }
}

}  // namespace fctest
