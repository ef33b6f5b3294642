/*
 * Converts text between UTF-8, UTF-16 and the process's ANSI code page. Each conversion calls the
 * Windows function twice, first without a buffer to learn the length and then to fill a string of
 * that size. The UTF-8 pair reports no errors, while codePageText succeeds only if
 * wideFromCodePage turns its result back into the same text.
 */
#include "fc/common/wide_text.h"

#include <windows.h>

namespace services {

std::wstring wideText(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    // With the explicit size no terminator is counted, and with flags 0 malformed UTF-8 is
    // replaced rather than refused.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8Text(const std::wstring &text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool codePageText(const std::wstring &text, std::string *converted) {
    // Windows returns 0 for a zero size, which the length test below would take for a failure.
    if (text.empty()) {
        converted->clear();
        return true;
    }
    const int size = static_cast<int>(text.size());
    // The UTF-8 code page takes neither the best-fit flag nor the default-character test.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *defaultUsed = utf8 ? nullptr : &usedDefault;
    const int length =
        ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, nullptr, 0, nullptr, defaultUsed);
    // A replaced character already shows in the measuring call, so converted is left untouched
    // here.
    if (length <= 0 || usedDefault) return false;
    std::string narrow(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, flags, text.data(), size, narrow.data(), length, nullptr,
                          defaultUsed);
    // The way back must give the same text: a code page may map several characters to one.
    if (usedDefault || wideFromCodePage(narrow) != text) return false;
    *converted = std::move(narrow);
    return true;
}

std::wstring wideFromCodePage(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length =
        ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    // Invalid bytes give an empty string, which codePageText sees as a mismatch because its own
    // text is not empty there.
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
    return wide;
}

}  // namespace services
