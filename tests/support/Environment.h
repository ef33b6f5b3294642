// Environment.h - setting and removing variables of the test process's environment, the same
// on both systems (the Windows C runtime has _putenv_s instead of setenv and unsetenv).
#ifndef TESTS_SUPPORT_ENVIRONMENT_H
#define TESTS_SUPPORT_ENVIRONMENT_H

#include <cstdlib>
#include <string>

namespace fctest {

// Gives name the value, replacing what it held.
inline void setEnvironment(const std::string &name, const std::string &value) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Removes name from the environment (an empty value removes it on Windows).
inline void unsetEnvironment(const std::string &name) {
#ifdef _WIN32
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace fctest

#endif
