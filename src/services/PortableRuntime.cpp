#include "services/PortableRuntime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace services {
namespace {

class PosixRuntime final : public PortableRuntime {
  public:
    DirectoryHandle openDirectory(const char *path) override {
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            return fail(nullptr);
        }
        DIR *directory = ::fdopendir(fd);
        if (directory == nullptr) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return fail(nullptr);
        }
        return directory;
    }

    int findNextFile(DirectoryHandle handle, DirectoryEntry *entry) override {
        DIR *directory = static_cast<DIR *>(handle);
        errno = 0;
        const dirent *next = ::readdir(directory);
        if (next == nullptr) {
            return errno != 0 ? fail(-1) : -1;
        }
        std::memset(entry, 0, sizeof *entry);
        std::strncpy(entry->name, next->d_name, sizeof entry->name - 1);
        struct stat status;
        const bool isDirectory =
            ::fstatat(::dirfd(directory), next->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(status.st_mode);
        entry->type = isDirectory ? kEntryTypeDirectory : kEntryTypeFile;
        return 0;
    }

    int deleteFile(const char *path) override { return ::unlink(path) == 0 ? 0 : fail(-1); }

    int removeDirectory(const char *path) override { return ::rmdir(path) == 0 ? 0 : fail(-1); }

    int closeDirectory(DirectoryHandle handle) override {
        return ::closedir(static_cast<DIR *>(handle)) == 0 ? 0 : fail(-1);
    }

    int makeDirectory(const char *path) override { return ::mkdir(path, 0755) == 0 ? 0 : fail(-1); }

    int lastError() override { return m_lastError; }

    std::uint32_t millisecondTick() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }

    void sleepMilliseconds(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

  private:
    template <typename T>
    T fail(T result) {
        m_lastError = errno;
        return result;
    }

    int m_lastError = 0;
};

std::atomic<PortableRuntime *> g_replacement{nullptr};

}  // namespace

PortableRuntime &posixRuntime() {
    static PosixRuntime runtime;
    return runtime;
}

PortableRuntime &systemRuntime() { return posixRuntime(); }

PortableRuntime &portableRuntime() {
    PortableRuntime *replacement = g_replacement.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : posixRuntime();
}

void usePortableRuntime(PortableRuntime *runtime) {
    g_replacement.store(runtime, std::memory_order_release);
}

}  // namespace services
