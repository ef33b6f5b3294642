#include "FaultInjectingRuntime.h"

#include <cerrno>

namespace fctest {

void FaultInjectingRuntime::failDeleteOf(const std::string &path, int errorCode) {
    m_failingDeletes.insert(path);
    m_deleteError = errorCode;
}

void FaultInjectingRuntime::failMakeDirectoryOf(const std::string &path) {
    m_failingMakes.insert(path);
}

services::DirectoryHandle FaultInjectingRuntime::openDirectory(const char *path) {
    m_injectedError.reset();
    services::DirectoryHandle handle = m_real.openDirectory(path);
    if (handle != nullptr) {
        ++m_openDirectories;
    }
    return handle;
}

int FaultInjectingRuntime::findNextFile(services::DirectoryHandle handle,
                                        services::DirectoryEntry *entry) {
    m_injectedError.reset();
    return m_real.findNextFile(handle, entry);
}

int FaultInjectingRuntime::deleteFile(const char *path) {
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
    return m_real.closeDirectory(handle);
}

int FaultInjectingRuntime::makeDirectory(const char *path) {
    m_madeDirectories.push_back(path);
    if (m_failingMakes.count(path) != 0) {
        m_injectedError = EACCES;
        return -1;
    }
    m_injectedError.reset();
    return m_real.makeDirectory(path);
}

int FaultInjectingRuntime::lastError() {
    return m_injectedError ? *m_injectedError : m_real.lastError();
}

std::uint32_t FaultInjectingRuntime::millisecondTick() {
    return m_tick ? *m_tick : m_real.millisecondTick();
}

void FaultInjectingRuntime::sleepMilliseconds(std::uint32_t milliseconds) {
    m_sleeps.push_back(milliseconds);
    if (!m_skipSleeps) {
        m_real.sleepMilliseconds(milliseconds);
    }
}

}  // namespace fctest
