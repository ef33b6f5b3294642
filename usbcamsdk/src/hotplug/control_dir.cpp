// control_dir.cpp - locating and making the hot-plug control directory, on every system.
#include "hotplug/control_dir.h"

#include "platform/directory.h"
#include "platform/process.h"

namespace usbcam {

std::string controlDirectoryPath() {
    // Windows reads it in UTF-16: a profile such as C:\Users\Jürgen has a TEMP that is not ASCII.
    const std::string explicitDir = environmentPath(kControlDirVariable);
    if (!explicitDir.empty()) return explicitDir;
    return defaultControlDirectory();
}

Status prepareControlDirectory(const std::string &path) {
    const Status made = makePrivateDirectory(path, IfExists::Keep);
    if (!made.ok()) return made.within("cannot make the control directory " + path);
    const Result<EntryFacts> facts = inspectEntry(path);
    if (!facts.ok()) return facts.status().within("cannot inspect the control directory " + path);
    const auto refused = [](const std::string &why) {
        return Status::failure(USB_ERROR_INTERNAL, why);
    };
    if (!facts->directory) return refused("the control directory " + path + " is not a directory");
    if (!facts->ownedByThisUser)
        return refused("the control directory " + path + " belongs to another user");
    if (facts->othersMayWrite) return refused("others can write to the control directory " + path);
    return Status::success();
}

}  // namespace usbcam
