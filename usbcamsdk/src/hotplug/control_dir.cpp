// control_dir.cpp - locating, making and writing into the hot-plug control directory.
#include "hotplug/control_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fc/common/file_descriptor.h"

namespace usbcam {

namespace {

std::string systemError(const std::string &what) { return what + ": " + std::strerror(errno); }
}  // namespace

std::string controlDirectoryPath() {
    const char *explicitDir = std::getenv(kControlDirVariable);
    if (explicitDir != nullptr && *explicitDir != '\0') return explicitDir;
    const char *runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string base = runtimeDir != nullptr && *runtimeDir != '\0' ? runtimeDir : "/tmp";
    return base + "/usbcamsim-" + std::to_string(::getuid());
}

std::string prepareControlDirectory(const std::string &path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return systemError("cannot make the control directory " + path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return systemError("cannot inspect the control directory " + path);
    if (!S_ISDIR(info.st_mode)) return "the control directory " + path + " is not a directory";
    if (info.st_uid != ::getuid())
        return "the control directory " + path + " belongs to another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "others can write to the control directory " + path;
    return "";
}

std::string writeFileAtomically(const std::string &directory, const std::string &name,
                                const std::string &content) {
    static std::atomic<unsigned> sequence{0};
    // Everything goes through a descriptor of the directory, opened without following a link:
    // an inbox swapped for a link is neither written into nor cleaned up in.
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) return systemError("cannot open " + directory);
    const std::string temporary =
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++) + "-" + name;
    const std::string shown = directory + "/" + temporary;
    FileDescriptor fd(::openat(dir.get(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) return systemError("cannot create " + shown);
    const auto failed = [&](const std::string &what) {
        const std::string reason = systemError(what);
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return reason;
    };
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("cannot write " + shown);
        written += static_cast<std::size_t>(n);
    }
    if (!fd.close()) return failed("cannot write " + shown);
    if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0)
        return failed("cannot rename to " + directory + "/" + name);
    return "";
}

}  // namespace usbcam
