// control_dir.cpp (Windows build) - locating, making and writing into the hot-plug control
// directory.
#include "hotplug/control_dir.h"

#include <cstdlib>

#include "base/caller_path.h"
#include "platform/windows/wide_path.h"

namespace usbcam {

namespace {
std::string systemError(const std::string &what, DWORD code) {
    return what + ": Windows error " + std::to_string(code);
}
}  // namespace

// $USBCAMSIM_CONTROL_DIR when set, else %TEMP%\usbcamsim.
std::string controlDirectoryPath() {
    // Read in UTF-16: a profile such as C:\Users\Jürgen has a TEMP that is not ASCII.
    const std::string explicitDir = environmentPath(kControlDirVariable);
    if (!explicitDir.empty()) return explicitDir;
    const std::string temp = environmentPath("TEMP");
    return (temp.empty() ? std::string("C:\\Windows\\Temp") : temp) + "\\usbcamsim";
}

std::string prepareControlDirectory(const std::string &path) {
    const std::wstring wide = widePath(path);
    if (!createPrivateDirectory(wide) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return systemError("cannot make the control directory " + path, ::GetLastError());
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return systemError("cannot inspect the control directory " + path, ::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return "the control directory " + path + " is not a directory";
    return "";
}

std::string writeFileAtomically(const std::string &directory, const std::string &name,
                                const std::string &content) {
    const std::string target = directory + "\\" + name;
    const DWORD error = writeFileReplacing(target, content.data(), content.size());
    return error == 0 ? "" : systemError("cannot write " + target, error);
}

}  // namespace usbcam
