// DebugOutputCapture.h - reads back what the component writes to the system debug output.
//
// On POSIX systems the debug output is standard error; on Windows it is OutputDebugStringW,
// whose text is caught as the debug-print exception that the system raises for a debugger.
// One capture at a time, on the thread that writes.
#ifndef TESTS_SUPPORT_DEBUGOUTPUTCAPTURE_H
#define TESTS_SUPPORT_DEBUGOUTPUTCAPTURE_H

#include <string>

namespace fctest {

class DebugOutputCapture {
  public:
    DebugOutputCapture();   // starts capturing
    ~DebugOutputCapture();  // stops, if text() was not called
    DebugOutputCapture(const DebugOutputCapture &) = delete;
    DebugOutputCapture &operator=(const DebugOutputCapture &) = delete;

    // Stops capturing and returns everything written since the start (UTF-8).
    std::string text();

  private:
    bool m_capturing = true;
};

}  // namespace fctest

#endif  // TESTS_SUPPORT_DEBUGOUTPUTCAPTURE_H
