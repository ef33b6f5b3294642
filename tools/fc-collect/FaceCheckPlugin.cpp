// FaceCheckPlugin.cpp - finding, loading and calling the face check's plug-in.
#include "FaceCheckPlugin.h"

#include <dlfcn.h>

#include <filesystem>

#include "FaceGate.h"
#include "ToolError.h"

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

std::string faceCheckPluginName() { return FC_FACECHECK_PLUGIN_NAME; }

std::vector<std::string> faceCheckPluginPlaces(const std::string &directory) {
    return {(fs::path(directory) / faceCheckPluginName()).string(),
            (fs::path(directory) / FC_FACECHECK_PLUGIN_FROM_BIN / faceCheckPluginName())
                .lexically_normal()
                .string()};
}

// The plug-in's library handle: kept mapped once loaded (RTLD_NODELETE), because OpenCV's
// worker threads may outlive the checker; closed with the object.
struct FaceCheckPlugin::Library {
    void *handle = nullptr;
    const facecheck_plugin *functions = nullptr;

    ~Library() {
        if (handle != nullptr) ::dlclose(handle);
    }
};

std::unique_ptr<FaceCheckPlugin> FaceCheckPlugin::load() {
    const std::string directory = programDirectory();
    const std::vector<std::string> places = faceCheckPluginPlaces(directory);
    const std::string install = "install the package " FC_FACECHECK_PACKAGE;
    auto library = std::make_unique<Library>();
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
        library->functions = entry != nullptr ? entry() : nullptr;
        if (library->functions == nullptr || library->functions->abi != FACECHECK_PLUGIN_ABI) {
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
    return std::unique_ptr<FaceCheckPlugin>(new FaceCheckPlugin(std::move(library)));
}

bool FaceCheckPlugin::openDetector(const std::string &cascadePath, std::string &error) {
    char why[512] = "";
    checker_ = library_->functions->create(cascadePath.empty() ? nullptr : cascadePath.c_str(), why,
                                           sizeof why);
    error = why;
    return checker_ != nullptr;
}

FaceCheckPlugin::FaceCheckPlugin(std::unique_ptr<Library> library) : library_(std::move(library)) {}

FaceCheckPlugin::~FaceCheckPlugin() {
    if (checker_ != nullptr) library_->functions->destroy(checker_);
}

facecheck::Assessment FaceCheckPlugin::assessFile(const std::string &path) {
    facecheck_assessment out{};
    library_->functions->assess(checker_, path.c_str(), &out);
    facecheck::Assessment assessment;
    assessment.problem = static_cast<facecheck::FileProblem>(out.problem);
    assessment.problemText = out.problem_text != nullptr ? out.problem_text : "";
    assessment.width = out.width;
    assessment.height = out.height;
    for (size_t i = 0; i < out.face_count; ++i) {
        const facecheck_box &box = out.faces[i];
        assessment.faces.push_back({box.x, box.y, box.width, box.height});
    }
    if (out.has_scores) {
        facecheck::Scores scores;
        scores.faceSize = out.face_size;
        scores.sharpness = out.sharpness;
        scores.brightness = out.brightness;
        scores.contrast = out.contrast;
        scores.centreOffset = out.centre_offset;
        scores.directionalSharpness = out.directional_sharpness;
        scores.eyesFound = out.eyes_found != 0;
        scores.eyeDistance = out.eye_distance;
        scores.roll = out.roll;
        scores.asymmetry = out.asymmetry;
        assessment.scores = scores;
    }
    assessment.verdict = static_cast<facecheck::Verdict>(out.verdict);
    return assessment;
}

}  // namespace fccollect
