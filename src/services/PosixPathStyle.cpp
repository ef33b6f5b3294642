/*
 * Defines POSIX path rules, under which only a leading slash makes a path absolute.
 */
#include "services/PathStyle.h"

namespace services {

const char kPathSeparator = '/';

bool isAbsolutePath(const std::string &path) { return !path.empty() && path[0] == '/'; }

}  // namespace services
