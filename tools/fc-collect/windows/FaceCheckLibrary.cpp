// FaceCheckLibrary.cpp (Windows) - finding and loading the face check's plug-in DLL with
// LoadLibraryW. A Windows install keeps the DLL in bin/, beside fc-collect.exe, as the build
// tree does: that is the one place looked at.
#include <windows.h>

#include <filesystem>

#include "../FaceCheckPlugin.h"
#include "../FaceGate.h"

namespace fccollect {
namespace {

namespace fs = std::filesystem;

// The folder of the running program.
fs::path programDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return fs::path(L".");
        if (length < path.size()) {
            path.resize(length);
            return fs::path(path).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

// The system's words for an error code, without the line end.
std::string systemText(DWORD code) {
    char *text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string words =
        length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
        words.pop_back();
    }
    return words;
}

}  // namespace

std::vector<std::string> faceCheckPluginPlaces(const std::string &directory) {
    return {(fs::path(directory) / faceCheckPluginName()).string()};
}

// The plug-in's module, freed with the object.
struct FaceCheckPlugin::Library {
    HMODULE module = nullptr;

    ~Library() {
        if (module != nullptr) ::FreeLibrary(module);
    }
};

std::unique_ptr<FaceCheckPlugin> FaceCheckPlugin::load() {
    const fs::path place = programDirectory() / faceCheckPluginName();
    const std::string install = "install the " FC_FACECHECK_PACKAGE;
    std::error_code error;
    if (!fs::exists(place, error)) {
        throw FaceCheckUnavailable("the face check is not installed: no " + faceCheckPluginName() +
                                   " in " + place.parent_path().string() + " (" + install + ")");
    }
    auto library = std::make_unique<Library>();
    // The DLL's own folder first for what it needs (it links everything statically).
    library->module = ::LoadLibraryExW(place.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library->module == nullptr) {
        throw FaceCheckUnavailable("the face check cannot be loaded: " + place.string() + ": " +
                                   systemText(::GetLastError()) + " (" + install + ")");
    }
    const auto entry = reinterpret_cast<facecheck_plugin_entry>(
        reinterpret_cast<void (*)()>(::GetProcAddress(library->module, FACECHECK_PLUGIN_ENTRY)));
    const facecheck_plugin *functions = entry != nullptr ? entry() : nullptr;
    if (functions == nullptr || functions->abi != FACECHECK_PLUGIN_ABI) {
        throw FaceCheckUnavailable("the face check " + place.string() + " is not the one of this " +
                                   "fc-collect (" + install + " of the same version)");
    }
    return std::unique_ptr<FaceCheckPlugin>(new FaceCheckPlugin(std::move(library), functions));
}

FaceCheckPlugin::FaceCheckPlugin(std::unique_ptr<Library> library,
                                 const facecheck_plugin *functions)
    : library_(std::move(library)), functions_(functions) {}

FaceCheckPlugin::~FaceCheckPlugin() {
    if (checker_ != nullptr) functions_->destroy(checker_);
}

}  // namespace fccollect
