// posix_environment.h (Windows build of the tests) - setenv and unsetenv, which the test
// support code uses to give each test its own directories, over the C runtime's _putenv_s.
// Included into every test source of the Windows build (tests/CMakeLists.txt).
#ifndef TESTS_SUPPORT_WINDOWS_POSIX_ENVIRONMENT_H
#define TESTS_SUPPORT_WINDOWS_POSIX_ENVIRONMENT_H

#ifdef __cplusplus
#include <process.h>

#include <cstdlib>

inline int setenv(const char *name, const char *value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return ::_putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char *name) { return ::_putenv_s(name, "") == 0 ? 0 : -1; }
#endif

#endif  // TESTS_SUPPORT_WINDOWS_POSIX_ENVIRONMENT_H
