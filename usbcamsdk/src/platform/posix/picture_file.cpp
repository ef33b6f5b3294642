// picture_file.cpp - the one writer of snapshot files.
//
// A snapshot is written into a new temporary file beside its final name (created with O_EXCL
// and O_NOFOLLOW, mode 0600) and then renamed onto that name. A link or file planted at the
// final name is replaced, never written through, and a reader never sees a half-written
// picture under the final name. Anything else at the name (a device such as /dev/null, a FIFO,
// a socket, a directory) is left as it is and the write fails: a picture never takes the place
// of a system's special file.
#include "platform/picture_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "fc/common/file_descriptor.h"
#include "usbcamsdk/USBCamSDK.h"

namespace usbcam {

namespace {

constexpr int kTemporaryNameAttempts = 16;

bool writeAll(int fd, const unsigned char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// ".<name>.<random>.tmp": hidden, unique, and never a name the component forms.
std::string temporaryName(const std::string &name) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix;
    for (int i = 0; i < 12; ++i) suffix += kDigits[generator() % 36];
    return "." + name + "." + suffix + ".tmp";
}

// True when name in dir may be replaced by a picture: nothing is there, or a regular file or a
// symbolic link (replaced, never followed).
bool replaceable(int dir, const std::string &name) {
    struct stat status;
    if (::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
}

}  // namespace

Status writePictureFile(const std::string &path, const unsigned char *data, std::size_t size) {
    const auto failed = [&path](const std::string &why) {
        return Status::failure(USB_ERROR_FILE_WRITE, "cannot write " + path + ": " + why);
    };
    const std::size_t slash = path.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failed("not a file name");

    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return failed(std::strerror(errno));
    if (!replaceable(dir.get(), name)) return failed("something other than a file is there");
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(dir.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return failed(std::strerror(errno));
    }
    if (fd < 0) return failed("no free temporary name");
    FileDescriptor file(fd);
    const bool written = writeAll(file.get(), data, size) && file.close();
    const std::string reason =
        written ? "something other than a file is there" : std::string(std::strerror(errno));
    if (!written || !replaceable(dir.get(), name) ||
        ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return failed(reason);
    }
    return Status::success();
}

}  // namespace usbcam
