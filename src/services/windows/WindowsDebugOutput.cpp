#include <windows.h>

#include "fc/common/wide_text.h"
#include "services/DebugOutput.h"

namespace services {

// The system debug output: OutputDebugStringW, text unchanged (UTF-8 in, UTF-16 out).
void debugOutput(const char *text) { ::OutputDebugStringW(wideText(text).c_str()); }

}  // namespace services
