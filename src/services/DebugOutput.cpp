/*
 * Writes text to standard error and flushes it, adding no newline.
 */
#include "services/DebugOutput.h"

#include <cstdio>

namespace services {

void debugOutput(const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace services
