// PathStyle.h - how this system writes paths: the separator that the component puts between a
// directory and a name, and which paths are absolute.
#ifndef SERVICES_PATHSTYLE_H
#define SERVICES_PATHSTYLE_H

#include <string>

namespace services {

// '/' on POSIX systems, '\' on Windows.
extern const char kPathSeparator;

// True for a path that does not depend on the working directory: "/..." on POSIX systems,
// "X:\...", "X:/..." or "\\server\..." on Windows. False for the empty string.
bool isAbsolutePath(const std::string &path);

}  // namespace services

#endif  // SERVICES_PATHSTYLE_H
