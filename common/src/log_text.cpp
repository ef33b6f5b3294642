#include "fc/common/log_text.h"

#include <cstdio>

namespace services {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The length of text cut to at most limit bytes without splitting a UTF-8 sequence.
std::size_t cutLength(const std::string &text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;  // text[length] continues a sequence: cut before the sequence starts
    }
    return length;
}

}  // namespace

std::string safeLogText(const std::string &message) {
    const std::size_t length = cutLength(message, kMaxLogTextBytes);
    std::string safe;
    safe.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (isControl(c)) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            safe += escaped;
        } else {
            safe += static_cast<char>(c);
        }
    }
    return safe;
}

}  // namespace services
