// DataDirectory.cpp (Windows) - probing the data directory with a temporary file.
#include "DataDirectory.h"

#include <windows.h>

#include <system_error>

#include "fc/common/wide_text.h"

namespace fccollect {

// Creates a file in the directory and lets it vanish again; returns an empty string on success,
// otherwise the system's error text.
std::string failedWriteProbe(const std::string &directory) {
    // The directory must end with a separator: "C:\data\" and process 4120 give
    // "C:\data\.fc-collect-probe-4120".
    const std::wstring probe = services::wideText(directory + ".fc-collect-probe-" +
                                                  std::to_string(::GetCurrentProcessId()));
    // CREATE_NEW leaves an existing file untouched; delete-on-close removes the probe without a
    // separate delete call.
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::system_category().message(static_cast<int>(::GetLastError()));
    }
    ::CloseHandle(file);
    return "";
}

}  // namespace fccollect
