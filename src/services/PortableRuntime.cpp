/*
 * Carries out directory and file operations on POSIX calls, with an open directory held as a DIR
 * stream. Relative operations take the descriptor out of that stream and pass it to the *at calls,
 * so renaming a parent path cannot redirect them. A failing call saves errno in a field that
 * lastError returns, so callers read it before the next failure replaces it. Callers get one
 * shared instance unless a replacement pointer has been stored.
 */
#include "services/PortableRuntime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace services {
namespace {

// The mark of a directory that this component made (markDirectory).
constexpr const char *kMarkName = "user.FaceCollection.made";

// O_NOFOLLOW concerns only the last path component; links earlier in the path are still followed.
constexpr int kOpenDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The descriptor stays owned by the stream, so callers must not close it.
int descriptorOf(DirectoryHandle handle) { return ::dirfd(static_cast<DIR *>(handle)); }

// Mount id of an open file, or its device number where the kernel gives no mount id.
bool mountOf(int fd, std::uint64_t *mount) {
    struct statx status;
    // The empty path with AT_EMPTY_PATH makes statx examine fd itself. In the fallback, major 8
    // and minor 1 give 8 * 2^32 + 1, so different devices never share a number.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) != 0) {
        return false;
    }
    *mount = (status.stx_mask & STATX_MNT_ID) != 0
                 ? status.stx_mnt_id
                 : (std::uint64_t{status.stx_dev_major} << 32 | status.stx_dev_minor);
    return true;
}

class PosixRuntime final : public PortableRuntime {
  public:
    DirectoryHandle openDirectory(const char *path) override {
        const int fd = ::open(path, kOpenDirectoryFlags);
        struct stat status;
        // lstat tells a link from another non-directory: a plain file keeps ENOTDIR, a link
        // becomes ELOOP, the code isLinkRefusal tests for.
        if (fd < 0 && errno == ENOTDIR && ::lstat(path, &status) == 0 && S_ISLNK(status.st_mode)) {
            errno = ELOOP;  // O_DIRECTORY reports a link as "not a directory"
        }
        return streamFor(fd);
    }

    DirectoryHandle openSubdirectory(DirectoryHandle directory, const char *name) override {
        const int parent = descriptorOf(directory);
        const int fd = ::openat(parent, name, kOpenDirectoryFlags);
        if (fd < 0) {
            return fail(nullptr);
        }
        std::uint64_t parentMount = 0;
        std::uint64_t mount = 0;
        // A mount that cannot be determined is refused like a foreign one. errno is set after the
        // close, which could change it.
        if (!mountOf(parent, &parentMount) || !mountOf(fd, &mount) || mount != parentMount) {
            ::close(fd);
            errno = EXDEV;
            return fail(nullptr);
        }
        return streamFor(fd);
    }

    DirectoryHandle openParentDirectory(DirectoryHandle directory) override {
        // Resolved from the directory's present place, even if it was moved after opening. Unlike
        // openSubdirectory, this may cross onto another mount.
        return streamFor(::openat(descriptorOf(directory), "..", kOpenDirectoryFlags));
    }

    int deleteFileAt(DirectoryHandle directory, const char *name) override {
        return ::unlinkat(descriptorOf(directory), name, 0) == 0 ? 0 : fail(-1);
    }

    int removeDirectoryAt(DirectoryHandle directory, const char *name) override {
        return ::unlinkat(descriptorOf(directory), name, AT_REMOVEDIR) == 0 ? 0 : fail(-1);
    }

    int identifyDirectory(DirectoryHandle directory, DirectoryIdentity *identity) override {
        const int fd = descriptorOf(directory);
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            return fail(-1);
        }
        identity->device = status.st_dev;
        identity->inode = status.st_ino;
        identity->owner = status.st_uid;
        // Drops the file type bits: 040755 becomes 0755.
        identity->mode = status.st_mode & 07777;
        return mountOf(fd, &identity->mount) ? 0 : fail(-1);
    }

    int restrictToOwner(DirectoryHandle directory) override {
        const int fd = descriptorOf(directory);
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            return fail(-1);
        }
        // The mask only takes permissions away: 0755 becomes 0700, and 0550 becomes 0500.
        return ::fchmod(fd, status.st_mode & 0700) == 0 ? 0 : fail(-1);
    }

    int findNextFile(DirectoryHandle handle, DirectoryEntry *entry) override {
        DIR *directory = static_cast<DIR *>(handle);
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be cleared first. Both give -1, but the end leaves the saved error unchanged.
        errno = 0;
        const dirent *next = ::readdir(directory);
        if (next == nullptr) {
            return errno != 0 ? fail(-1) : -1;
        }
        // Zeroing first keeps the name terminated, as strncpy copies at most 263 of the 264 bytes.
        std::memset(entry, 0, sizeof *entry);
        std::strncpy(entry->name, next->d_name, sizeof entry->name - 1);
        // The entry's own type (a link is never followed); asked of the file system only
        // when the directory listing does not tell it.
        bool isDirectory = next->d_type == DT_DIR;
        if (next->d_type == DT_UNKNOWN) {
            struct stat status;
            // An entry that cannot be examined, for example one deleted meanwhile, counts as a
            // file.
            isDirectory =
                ::fstatat(::dirfd(directory), next->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(status.st_mode);
        }
        entry->type = isDirectory ? kEntryTypeDirectory : kEntryTypeFile;
        return 0;
    }

    int deleteFile(const char *path) override { return ::unlink(path) == 0 ? 0 : fail(-1); }

    int removeDirectory(const char *path) override { return ::rmdir(path) == 0 ? 0 : fail(-1); }

    int closeDirectory(DirectoryHandle handle) override {
        return ::closedir(static_cast<DIR *>(handle)) == 0 ? 0 : fail(-1);
    }

    int makeDirectory(const char *path) override { return ::mkdir(path, 0700) == 0 ? 0 : fail(-1); }

    int markDirectory(DirectoryHandle directory) override {
        // Flags of 0 create the attribute or overwrite it, so marking twice succeeds.
        return ::fsetxattr(descriptorOf(directory), kMarkName, "1", 1, 0) == 0 ? 0 : fail(-1);
    }

    int isMarkedDirectory(DirectoryHandle directory) override {
        char value[4];
        // Only the attribute's presence counts; its value is not compared.
        if (::fgetxattr(descriptorOf(directory), kMarkName, value, sizeof value) >= 0) {
            return 1;
        }
        if (errno == ENOTSUP) {
            return fail(-1);
        }
        return 0;
    }

    int renameEntry(const char *from, const char *to) override {
        // RENAME_NOREPLACE makes the check and the rename one step, where a plain rename could
        // replace an existing target.
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : fail(-1);
    }

    int readSmallFile(const char *path, char *buffer, std::size_t size) override {
        // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then
        // checked on the descriptor, so the file checked is the file read.
        const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            return fail(-1);
        }
        struct stat status;
        ssize_t length = -1;
        if (::fstat(fd, &status) != 0) {
            fail(0);
        } else if (!S_ISREG(status.st_mode)) {
            errno = EINVAL;
            fail(0);
        } else {
            do {
                // One successful read is enough: longer content is cut at size, and no terminating
                // NUL is added.
                length = ::read(fd, buffer, size);
            } while (length < 0 && errno == EINTR);
            if (length < 0) {
                fail(0);
            }
        }
        ::close(fd);
        return static_cast<int>(length);
    }

    int replaceFile(const char *path, const char *data, std::size_t size) override {
        // With process id 42, "/d/state" gives "/d/state.tmp-42". A leftover of that name is
        // unlinked first, since O_EXCL would otherwise fail.
        const std::string temporary = std::string(path) + ".tmp-" + std::to_string(::getpid());
        ::unlink(temporary.c_str());
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            return fail(-1);
        }
        std::size_t written = 0;
        // A write may take only part of the data: of 10 bytes, 4 may go first and 6 on the next
        // turn.
        while (written < size) {
            const ssize_t count = ::write(fd, data + written, size - written);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            written += static_cast<std::size_t>(count);
        }
        const bool full = written == size;
        // Closed before the rename because close can still report a write error; the old file then
        // stays in place.
        const bool closed = ::close(fd) == 0;
        if (!full || !closed || ::rename(temporary.c_str(), path) != 0) {
            // Saves the error before unlink can overwrite errno; the returned 0 is unused.
            fail(0);
            ::unlink(temporary.c_str());
            return -1;
        }
        return 0;
    }

    int lastError() override { return m_lastError; }

    std::uint32_t millisecondTick() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Keeps the low 32 bits. Unsigned subtraction still works across the wrap: 5 - 4294967290
        // gives 11 ms.
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }

    void sleepMilliseconds(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

  private:
    // A directory stream over fd, which it then owns; null (fd closed) on failure.
    DirectoryHandle streamFor(int fd) {
        if (fd < 0) {
            return fail(nullptr);
        }
        DIR *directory = ::fdopendir(fd);
        if (directory == nullptr) {
            // Keeps fdopendir's error, which close could overwrite.
            const int error = errno;
            ::close(fd);
            errno = error;
            return fail(nullptr);
        }
        return directory;
    }

    // Saves errno and passes the result through, so one return statement serves both null handles
    // and -1. Call it before anything else can change errno.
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
    // Built on the first call; the language makes that initialization thread-safe.
    static PosixRuntime runtime;
    return runtime;
}

PortableRuntime &systemRuntime() { return posixRuntime(); }

bool ownedByThisUser(const DirectoryIdentity &identity) { return identity.owner == ::geteuid(); }

bool isLinkRefusal(int error) { return error == ELOOP; }

bool isNameTaken(int error) { return error == EEXIST || error == ENOTEMPTY; }

PortableRuntime &portableRuntime() {
    // Loaded once, so the pointer tested is the one dereferenced. The acquire pairs with the
    // release in usePortableRuntime, making the replacement's earlier setup visible here.
    PortableRuntime *replacement = g_replacement.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : posixRuntime();
}

void usePortableRuntime(PortableRuntime *runtime) {
    g_replacement.store(runtime, std::memory_order_release);
}

}  // namespace services
