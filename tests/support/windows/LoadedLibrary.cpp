// LoadedLibrary.cpp (Windows build) - the same with LoadLibraryW, GetProcAddress and
// FreeLibrary; a loaded library is found by its module name.
#include "support/LoadedLibrary.h"

#include <windows.h>

namespace fctest {

namespace {

// Two passes: the first asks for the size, the second fills the buffer. A source length of -1
// makes the size include the terminating null, so "ab" gives 3 and an empty text gives 1; 0 means
// the conversion failed.
std::wstring wide(const std::string &text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring result(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, result.data(), length);
    // Drops the counted terminator: 3 becomes 2 for "ab".
    result.resize(static_cast<size_t>(length) - 1);
    return result;
}

std::string lastError() { return "error " + std::to_string(::GetLastError()); }

}  // namespace

LoadedLibrary::LoadedLibrary(const std::string &path)
    : m_handle(reinterpret_cast<void *>(::LoadLibraryW(wide(path).c_str()))) {
    if (m_handle == nullptr) m_error = lastError();
}

LoadedLibrary::~LoadedLibrary() {
    if (m_handle != nullptr) ::FreeLibrary(static_cast<HMODULE>(m_handle));
}

void *LoadedLibrary::symbol(const char *name) const {
    if (m_handle == nullptr) return nullptr;
    return reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

bool LoadedLibrary::unload() {
    if (m_handle == nullptr) return false;
    HMODULE handle = static_cast<HMODULE>(m_handle);
    // Cleared before the release, so the destructor cannot free the handle again, even when
    // FreeLibrary fails.
    m_handle = nullptr;
    if (::FreeLibrary(handle)) return true;
    m_error = lastError();
    return false;
}

bool libraryIsLoaded(const std::string &name) {
    // GetModuleHandleW takes no reference, so asking does not keep the library loaded.
    return ::GetModuleHandleW(wide(name + ".dll").c_str()) != nullptr;
}

}  // namespace fctest
