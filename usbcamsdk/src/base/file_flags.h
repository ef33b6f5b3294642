// file_flags.h - open flags and the owner test of the SDK's readers of outside files, on every
// system the SDK is built for.
//
// POSIX: a reader opens without blocking (a FIFO in a file's place cannot stall it), never
// through a link where the file must be the entry itself, and refuses files of other users.
// The Windows build (MinGW) has none of O_NONBLOCK, O_NOFOLLOW, O_CLOEXEC or user ids: there
// the flags are no-ops, files are read in binary mode and every file counts as the user's own
// (the files live in the user's own profile).
#ifndef USBCAMSDK_FILE_FLAGS_H
#define USBCAMSDK_FILE_FLAGS_H

#include <fcntl.h>
#include <sys/types.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace usbcam {

#ifdef _WIN32
inline constexpr int kOpenNonBlocking = 0;
inline constexpr int kOpenNoFollow = 0;
inline constexpr int kOpenCloseOnExec = O_BINARY;
inline bool ownedByThisUser(unsigned long) { return true; }
#else
inline constexpr int kOpenNonBlocking = O_NONBLOCK;
inline constexpr int kOpenNoFollow = O_NOFOLLOW;
inline constexpr int kOpenCloseOnExec = O_CLOEXEC;
inline bool ownedByThisUser(uid_t owner) { return owner == ::getuid(); }
#endif

}  // namespace usbcam

#endif  // USBCAMSDK_FILE_FLAGS_H
