// DataDirectory.cpp (Windows) - naming and probing the library's data directory.
#include "DataDirectory.h"

#include <windows.h>

#include <cstdlib>
#include <system_error>

#include "fc/common/component_path.h"
#include "fc/common/wide_text.h"

namespace fccollect {

std::string dataDirectory() { return services::componentDataDirectory(); }

std::string whyNotWritable(const std::string &directory) {
    if (directory.empty()) {
        return "no data directory: set FC_DATA_DIR or LOCALAPPDATA to an absolute path";
    }
    const std::wstring probe = services::wideText(directory + ".fc-collect-probe-" +
                                                  std::to_string(::GetCurrentProcessId()));
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::system_category().message(static_cast<int>(::GetLastError()));
    }
    ::CloseHandle(file);
    return "";
}

std::string logPlaces(bool consoleLog) {
    const services::DataDirectory checked = services::checkedComponentDataDirectory();
    if (checked.chosen.empty()) return "logs: none, there is no data directory";
    const std::string directory = checked.path;
    if (directory.empty() || !whyNotWritable(directory).empty()) {
        return "logs: none, the data directory " + checked.chosen + " cannot hold them";
    }
    std::string library;
    const char *configuration = std::getenv("LOG4CXX_CONFIGURATION");
    if (configuration != nullptr && *configuration != '\0') {
        library = std::string("as configured in ") + configuration;
    } else {
        // --log-level does not move the Windows library's log (ConsoleLog.cpp).
        static_cast<void>(consoleLog);
        library = directory.empty() ? "none" : directory + "FaceCollection.log";
    }
    const std::string sdk = directory.empty() ? "none" : directory + "USBCameraSDKLog\\";
    return "logs: library " + library + ", camera SDK " + sdk;
}

}  // namespace fccollect
