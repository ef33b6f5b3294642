/*
 * POSIX path rules: a leading slash makes a path absolute, and conversion copies bytes unchanged.
 */
#include "fc/common/path_style.h"

namespace services {

const char kPathSeparator = '/';

bool isAbsolutePath(const std::string &path) { return !path.empty() && path[0] == '/'; }

bool interfacePath(const std::string &path, std::string *converted) {
    *converted = path;
    return true;
}

}  // namespace services
