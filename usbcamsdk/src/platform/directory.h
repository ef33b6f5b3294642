// directory.h - the SDK's own directories (the control directory, the per-process inboxes) and
// the few operations on them that differ between systems.
//
// A Directory is reached without following a link at its own name, and everything done in it
// (listing, opening a subdirectory, removing, renaming, probing a lock) acts on the entries
// themselves: a link is removed or refused, never followed. POSIX holds a descriptor of the
// directory and uses the *at() calls on it (platform/posix/directory.cpp); Windows keeps the
// path and refuses reparse points (platform/windows/directory.cpp). A failing operation's
// Status carries the system's reason ("Permission denied", "Windows error 5"); the caller puts
// what it was doing before it (Status::within). Paths and names are UTF-8.
//
// Ownership: a Directory owns its descriptor, a FileLock its descriptor or handle and the lock
// on it. Threads: any thread, one at a time per object.
#ifndef USBCAMSDK_PLATFORM_DIRECTORY_H
#define USBCAMSDK_PLATFORM_DIRECTORY_H

#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/impl_ptr.h"

namespace usbcam {

// The system's separator between a directory and a name in it ("/" or "\\").
std::string joinPath(const std::string &directory, const std::string &name);

// What to do when makePrivateDirectory finds something at the path.
enum class IfExists { Fail, Keep };

// Makes the directory at path, private to the user (mode 0700; Windows: a DACL for the user
// alone). With IfExists::Keep, an existing entry there is no failure.
Status makePrivateDirectory(const std::string &path, IfExists ifExists);

// What is at a path, the last name not followed.
struct EntryFacts {
    bool directory = false;        // a directory itself, not a link to one
    bool ownedByThisUser = false;  // always true on Windows (the user's own profile)
    bool othersMayWrite = false;   // the group or others may write to it (never on Windows)
};
Result<EntryFacts> inspectEntry(const std::string &path);

// An exclusive lock on a file of its own, held until the object is destroyed or release()d.
class FileLock {
  public:
    struct Impl;
    explicit FileLock(ImplPtr<Impl> impl) : impl_(std::move(impl)) {}

    // Gives the lock up and closes the file now (Windows: a lock file deleted while open
    // stays until then, and with it its directory).
    void release() { impl_.reset(); }
    const Impl *impl() const { return impl_.get(); }

  private:
    ImplPtr<Impl> impl_;
};

// Makes a new file at path (it must not exist; never through a link; private to the user) and
// takes an exclusive lock on it without waiting.
Result<FileLock> lockNewFile(const std::string &path);

// Whether the process that made a lock file still holds its lock.
enum class LockOwner {
    Live,     // the lock is held
    Ended,    // the lock is free: its owner ended
    Unknown,  // there is no lock file to probe (being made or removed)
};

class Directory {
  public:
    // The directory at path; a failure when it is missing, no directory, or a link.
    static Result<Directory> open(const std::string &path);

    const std::string &path() const;

    struct Entry {
        std::string name;
        bool directory = false;  // a directory (Windows: also a junction)
    };
    // The entries, without "." and ".."; empty when it cannot be read.
    std::vector<Entry> entries() const;

    // The subdirectory name; a failure when it is missing, no directory, or a link.
    Result<Directory> openDirectory(const std::string &name) const;

    // Removes the entry name itself (a link, never what it points to); a directory stays.
    Status removeFile(const std::string &name) const;
    // Removes the empty subdirectory name.
    Status removeDirectory(const std::string &name) const;
    // Removes name only when it is a link (Windows: a reparse point); anything else stays.
    void removeLink(const std::string &name) const;
    // Renames the entry from to to, both in this directory.
    Status rename(const std::string &from, const std::string &to) const;

    // Probes the lock of the lock file name (never through a link) without waiting.
    LockOwner lockOwner(const std::string &name) const;
    // True when name is the file that lock holds (not a file put in its place).
    bool holds(const std::string &name, const FileLock &lock) const;

    struct Impl;

  private:
    explicit Directory(ImplPtr<Impl> impl) : impl_(std::move(impl)) {}
    ImplPtr<Impl> impl_;
};

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_DIRECTORY_H
