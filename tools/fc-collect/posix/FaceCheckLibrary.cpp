// FaceCheckLibrary.cpp - finding and loading the face check's plug-in with dlopen.
#include <dlfcn.h>

#include <filesystem>

#include "FaceCheckPlugin.h"
#include "FaceGate.h"

namespace fccollect {
namespace {

namespace fs = std::filesystem;

// The directory of the running program, from /proc (so that a copy or a link of the program
// finds what lies beside the program itself).
std::string programDirectory() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

}  // namespace

std::vector<std::string> faceCheckPluginPlaces(const std::string &directory) {
    return {(fs::path(directory) / faceCheckPluginName()).string(),
            (fs::path(directory) / FC_FACECHECK_PLUGIN_FROM_BIN / faceCheckPluginName())
                .lexically_normal()
                .string()};
}

// The plug-in's library handle: kept mapped once loaded (RTLD_NODELETE), because the libraries
// it links may leave threads behind; closed with the object.
struct FaceCheckPlugin::Library {
    void *handle = nullptr;

    ~Library() {
        if (handle != nullptr) ::dlclose(handle);
    }
};

std::unique_ptr<FaceCheckPlugin> FaceCheckPlugin::load() {
    const std::string directory = programDirectory();
    const std::vector<std::string> places = faceCheckPluginPlaces(directory);
    const std::string install = "install the package " FC_FACECHECK_PACKAGE;
    auto library = std::make_unique<Library>();
    const facecheck_plugin *functions = nullptr;
    for (const std::string &place : places) {
        std::error_code error;
        if (!fs::exists(place, error)) continue;
        library->handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (library->handle == nullptr) {
            const char *why = ::dlerror();
            throw FaceCheckUnavailable(
                "the face check cannot be loaded: " + std::string(why ? why : place) + " (" +
                install + " and what it depends on)");
        }
        const auto entry = reinterpret_cast<facecheck_plugin_entry>(
            ::dlsym(library->handle, FACECHECK_PLUGIN_ENTRY));
        functions = entry != nullptr ? entry() : nullptr;
        if (functions == nullptr || functions->abi != FACECHECK_PLUGIN_ABI) {
            throw FaceCheckUnavailable("the face check " + place + " is not the one of this " +
                                       "fc-collect (" + install + " of the same version)");
        }
        break;
    }
    if (library->handle == nullptr) {
        throw FaceCheckUnavailable("the face check is not installed: no " + faceCheckPluginName() +
                                   " in " + fs::path(places.front()).parent_path().string() +
                                   " or " + fs::path(places.back()).parent_path().string() + " (" +
                                   install + ")");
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
