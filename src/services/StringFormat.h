// StringFormat.h - the host's printf-style formatter.
#ifndef SERVICES_STRINGFORMAT_H
#define SERVICES_STRINGFORMAT_H

#include <string>

namespace services {

// Formats like printf and returns the whole text, however long. The compiler checks the
// arguments against the format. Any thread.
std::string formatString(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace services

#endif  // SERVICES_STRINGFORMAT_H
