// whole_file.h - reading a whole input file (a devices file, a camera file, a still picture)
// within a size cap. Any thread.
#ifndef USBCAMSDK_WHOLE_FILE_H
#define USBCAMSDK_WHOLE_FILE_H

#include <cstddef>
#include <string>

#include "base/status.h"

namespace usbcam {

// Largest file the SDK reads: still pictures and hot-plug requests.
inline constexpr std::size_t kMaxInputFileBytes = 16 * 1024 * 1024;

// The whole regular file at path, of at most maxBytes, opened without blocking. The failure's
// message is the reason as the C library words it ("Invalid argument" for anything but a
// regular file, "File too large" for a larger one). Links are followed: the paths come from the
// user's own settings.
Result<std::string> readWholeFile(const std::string &path,
                                  std::size_t maxBytes = kMaxInputFileBytes);

}  // namespace usbcam

#endif  // USBCAMSDK_WHOLE_FILE_H
