// files.h - the file operations of the SDK that differ between systems and act on one path:
// claiming a file by rename, removing a file itself, telling a real directory, reading a small
// file, writing a file whole.
//
// None of them follows a link where the file must be the entry itself; none blocks on a FIFO or
// a device in a file's place. A failure's Status carries the system's reason ("No such file or
// directory", "Windows error 2") or, where the call itself reports it, what failed with the
// path. The POSIX forms are in platform/posix/files.cpp, the Windows forms in
// platform/windows/files.cpp. Paths are UTF-8. Any thread; nothing here holds state.
#ifndef USBCAMSDK_PLATFORM_FILES_H
#define USBCAMSDK_PLATFORM_FILES_H

#include <cstddef>
#include <string>

#include "base/status.h"

namespace usbcam {

// Renames from to to (a name that nobody else uses), the entry itself: of several processes
// claiming one file, only one succeeds. A failure when the file is gone.
Status claimFile(const std::string &from, const std::string &to);

// Removes the file at path itself: a link there is removed, never what it points to; a link in
// place of its directory is not entered; a directory stays.
Status removeFileItself(const std::string &path);

// True when path is a directory itself, not a link to one.
bool isRealDirectory(const std::string &path);

// How readSmallFile reads.
struct SmallFileRead {
    bool followLink = false;  // false: a link at the path is refused
    std::size_t limit = 1 << 20;
    bool ownOnly = false;  // true: a file of another user is refused (foreign, below)
};

// The code of readSmallFile's failure for a file of another user (POSIX only).
inline constexpr unsigned int kForeignFileCode = USB_ERROR_PERMISSION_DENIED;

// The text of a regular file of at most how.limit bytes, opened without blocking. A failure
// (code USB_ERROR_INTERNAL; kForeignFileCode for another user's file) says why: the system's
// reason, or "not a regular file of at most <limit>" (for example "1 MiB").
Result<std::string> readSmallFile(const std::string &path, const SmallFileRead &how = {});

// Writes content to directory/name so that readers see the whole file or none of it, private
// to the user: a temporary file in the same directory, then rename. The failure's message
// says what failed ("cannot create <path>: <reason>").
Status writeFileAtomically(const std::string &directory, const std::string &name,
                           const std::string &content);

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_FILES_H
