// files.cpp (POSIX) - the SDK's path-wide file operations: directories opened with O_NOFOLLOW
// and the *at() calls on them, files opened with O_NONBLOCK.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "fc/common/file_descriptor.h"
#include "platform/limit_text.h"

namespace usbcam {
namespace {

// Moves, removes, reads and writes single files by path, guarding against links and half-finished
// content. claimFile and removeFileItself split a path with pathEntry and act on the name through
// the directory's descriptor, while writeFileAtomically opens its directory directly and publishes
// a temporary file by renaming it. readSmallFile opens first and then checks what it opened, so
// its checks and its reads concern the same file. The calls share no state except the counter
// behind temporary names.
Status systemFailure() { return Status::failure(USB_ERROR_INTERNAL, std::strerror(errno)); }

// The directory of a path, opened without following a link at its last name, and the file's
// name in it: a directory swapped for a link is never entered.
struct PathEntry {
    FileDescriptor directory;
    std::string name;
};
PathEntry pathEntry(const std::string &path) {
    // "/run/sim/a.json" splits into "/run/sim" and "a.json"; a bare "a.json" is looked up in ".".
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    return PathEntry{
        FileDescriptor(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
        slash == std::string::npos ? path : path.substr(slash + 1)};
}

}  // namespace

Status claimFile(const std::string &from, const std::string &to) {
    const PathEntry source = pathEntry(from);
    if (source.directory.get() < 0) return systemFailure();
    const PathEntry target = pathEntry(to);
    if (target.directory.get() < 0) return systemFailure();
    // The rename is atomic: when several callers claim the same file, one succeeds and the others
    // find the source gone. A file already at the target is replaced, and both directories must be
    // on one filesystem.
    if (::renameat(source.directory.get(), source.name.c_str(), target.directory.get(),
                   target.name.c_str()) != 0)
        return systemFailure();
    return Status::success();
}

Status removeFileItself(const std::string &path) {
    const PathEntry entry = pathEntry(path);
    // The directory is tested first so that errno still describes the failed open. Flag 0 makes
    // unlinkat remove a link itself and refuse a directory.
    if (entry.directory.get() < 0 || ::unlinkat(entry.directory.get(), entry.name.c_str(), 0) != 0)
        return systemFailure();
    return Status::success();
}

bool isRealDirectory(const std::string &path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<std::string> readSmallFile(const std::string &path, const SmallFileRead &how) {
    const Status tooLarge = Status::failure(
        USB_ERROR_INTERNAL, "not a regular file of at most " + limitText(how.limit));
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
    // could reject it.
    FileDescriptor fd(::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (how.followLink ? 0 : O_NOFOLLOW)));
    if (fd.get() < 0) return systemFailure();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return systemFailure();
    if (!S_ISREG(info.st_mode)) return tooLarge;
    if (how.ownOnly && info.st_uid != ::getuid())
        return Status::failure(kForeignFileCode, "written by another user");
    // Turns down an oversized file before reading it; a size equal to the limit passes.
    if (static_cast<std::size_t>(info.st_size) > how.limit) return tooLarge;
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systemFailure();
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
        // Checked again because the file may grow after fstat, or report size 0 as /proc files do.
        // At most one buffer beyond the limit is held before giving up.
        if (content.size() > how.limit) return tooLarge;
    }
    return content;
}

Status writeFileAtomically(const std::string &directory, const std::string &name,
                           const std::string &content) {
    static std::atomic<unsigned> sequence{0};
    // Everything goes through a descriptor of the directory, opened without following a link:
    // an inbox swapped for a link is neither written into nor cleaned up in.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return systemFailure().within("cannot open " + directory);
    // The process id separates processes and the counter separates calls and threads: process 812
    // writing "a.json" first uses ".tmp-812-0-a.json".
    const std::string temporary =
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++) + "-" + name;
    const std::string shown = directory + "/" + temporary;
    FileDescriptor fd(::openat(dir.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return systemFailure().within("cannot create " + shown);
    const auto failed = [&](const std::string &what) {
        // The reason is captured before unlinkat, which may overwrite errno.
        const Status reason = systemFailure().within(what);
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return reason;
    };
    std::size_t written = 0;
    // write may take fewer bytes than asked, so each round resumes at written. Empty content skips
    // the loop and still yields an empty file.
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("cannot write " + shown);
        written += static_cast<std::size_t>(n);
    }
    // Closed before the rename because some filesystems report a write error only at close; name
    // then keeps its old content.
    if (!fd.close()) return failed("cannot write " + shown);
    if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0)
        return failed("cannot rename to " + directory + "/" + name);
    return Status::success();
}

}  // namespace usbcam
