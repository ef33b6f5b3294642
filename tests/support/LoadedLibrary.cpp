/*
 * Wraps one dlopen handle and searches the process's loaded objects by file name. A null handle
 * means nothing is open, and symbol lookup, unloading and destruction all test for it first; a
 * failed open or close leaves its dlerror text for error().
 */
#include "LoadedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace fctest {

LoadedLibrary::LoadedLibrary(const std::string &path)
    : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) m_error = ::dlerror();
}

LoadedLibrary::~LoadedLibrary() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

void *LoadedLibrary::symbol(const char *name) const {
    return m_handle == nullptr ? nullptr : ::dlsym(m_handle, name);
}

bool LoadedLibrary::unload() {
    if (m_handle == nullptr) return false;
    void *handle = m_handle;
    // Cleared before dlclose, so the destructor does not repeat even a refused close.
    m_handle = nullptr;
    if (::dlclose(handle) == 0) return true;
    m_error = ::dlerror();
    return false;
}

bool libraryIsLoaded(const std::string &name) {
    const std::string prefix = "lib" + name + ".so";
    struct Search {
        const std::string *prefix;
        bool found;
    } search{&prefix, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *search = static_cast<Search *>(data);
            if (info->dlpi_name == nullptr) return 0;
            const char *slash = std::strrchr(info->dlpi_name, '/');
            const char *file = slash == nullptr ? info->dlpi_name : slash + 1;
            // A prefix match, so "m" finds libm.so.6 as well as libm.so, but not libmvec.so.1.
            if (std::strncmp(file, search->prefix->c_str(), search->prefix->size()) == 0) {
                search->found = true;
            }
            return 0;
        },
        &search);
    return search.found;
}

}  // namespace fctest
