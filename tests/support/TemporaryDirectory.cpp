/*
 * Makes uniquely named directories under the system's temporary directory, deletes them again, and
 * points the environment variables of a test process into one of them. Deletion discards its
 * errors through an error_code, so the destructor does not throw for them.
 */
#include "TemporaryDirectory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fctest {

void removeTree(const std::filesystem::path &path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

TemporaryDirectory::TemporaryDirectory(const std::string &prefix) : m_owner(::getpid()) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (::getpid() != m_owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

TemporaryDataEnvironment::TemporaryDataEnvironment() : m_root("fc-test-data") {
    // Only data is made here; control is just named in the environment.
    std::filesystem::create_directory(m_root.path() / "data");
    ::setenv("FC_DATA_DIR", dataDirectory().c_str(), 1);
    ::setenv("USBCAMSIM_CONTROL_DIR", (m_root.path() / "control").c_str(), 1);
    ::setenv("USBCAMSDK_V4L2", "0", 1);
}

std::string TemporaryDataEnvironment::dataDirectory() const {
    return (m_root.path() / "data").string() + "/";
}

}  // namespace fctest
