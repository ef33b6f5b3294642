// DebugOutput.h - the system debug output.
#ifndef SERVICES_DEBUGOUTPUT_H
#define SERVICES_DEBUGOUTPUT_H

namespace services {

// Writes text unchanged to standard error (OutputDebugStringW in the Windows build,
// services/windows/). Any thread.
void debugOutput(const char *text);

}  // namespace services

#endif  // SERVICES_DEBUGOUTPUT_H
