/*
 * Gives the process a directory tree of its own, points its environment variables there and
 * deletes the tree at the end. The constructor publishes the object through one file-level pointer
 * that environment() dereferences, so that call works only while the object lives.
 */
#include "BenchEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fcbench {

namespace {
const BenchEnvironment *gEnvironment = nullptr;
}

BenchEnvironment::BenchEnvironment() {
    // FC_BENCH_TMP puts the directories on another file system (default /tmp).
    const char *root = std::getenv("FC_BENCH_TMP");
    std::string pattern =
        std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/fc-bench-XXXXXX";
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer.
    const char *base = ::mkdtemp(&pattern[0]);
    if (base == nullptr) throw std::runtime_error("mkdtemp failed");
    m_base = base;
    m_dataDir = m_base + "/data/";
    m_outDir = m_base + "/out";
    std::filesystem::create_directories(m_dataDir);
    std::filesystem::create_directories(m_outDir);
    std::filesystem::create_directories(m_base + "/control");
    ::setenv("FC_DATA_DIR", m_dataDir.c_str(), 1);
    ::setenv("USBCAMSIM_CONTROL_DIR", (m_base + "/control").c_str(), 1);
    ::setenv("USBCAMSDK_V4L2", "0", 1);
    ::unsetenv("USBCAMSIM_DEVICES");
    ::unsetenv("LOG4CXX_CONFIGURATION");
    // Set last: a constructor that throws leaves the pointer null.
    gEnvironment = this;
}

BenchEnvironment::~BenchEnvironment() {
    gEnvironment = nullptr;
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
}

const BenchEnvironment &environment() {
    if (gEnvironment == nullptr) throw std::logic_error("no BenchEnvironment");
    return *gEnvironment;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    // statm counts pages: 2560 resident pages of 4096 bytes give 10485760.
    return resident * ::sysconf(_SC_PAGESIZE);
}

long numberFromEnvironment(const char *name, long fallback) {
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtol(text, nullptr, 10);
}

}  // namespace fcbench
