// LogLocation.h - where in the source a log record was written: the file (as the compiler names
// it, "src/FaceCollection/Startup.cpp"), the function's signature and the line. The host
// logging service turns it into its log writer's own type (services/HostLog.h).
#ifndef SERVICES_LOGLOCATION_H
#define SERVICES_LOGLOCATION_H

namespace services {

struct LogLocation {
    const char *file;      // the source file's path, a string literal
    const char *function;  // the function's signature, a string literal
    int line;
};

// The part of the location's file path after its last separator ('/' or '\'): "Startup.cpp".
inline const char *shortFileName(const LogLocation &location) {
    const char *name = location.file;
    for (const char *c = location.file; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    return name;
}

}  // namespace services

// The location of the statement that names it.
#define FC_LOG_LOCATION (::services::LogLocation{__FILE__, __PRETTY_FUNCTION__, __LINE__})

#endif  // SERVICES_LOGLOCATION_H
