// log_text.h - makes a message safe to write as one log record.
#ifndef FC_COMMON_LOG_TEXT_H
#define FC_COMMON_LOG_TEXT_H

#include <cstddef>
#include <string>

namespace services {

// Messages longer than this many bytes are cut here (at a character boundary).
inline constexpr std::size_t kMaxLogTextBytes = 1024;

// The message as one record may hold it: cut to kMaxLogTextBytes, and every control character
// (bytes 0x00-0x1F and 0x7F, line breaks and terminal escapes among them) written as "\xHH",
// so that a value from a device can neither start a forged line nor drive a terminal. A
// message of printable text, the ordinary case, comes back unchanged. Any thread.
std::string safeLogText(const std::string &message);

}  // namespace services

#endif  // FC_COMMON_LOG_TEXT_H
