// The component data directory on Windows: %FC_DATA_DIR% when set (an absolute path), else
// %LOCALAPPDATA%\FaceCollection\. The result ends with '\' and is made when missing, with its
// missing parents. UTF-8, read from the wide environment. A drive's root is refused.
// The paths below it cross the C interfaces in the active code page (interfacePath): a
// directory whose name has no form there is used by its short (8.3) name when the volume gives
// it one that has, and is refused otherwise.
#include "fc/common/component_path.h"

#include <windows.h>

#include <cstdlib>
#include <string>

#include "fc/common/path_style.h"
#include "fc/common/private_security.h"
#include "fc/common/wide_text.h"

namespace services {
namespace {

std::string environmentValue(const wchar_t *name) {
    const wchar_t *value = ::_wgetenv(name);
    return value != nullptr ? utf8Text(value) : std::string();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string withTrailingSeparator(std::string path) {
    if (!isSeparator(path.back())) path += '\\';
    return path;
}

// Makes every missing directory along path, private to the user (an existing one keeps its
// rules); failures show later, when the directory is used.
void makeDirectories(const std::string &path) {
    for (size_t i = 3; i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            usbcam::createPrivateDirectory(wideText(path.substr(0, i)));
        }
    }
}

std::string chooseDirectory() {
    const std::string configured = environmentValue(L"FC_DATA_DIR");
    if (!configured.empty()) {
        return isAbsolutePath(configured) ? withTrailingSeparator(configured) : std::string();
    }
    const std::string localAppData = environmentValue(L"LOCALAPPDATA");
    if (isAbsolutePath(localAppData)) {
        return withTrailingSeparator(localAppData) + "FaceCollection\\";
    }
    return std::string();
}

// True when path, made absolute with "." and ".." resolved, is the root of a drive ("C:\\")
// or of a share ("\\\\server\\share\\").
bool isRootOfADrive(const std::string &path) {
    const std::wstring wide = wideText(path);
    std::wstring full(32768, L'\0');
    const DWORD length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path.size() <= 3;
    full.resize(length);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    if (full.size() <= 3) return true;
    if (full.rfind(L"\\\\", 0) == 0) {
        // "\\\\server\\share": no separator after the share's name.
        const size_t server = full.find_first_of(L"\\/", 2);
        return server == std::wstring::npos ||
               full.find_first_of(L"\\/", server + 1) == std::wstring::npos;
    }
    return false;
}

// The short (8.3) form of the existing directory at path, as UTF-8 with a trailing separator;
// empty when the volume gives it none.
std::string shortName(const std::string &path) {
    const std::wstring wide = wideText(path);
    const DWORD length = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (length == 0) return std::string();
    std::wstring shortPath(length, L'\0');
    const DWORD written = ::GetShortPathNameW(wide.c_str(), shortPath.data(), length);
    if (written == 0 || written >= length) return std::string();
    shortPath.resize(written);
    return withTrailingSeparator(utf8Text(shortPath));
}

}  // namespace

DataDirectory checkedComponentDataDirectory() {
    DataDirectory checked;
    checked.chosen = chooseDirectory();
    if (checked.chosen.empty()) return checked;
    // A drive's root ("C:\\", also as "C:\\.\\" or "C:\\dir\\..\\") holds far more than
    // working files: it is never purged.
    if (isRootOfADrive(checked.chosen)) {
        checked.refusal = "it is the root of a drive";
        return checked;
    }
    makeDirectories(checked.chosen);
    std::string narrow;
    if (interfacePath(checked.chosen, &narrow)) {
        checked.path = checked.chosen;
        return checked;
    }
    const std::string shortPath = shortName(checked.chosen);
    if (!shortPath.empty() && interfacePath(shortPath, &narrow)) {
        checked.path = shortPath;
        return checked;
    }
    checked.refusal = "its name has no form in the active code page " + std::to_string(::GetACP()) +
                      (shortPath.empty() ? " and its volume gives it no short name"
                                         : ", nor has its short name " + shortPath);
    return checked;
}

std::string componentDataDirectory() { return checkedComponentDataDirectory().path; }

const char *homeVariable() { return "LOCALAPPDATA"; }

}  // namespace services
