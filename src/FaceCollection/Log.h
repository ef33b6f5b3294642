// Log.h - the component's log records, formatted printf-style and written with the call
// location through the host logging service.
#ifndef FACECOLLECTION_LOG_H
#define FACECOLLECTION_LOG_H

#include "services/HostLog.h"
#include "services/StringFormat.h"

#define FC_LOG_INFO(...) \
    ::services::logInfo("", ::services::formatString(__VA_ARGS__), LOG4CXX_LOCATION)
#define FC_LOG_ERROR(...) \
    ::services::logError("", ::services::formatString(__VA_ARGS__), LOG4CXX_LOCATION)

#endif  // FACECOLLECTION_LOG_H
