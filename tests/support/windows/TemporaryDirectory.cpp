// TemporaryDirectory.cpp (Windows build) - the same directories with Win32 calls: a new
// directory under %TEMP% with a random name, and the environment through _putenv_s.
#include "support/TemporaryDirectory.h"

#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <random>
#include <system_error>

namespace fctest {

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
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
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
