// DefaultLandmarks.cpp (Windows) - the face landmark model beside the module that holds the face
// check (the plug-in DLL, or the program it is linked into): a Windows install is one folder.
#include <windows.h>

#include "facecheck/FaceCheck.h"

namespace facecheck {

std::string defaultCascadePath() {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&defaultCascadePath), &module)) {
        return FACECHECK_LANDMARKS_NAME;
    }
    // The path in the active code page, the form of the check's other paths.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return FACECHECK_LANDMARKS_NAME;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           FACECHECK_LANDMARKS_NAME;
}

}  // namespace facecheck
