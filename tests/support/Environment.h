// Environment.h - setting and removing variables of the test process's environment, the same
// on both systems (the Windows C runtime has _putenv_s instead of setenv and unsetenv).
#ifndef TESTS_SUPPORT_ENVIRONMENT_H
#define TESTS_SUPPORT_ENVIRONMENT_H

#include <cstdlib>
#include <map>
#include <string>

#ifndef _WIN32
extern char **environ;
#endif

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

// This process's environment, name to value: a start for a child process's own.
inline std::map<std::string, std::string> currentEnvironment() {
#ifdef _WIN32
    char **entries = _environ;
#else
    char **entries = environ;
#endif
    std::map<std::string, std::string> environment;
    for (char **entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string::size_type equals = text.find('=', 1);  // "=C:=..." on Windows
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    return environment;
}

}  // namespace fctest

#endif
