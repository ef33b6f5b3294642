// names_in.h (POSIX) - the names in a directory held open, read through a stream of its own.
//
// The descriptor is duplicated for the stream (closedir closes the copy; the caller's stays
// open) and the stream is rewound, so that every call lists the directory from its start.
// Any thread, one at a time per descriptor.
#ifndef USBCAMSDK_POSIX_NAMES_IN_H
#define USBCAMSDK_POSIX_NAMES_IN_H

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace usbcam {

// The names in the open directory fd, without "." and ".."; empty when it cannot be read.
inline std::vector<std::string> namesIn(int fd) {
    std::vector<std::string> names;
    const int copy = ::dup(fd);
    if (copy < 0) return names;
    // The stream owns copy from here on: closedir closes it.
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
        ::close(copy);
        return names;
    }
    ::rewinddir(dir.get());
    while (const dirent *found = ::readdir(dir.get())) {
        const std::string name = found->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

}  // namespace usbcam

#endif  // USBCAMSDK_POSIX_NAMES_IN_H
