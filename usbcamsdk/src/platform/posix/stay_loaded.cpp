// stay_loaded.cpp - references on loaded libraries, taken through the dynamic loader.
#include "platform/stay_loaded.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace usbcam {

namespace {

std::mutex gMutex;
// Libraries kept for callbacks: file name -> handle of the reference taken.
std::map<std::string, void *> gKept;

// The file of the loaded object that holds address, empty when none (or the main program).
std::string libraryOf(const void *address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return info.dli_fname;
}

}  // namespace

void keepSdkLoaded() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string self = libraryOf(reinterpret_cast<const void *>(&keepSdkLoaded));
        // A reference that is never given back, and NODELETE: unmapped only at exit.
        if (!self.empty()) ::dlopen(self.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

void keepLibraryOf(const void *address) {
    const std::string library = libraryOf(address);
    if (library.empty()) return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gKept.count(library) != 0) return;
    // RTLD_NOLOAD: only a reference on what is loaded already, never a new load.
    void *handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) gKept.emplace(library, handle);
}

void releaseCallbackLibraries() {
    std::map<std::string, void *> kept;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        kept.swap(gKept);
    }
    for (const auto &entry : kept) ::dlclose(entry.second);
}

}  // namespace usbcam
