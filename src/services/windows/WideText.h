// WideText.h - UTF-8 inside, UTF-16 at the Windows system calls.
#ifndef SERVICES_WINDOWS_WIDETEXT_H
#define SERVICES_WINDOWS_WIDETEXT_H

#include <string>

namespace services {

// UTF-8 to UTF-16; invalid bytes become U+FFFD. Any thread.
std::wstring wideText(const std::string &text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Any thread.
std::string utf8Text(const std::wstring &text);

}  // namespace services

#endif  // SERVICES_WINDOWS_WIDETEXT_H
