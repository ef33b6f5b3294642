// TemporaryDirectory.cpp (Windows build) - the same directories with Win32 calls: a new
// directory under %TEMP% with a random name, and the environment through _putenv_s.
#include "support/TemporaryDirectory.h"

#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <random>
#include <system_error>

namespace fctest {

namespace {

// Deletes what is below directory (a "\\?\" path) with FindFirstFileW, deepest first; a
// reparse point is deleted itself, never entered. Failures are left as they are.
void removeBelow(const std::wstring &directory) {
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = directory + L"\\" + name;
        const DWORD attributes = found.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::DeleteFileW(path.c_str());
            continue;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) removeBelow(path);
        ::RemoveDirectoryW(path.c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace

// One pass, deepest entries first: libstdc++'s remove_all retries a directory that stays
// non-empty for ever, which a deleted file still held open makes it do.
void removeTree(const std::filesystem::path &tree) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(tree, error).make_preferred();
    if (error) return;
    std::wstring path = absolute.native();
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    // Long paths too: trees deeper than MAX_PATH are removed through "\\?\" names.
    if (path.rfind(L"\\\\", 0) != 0) path = L"\\\\?\\" + path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        ::DeleteFileW(path.c_str());
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) removeBelow(path);
    ::RemoveDirectoryW(path.c_str());
}

TemporaryDirectory::TemporaryDirectory(const std::string &prefix) : m_owner(::_getpid()) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(::_getpid()) + "-" + std::to_string(random()));
        if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
            m_path = candidate;
            return;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::system_error(
        static_cast<int>(::GetLastError()), std::system_category(),
        "CreateDirectoryW under " + std::filesystem::temp_directory_path().string());
}

TemporaryDirectory::~TemporaryDirectory() {
    if (::_getpid() != m_owner) return;
    removeTree(m_path);
}

TemporaryDataEnvironment::TemporaryDataEnvironment() : m_root("fc-test-data") {
    std::filesystem::create_directory(m_root.path() / "data");
    ::_putenv_s("FC_DATA_DIR", dataDirectory().c_str());
    ::_putenv_s("USBCAMSIM_CONTROL_DIR", (m_root.path() / "control").string().c_str());
    ::_putenv_s("USBCAMSDK_V4L2", "0");
    ::_putenv_s("USBCAMSDK_DSHOW", "0");
}

std::string TemporaryDataEnvironment::dataDirectory() const {
    return (m_root.path() / "data").string() + "\\";
}

}  // namespace fctest
