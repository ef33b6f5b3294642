// stay_loaded.cpp (Windows) - the module references of base/stay_loaded.h: the SDK's DLL is
// pinned once its threads run, and the module of each registered event callback holds one
// extra reference (GetModuleHandleExW) until the SDK's threads have stopped.
#include "platform/stay_loaded.h"

#include <windows.h>

#include <mutex>
#include <vector>

namespace usbcam {
namespace {

std::mutex g_mutex;
std::vector<HMODULE> g_kept;  // one reference each

}  // namespace

void keepSdkLoaded() {
    HMODULE self = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&keepSdkLoaded), &self);
}

void keepLibraryOf(const void *address) {
    if (address == nullptr) return;
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(g_mutex);
    for (HMODULE kept : g_kept) {
        if (kept == module) return;
    }
    HMODULE referenced = nullptr;
    if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(address),
                             &referenced)) {
        g_kept.push_back(referenced);
    }
}

void releaseCallbackLibraries() {
    std::vector<HMODULE> kept;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        kept.swap(g_kept);
    }
    for (HMODULE module : kept) ::FreeLibrary(module);
}

}  // namespace usbcam
