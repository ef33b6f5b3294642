// DataDirectory.cpp - naming the library's data directory and its log files.
#include "DataDirectory.h"

#include <cstdlib>

#include "ConsoleLog.h"
#include "fc/common/component_path.h"
#include "fc/common/path_style.h"

namespace fccollect {

std::string dataDirectory() { return services::componentDataDirectory(); }

// Returns the reason as text; logPlaces() takes an empty result to mean that the directory can be
// written to.
std::string whyNotWritable(const std::string &directory) {
    // Handled before the probe, since an empty name leaves nothing to try; the text says which
    // variables to set.
    if (directory.empty()) {
        return std::string("no data directory: set FC_DATA_DIR or ") + services::homeVariable() +
               " to an absolute path";
    }
    return failedWriteProbe(directory);
}

std::string logPlaces(bool consoleLog) {
    const services::DataDirectory checked = services::checkedComponentDataDirectory();
    if (checked.chosen.empty()) return "logs: none, there is no data directory";
    const std::string directory = checked.path;
    if (directory.empty() || !whyNotWritable(directory).empty()) {
        // Names the chosen directory because path may be empty here.
        return "logs: none, the data directory " + checked.chosen + " cannot hold them";
    }
    std::string library;
    const char *configuration = std::getenv("LOG4CXX_CONFIGURATION");
    // A configuration file comes before --log-level. A variable that is set but empty counts as
    // not set.
    if (configuration != nullptr && *configuration != '\0') {
        library = std::string("as configured in ") + configuration;
    } else if (consoleLog && consoleLogMovesLibraryLog()) {
        library = "stderr (--log-level)";
    } else {
        library = directory.empty() ? "none" : directory + "FaceCollection.log";
    }
    // Both places are joined to the directory without a separator, so its path has to end with
    // one.
    const std::string sdk =
        directory.empty() ? "none" : directory + "USBCameraSDKLog" + services::kPathSeparator;
    return "logs: library " + library + ", camera SDK " + sdk;
}

}  // namespace fccollect
