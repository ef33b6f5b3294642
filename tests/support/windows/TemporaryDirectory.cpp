// TemporaryDirectory.cpp (Windows build) - the same directories with Win32 calls: a new
// directory under %TEMP% with a random name, and the environment through _putenv_s.
#include "support/TemporaryDirectory.h"

#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

namespace fctest {

// One pass, deepest entries first: libstdc++'s remove_all retries a directory that stays
// non-empty for ever, which a deleted file still held open makes it do.
void removeTree(const std::filesystem::path &path) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> entries;
    const DWORD attributes = ::GetFileAttributesW(path.wstring().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
             it.increment(error)) {
            entries.push_back(it->path());
            const DWORD entry = ::GetFileAttributesW(it->path().wstring().c_str());
            if (entry != INVALID_FILE_ATTRIBUTES && (entry & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                it.disable_recursion_pending();  // a link goes, what it points to stays
            }
        }
    }
    entries.push_back(path);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const std::wstring name = it->wstring();
        const DWORD entry = ::GetFileAttributesW(name.c_str());
        if (entry == INVALID_FILE_ATTRIBUTES) continue;
        if ((entry & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            ::RemoveDirectoryW(name.c_str());
        } else {
            ::DeleteFileW(name.c_str());
        }
    }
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
}

std::string TemporaryDataEnvironment::dataDirectory() const {
    return (m_root.path() / "data").string() + "\\";
}

}  // namespace fctest
