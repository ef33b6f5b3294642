// LoadedLibrary.h - a shared library that a test loads and unloads itself (dlopen and dlclose,
// LoadLibraryW and FreeLibrary), and whether a library is in the process.
#ifndef TESTS_SUPPORT_LOADEDLIBRARY_H
#define TESTS_SUPPORT_LOADEDLIBRARY_H

#include <string>

namespace fctest {

class LoadedLibrary {
  public:
    // Loads the library at path (on Windows a name is looked for beside the program too);
    // loaded() says whether that worked, error() why not.
    explicit LoadedLibrary(const std::string &path);
    // Unloads the library unless unload() did.
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    bool loaded() const { return m_handle != nullptr; }
    const std::string &error() const { return m_error; }

    // The library's function of that name, or null.
    template <typename Function>
    Function function(const char *name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    // Unloads the library; false (and error() says why) when the system refuses.
    bool unload();

  private:
    void *symbol(const char *name) const;

    void *m_handle = nullptr;
    std::string m_error;
};

// Whether the library of that base name (libNAME.so on Linux, NAME.dll on Windows) is loaded
// into this process.
bool libraryIsLoaded(const std::string &name);

}  // namespace fctest

#endif
