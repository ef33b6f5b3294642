// path_style.h - how this system writes paths: the separator that the component puts between a
// directory and a name, and which paths are absolute.
#ifndef FC_COMMON_PATH_STYLE_H
#define FC_COMMON_PATH_STYLE_H

#include <string>

namespace services {

// '/' on POSIX systems, '\' on Windows.
extern const char kPathSeparator;

// True for a path that does not depend on the working directory: "/..." on POSIX systems,
// "X:\...", "X:/..." or "\\server\..." on Windows. False for the empty string.
bool isAbsolutePath(const std::string &path);

// path in the form in which a char* path crosses the component's C interfaces (the camera
// SDK's calls, the client's picture callback): on POSIX systems the bytes as they are; on
// Windows the active code page (CP_ACP), in which a client's ANSI calls (CreateFileA, fopen)
// read a path, converted from the UTF-8 that the component keeps inside. False, with nothing
// in converted, when path has no exact form there.
bool interfacePath(const std::string &path, std::string *converted);

}  // namespace services

#endif  // FC_COMMON_PATH_STYLE_H
