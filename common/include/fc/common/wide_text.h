// wide_text.h - UTF-8 inside, UTF-16 at the Windows system calls.
#ifndef FC_COMMON_WIDE_TEXT_H
#define FC_COMMON_WIDE_TEXT_H

#include <string>

namespace services {

// UTF-8 to UTF-16; invalid bytes become U+FFFD. Any thread.
std::wstring wideText(const std::string &text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD. Any thread.
std::string utf8Text(const std::wstring &text);

// text in the process's active code page (CP_ACP: the code page of the ANSI calls, UTF-8 only
// when the process runs with the UTF-8 code page). False when a character has no exact form
// there (no best-fit substitute is taken), and converted is then left as it was. Any thread.
bool codePageText(const std::wstring &text, std::string *converted);

// Text of the active code page as UTF-16; empty when it is not valid there. Any thread.
std::wstring wideFromCodePage(const std::string &text);

}  // namespace services

#endif  // FC_COMMON_WIDE_TEXT_H
