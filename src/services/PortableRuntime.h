// PortableRuntime.h - the portable runtime: directories, files, time and sleep.
//
// The component reaches the operating system for its working files only through this
// interface. posixRuntime() is the real one; tests put a fault-injecting wrapper in its place
// with usePortableRuntime(). The component calls it only on the thread of a client's call.
#ifndef SERVICES_PORTABLERUNTIME_H
#define SERVICES_PORTABLERUNTIME_H

#include <cstddef>
#include <cstdint>

namespace services {

// Entry type of a directory; any other value is a file.
inline constexpr std::uint32_t kEntryTypeDirectory = 256;
// Entry type given to everything that is not a directory, symbolic links included.
inline constexpr std::uint32_t kEntryTypeFile = 128;

// One directory entry as findNextFile fills it. 352 bytes.
struct DirectoryEntry {
    // NUL-terminated, no directory part. A name that does not fit (on Windows a name of 255
    // UTF-16 units takes up to 765 bytes of UTF-8) is given as a reference that the
    // operations relative to the directory take in its place.
    char name[264];
    std::uint32_t type;  // kEntryTypeDirectory or another value for a file
    unsigned char reserved[84];
};
static_assert(sizeof(DirectoryEntry) == 352, "DirectoryEntry size");
static_assert(offsetof(DirectoryEntry, name) == 0, "DirectoryEntry.name");
static_assert(offsetof(DirectoryEntry, type) == 264, "DirectoryEntry.type");

// Open directory, owned by the runtime that opened it until closeDirectory.
using DirectoryHandle = void *;

// What an open directory is: which file system object, on which mount, whose and how open.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t mount = 0;  // mount id; directories on one mount share it
    std::uint32_t owner = 0;  // user id
    std::uint32_t mode = 0;   // permission bits
};

// The runtime's operations. Results follow the host's conventions: -1 for failure where a
// result is tested, a null handle when a directory cannot be opened.
class PortableRuntime {
  public:
    virtual ~PortableRuntime() = default;

    // Opens a directory for listing. A symbolic link is never followed: opening one fails, and
    // lastError is then ELOOP.
    virtual DirectoryHandle openDirectory(const char *path) = 0;
    // Fills entry with the next entry ("." and ".." included); -1 when none is left.
    virtual int findNextFile(DirectoryHandle handle, DirectoryEntry *entry) = 0;
    // Deletes a file or a symbolic link (never what it points to); -1 on failure.
    virtual int deleteFile(const char *path) = 0;
    // Removes an empty directory; -1 on failure.
    virtual int removeDirectory(const char *path) = 0;
    // Closes a handle of openDirectory.
    virtual int closeDirectory(DirectoryHandle handle) = 0;
    // Makes a directory, mode 0700; -1 on failure (it may exist already).
    virtual int makeDirectory(const char *path) = 0;

    // The same operations relative to an open directory, so that a walk stays in the tree it
    // opened whatever is renamed meanwhile. name is one entry of directory, no '/'.
    //
    // Opens the entry as a directory, never through a link and never onto another mount than
    // directory's (null with EXDEV then).
    virtual DirectoryHandle openSubdirectory(DirectoryHandle directory, const char *name) = 0;
    // Opens the directory that holds directory ("..").
    virtual DirectoryHandle openParentDirectory(DirectoryHandle directory) = 0;
    // Deletes the entry (a file or a link, never a directory); -1 on failure.
    virtual int deleteFileAt(DirectoryHandle directory, const char *name) = 0;
    // Removes the entry when it is an empty directory; -1 on failure.
    virtual int removeDirectoryAt(DirectoryHandle directory, const char *name) = 0;
    // Fills identity for an open directory; -1 on failure.
    virtual int identifyDirectory(DirectoryHandle directory, DirectoryIdentity *identity) = 0;
    // Takes the group's and others' permissions away from an open directory; -1 on failure.
    virtual int restrictToOwner(DirectoryHandle directory) = 0;
    // Marks an open directory as one this component made: a mark on the directory itself (an
    // extended attribute), which emptying the directory keeps and which a directory made
    // anew under the same name, even with the same inode number, does not have. -1 on failure.
    virtual int markDirectory(DirectoryHandle directory) = 0;
    // 1 when the open directory has the mark, 0 when not, -1 when its file system keeps no
    // marks (then only its identity tells).
    virtual int isMarkedDirectory(DirectoryHandle directory) = 0;
    // Renames the entry at from (a link itself, never what it points to) to to, which must not
    // exist; -1 on failure (EEXIST, or ERROR_ALREADY_EXISTS on Windows, when it does).
    virtual int renameEntry(const char *from, const char *to) = 0;
    // Reads at most size bytes of the regular file at path, opened without following a link
    // and without blocking; the bytes read, or -1 (also for anything but a regular file).
    virtual int readSmallFile(const char *path, char *buffer, std::size_t size) = 0;
    // Replaces the file at path with one of these bytes, private to the user (mode 0600):
    // written to a temporary file beside it, then renamed over it, so that a reader sees the
    // old or the new content and a link at path is replaced, never written through.
    virtual int replaceFile(const char *path, const char *data, std::size_t size) = 0;
    // Code (errno) of this runtime's last failed call.
    virtual int lastError() = 0;
    // Milliseconds of a monotonic clock, wrapping at 2^32.
    virtual std::uint32_t millisecondTick() = 0;
    // Returns after the given time.
    virtual void sleepMilliseconds(std::uint32_t milliseconds) = 0;
};

// The runtime over POSIX calls. Lives for the whole process.
PortableRuntime &posixRuntime();

// True when the directory identified belongs to the user this process runs as (on Windows,
// where the data directory is the user's own profile, always).
bool ownedByThisUser(const DirectoryIdentity &identity);

// True when error is what openDirectory reports for a link in the directory's place (ELOOP;
// on Windows ERROR_CANT_ACCESS_FILE, for a reparse point).
bool isLinkRefusal(int error);

// True when error is what renameEntry reports for a new name that is taken (EEXIST or
// ENOTEMPTY; on Windows also ERROR_ALREADY_EXISTS and ERROR_FILE_EXISTS).
bool isNameTaken(int error);

// The runtime over this system's own calls: POSIX, or Win32 in the Windows build.
PortableRuntime &systemRuntime();

// The runtime that the component uses now.
PortableRuntime &portableRuntime();

// Puts runtime in place of the POSIX one (null restores it). The caller keeps ownership and
// keeps it alive while it is in use. For tests; call it while no export runs.
void usePortableRuntime(PortableRuntime *runtime);

}  // namespace services

#endif  // SERVICES_PORTABLERUNTIME_H
