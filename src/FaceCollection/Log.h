// Log.h - the component's log records, formatted printf-style and written with the call
// location through the host logging service. The level is checked first: a record that would
// not be written is not formatted.
#ifndef FACECOLLECTION_LOG_H
#define FACECOLLECTION_LOG_H

#include "services/HostLog.h"
#include "services/StringFormat.h"

#define FC_LOG_INFO(...)                                                                     \
    do {                                                                                     \
        if (::services::infoEnabled()) {                                                     \
            ::services::logInfo("", ::services::formatString(__VA_ARGS__), FC_LOG_LOCATION); \
        }                                                                                    \
    } while (0)
#define FC_LOG_WARN(...)                                                                        \
    do {                                                                                        \
        if (::services::warningEnabled()) {                                                     \
            ::services::logWarning("", ::services::formatString(__VA_ARGS__), FC_LOG_LOCATION); \
        }                                                                                       \
    } while (0)
#define FC_LOG_ERROR(...)                                                                     \
    do {                                                                                      \
        if (::services::errorEnabled()) {                                                     \
            ::services::logError("", ::services::formatString(__VA_ARGS__), FC_LOG_LOCATION); \
        }                                                                                     \
    } while (0)

#endif  // FACECOLLECTION_LOG_H
