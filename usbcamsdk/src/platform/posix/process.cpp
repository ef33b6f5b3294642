// process.cpp (POSIX) - this process's id and program name, and paths as bytes.
#include "platform/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace usbcam {

// Answers questions about the running process from libc calls and the environment, keeping no
// state of its own.
long thisProcessId() { return static_cast<long>(::getpid()); }

std::string thisProgramName() { return program_invocation_short_name; }

std::string callerPath(const char *path) { return path; }

std::string environmentPath(const char *name) {
    const char *value = std::getenv(name);
    // A std::string cannot be built from null, so unset and empty variables look alike to callers.
    return value != nullptr ? value : std::string();
}

std::string defaultControlDirectory() {
    const std::string runtimeDir = environmentPath("XDG_RUNTIME_DIR");
    const std::string base = runtimeDir.empty() ? "/tmp" : runtimeDir;
    return base + "/usbcamsim-" + std::to_string(::getuid());
}

}  // namespace usbcam
