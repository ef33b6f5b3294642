// NoPauseRuntime.h - the POSIX portable runtime without its sleep, so that a benchmark of the
// capture measures everything but the fixed pause after the snapshot.
#ifndef FC_BENCH_NOPAUSERUNTIME_H
#define FC_BENCH_NOPAUSERUNTIME_H

#include "services/PortableRuntime.h"

namespace fcbench {

// Forwards every operation to services::posixRuntime() except sleepMilliseconds, which
// returns at once. Installed with services::usePortableRuntime by the benchmark that needs
// it, on the benchmark's thread.
class NoPauseRuntime final : public services::PortableRuntime {
  public:
    // The handle returned is the POSIX runtime's own, unwrapped. Nothing about it is recorded
    // here, so the methods below can hand it straight back to that runtime.
    services::DirectoryHandle openDirectory(const char *path) override {
        return posix().openDirectory(path);
    }
    int findNextFile(services::DirectoryHandle handle, services::DirectoryEntry *entry) override {
        return posix().findNextFile(handle, entry);
    }
    int deleteFile(const char *path) override { return posix().deleteFile(path); }
    int removeDirectory(const char *path) override { return posix().removeDirectory(path); }
    int closeDirectory(services::DirectoryHandle handle) override {
        return posix().closeDirectory(handle);
    }
    int makeDirectory(const char *path) override { return posix().makeDirectory(path); }
    services::DirectoryHandle openSubdirectory(services::DirectoryHandle directory,
                                               const char *name) override {
        return posix().openSubdirectory(directory, name);
    }
    services::DirectoryHandle openParentDirectory(services::DirectoryHandle directory) override {
        return posix().openParentDirectory(directory);
    }
    int deleteFileAt(services::DirectoryHandle directory, const char *name) override {
        return posix().deleteFileAt(directory, name);
    }
    int removeDirectoryAt(services::DirectoryHandle directory, const char *name) override {
        return posix().removeDirectoryAt(directory, name);
    }
    int identifyDirectory(services::DirectoryHandle directory,
                          services::DirectoryIdentity *identity) override {
        return posix().identifyDirectory(directory, identity);
    }
    int restrictToOwner(services::DirectoryHandle directory) override {
        return posix().restrictToOwner(directory);
    }
    int markDirectory(services::DirectoryHandle directory) override {
        return posix().markDirectory(directory);
    }
    int isMarkedDirectory(services::DirectoryHandle directory) override {
        return posix().isMarkedDirectory(directory);
    }
    int renameEntry(const char *from, const char *to) override {
        return posix().renameEntry(from, to);
    }
    // The caller's size goes through unchanged, so the POSIX runtime sees the real limit of the
    // buffer.
    int readSmallFile(const char *path, char *buffer, std::size_t size) override {
        return posix().readSmallFile(path, buffer, size);
    }
    int replaceFile(const char *path, const char *data, std::size_t size) override {
        return posix().replaceFile(path, data, size);
    }
    // Asks the same runtime that carried out the operation, and forwarding adds no other runtime
    // call in between, so the error still belongs to the caller's last operation.
    int lastError() override { return posix().lastError(); }
    // The tick stays real although sleeping does not: after a requested sleep of 100 ms it has
    // hardly moved. Code that waits for a tick to pass still takes that long, and spins meanwhile.
    std::uint32_t millisecondTick() override { return posix().millisecondTick(); }
    // The duration is ignored, whatever its value. A loop that relies on this call for its pacing
    // runs without a break while this runtime is installed.
    void sleepMilliseconds(std::uint32_t) override {}

  private:
    // Names the POSIX runtime directly instead of asking for the installed one. During a benchmark
    // the installed runtime is this object, so forwarding to that would call itself without end.
    static services::PortableRuntime &posix() { return services::posixRuntime(); }
};

}  // namespace fcbench

#endif  // FC_BENCH_NOPAUSERUNTIME_H
