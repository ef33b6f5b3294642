// DebugOutputCapture.cpp (Windows) - OutputDebugStringW raises a debug-print exception
// (DBG_PRINTEXCEPTION_WIDE_C, then DBG_PRINTEXCEPTION_C with the text in the ANSI code page)
// that a debugger would take; a vectored exception handler takes it first and keeps the text.
#include "support/DebugOutputCapture.h"

#include <windows.h>

#include <mutex>

namespace fctest {
namespace {

constexpr DWORD kDebugPrintWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

struct Captured {
    std::mutex mutex;
    std::wstring wide;
    std::string narrow;
    void *handler = nullptr;
};

Captured &captured() {
    static Captured s_captured;
    return s_captured;
}

LONG CALLBACK catchDebugPrint(EXCEPTION_POINTERS *exception) {
    const EXCEPTION_RECORD *record = exception->ExceptionRecord;
    if (record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
    Captured &c = captured();
    if (record->ExceptionCode == kDebugPrintWide) {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.wide += reinterpret_cast<const wchar_t *>(record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C) {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.narrow += reinterpret_cast<const char *>(record->ExceptionInformation[1]);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

std::string utf8(const std::wstring &text) {
    if (text.empty()) return std::string();
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
    Captured &c = captured();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.wide.clear();
    c.narrow.clear();
    c.handler = ::AddVectoredExceptionHandler(1, catchDebugPrint);
}

DebugOutputCapture::~DebugOutputCapture() {
    if (m_capturing) text();
}

std::string DebugOutputCapture::text() {
    m_capturing = false;
    Captured &c = captured();
    ::RemoveVectoredExceptionHandler(c.handler);
    std::lock_guard<std::mutex> lock(c.mutex);
    c.handler = nullptr;
    // A system that raises the wide exception first has the exact text there; one that
    // raises only the ANSI one (Wine) has it there.
    return c.wide.empty() ? c.narrow : utf8(c.wide);
}

}  // namespace fctest
