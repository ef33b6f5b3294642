/*
 * Recognises absolute Windows paths and converts UTF-8 paths to the ANSI code page through UTF-16.
 */
#include "fc/common/path_style.h"

#include <cctype>

#include "fc/common/wide_text.h"

namespace services {

const char kPathSeparator = '\\';

bool isAbsolutePath(const std::string &path) {
    const auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // "C:\x" and "C:/x" pass; "C:x" does not, being relative to that drive's current directory.
    if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
        isSeparator(path[2])) {
        return true;
    }
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool interfacePath(const std::string &path, std::string *converted) {
    converted->clear();
    return codePageText(wideText(path), converted);
}

}  // namespace services
