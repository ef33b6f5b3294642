// limit_text.h - a size limit in words, as the file readers' failures give it ("1 MiB",
// "64 KiB", "100 bytes"). Any thread.
#ifndef USBCAMSDK_PLATFORM_LIMIT_TEXT_H
#define USBCAMSDK_PLATFORM_LIMIT_TEXT_H

#include <cstddef>
#include <string>

namespace usbcam {

inline std::string limitText(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_LIMIT_TEXT_H
