// DataDirectoryProblem.cpp - why the data directory cannot be used, in words, on every system.
#include <cstdlib>

#include "DataDirectory.h"
#include "fc/common/component_path.h"

namespace fccollect {
namespace {

// Why no directory was chosen: the setting that names none.
std::string whyNoneChosen() {
    const char *configured = std::getenv("FC_DATA_DIR");
    // An empty FC_DATA_DIR counts as unset and falls through to the home variable, so only a value
    // with text in it is blamed here. No path is tested in this function: "not an absolute path"
    // is the cause that remains because the caller has already found that no directory was chosen.
    if (configured != nullptr && *configured != '\0') {
        return std::string("FC_DATA_DIR '") + configured + "' is not an absolute path";
    }
    const char *homeVariable = services::homeVariable();
    const char *home = std::getenv(homeVariable);
    if (home == nullptr || *home == '\0') {
        return std::string("neither FC_DATA_DIR nor ") + homeVariable + " is set";
    }
    return std::string("FC_DATA_DIR is not set and ") + homeVariable + " '" + home +
           "' is not an absolute path";
}

}  // namespace

std::string dataDirectoryProblem() {
    // The tests run from choice to refusal to probe. The probe makes a real file, so a refused
    // directory returns first and is never written to.
    const services::DataDirectory checked = services::checkedComponentDataDirectory();
    if (checked.chosen.empty()) return "there is no data directory: " + whyNoneChosen();
    if (!checked.refusal.empty()) {
        return "the data directory " + checked.chosen + " is refused: " + checked.refusal;
    }
    const std::string notWritable = whyNotWritable(checked.path);
    if (!notWritable.empty()) {
        return "the data directory " + checked.path + " is not writable (" + notWritable + ")";
    }
    return "";
}

}  // namespace fccollect
