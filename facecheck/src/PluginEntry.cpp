// PluginEntry.cpp - the plug-in's C entry point: a FaceChecker and its last assessment behind
// plain C structures, so that the loading program shares no C++ type with the plug-in.
#include <algorithm>
#include <cstring>

#include "facecheck/FaceCheck.h"

namespace facecheck {
namespace {

// A loaded checker and the assessment that the last assess() handed out.
struct PluginChecker {
    std::unique_ptr<FaceChecker> checker;
    Assessment last;
    // The C form of last.faces, kept here because the caller gets a pointer into this storage.
    std::vector<facecheck_box> boxes;
};

// Cuts the text to fit and always ends it with a zero byte: "too large" in a buffer of 8 becomes
// "too lar". A null or zero-sized buffer means the caller wants no text.
void copyError(const std::string &text, char *error, size_t errorSize) {
    if (error == nullptr || errorSize == 0) return;
    const size_t length = std::min(text.size(), errorSize - 1);
    std::memcpy(error, text.data(), length);
    error[length] = '\0';
}

// Returns an opaque handle that the caller owns and gives back to destroy(), or null with the
// reason in error. Exceptions derived from std::exception become such a reason, since the C caller
// could not handle them.
facecheck_checker *create(const char *cascadePath, char *error, size_t errorSize) {
    try {
        Options options;
        // A null path keeps the default that Options sets.
        if (cascadePath != nullptr) options.cascadePath = cascadePath;
        std::string reason;
        auto loaded = std::make_unique<PluginChecker>();
        loaded->checker = FaceChecker::create(options, reason);
        if (!loaded->checker) {
            copyError(reason, error, errorSize);
            return nullptr;
        }
        // Ownership passes to the caller only here; on the earlier exits the unique_ptr frees the
        // half-made object.
        return reinterpret_cast<facecheck_checker *>(loaded.release());
    } catch (const std::exception &exception) {
        copyError(std::string("cannot set up the face check: ") + exception.what(), error,
                  errorSize);
    }
    return nullptr;
}

// Frees the assessment with the checker, so the text and box pointers from assess() end here too.
// A null handle does nothing.
void destroy(facecheck_checker *checker) { delete reinterpret_cast<PluginChecker *>(checker); }

// Copies the plain values but lends the text and the boxes: both pointers lead into loaded and
// hold only until the next assess() or destroy() on the same checker.
void fill(const PluginChecker &loaded, facecheck_assessment *out) {
    const Assessment &assessment = loaded.last;
    *out = facecheck_assessment{};
    out->problem = static_cast<int>(assessment.problem);
    out->problem_text = assessment.problemText.c_str();
    out->width = assessment.width;
    out->height = assessment.height;
    out->faces = loaded.boxes.data();
    out->face_count = loaded.boxes.size();
    // Without scores, has_scores and the score fields keep the zeros from the reset above, so a
    // caller must look at has_scores before reading them.
    if (assessment.scores) {
        out->has_scores = 1;
        out->face_size = assessment.scores->faceSize;
        out->sharpness = assessment.scores->sharpness;
        out->brightness = assessment.scores->brightness;
        out->contrast = assessment.scores->contrast;
        out->centre_offset = assessment.scores->centreOffset;
        out->directional_sharpness = assessment.scores->directionalSharpness;
        out->eyes_found = assessment.scores->eyesFound ? 1 : 0;
        out->eye_distance = assessment.scores->eyeDistance;
        out->roll = assessment.scores->roll;
        out->asymmetry = assessment.scores->asymmetry;
    }
    out->verdict = static_cast<int>(assessment.verdict);
}

void assess(facecheck_checker *checker, const char *path, facecheck_assessment *out) {
    auto &loaded = *reinterpret_cast<PluginChecker *>(checker);
    try {
        loaded.last = loaded.checker->assessFile(path);
        loaded.boxes.clear();
        for (const Box &box : loaded.last.faces) {
            loaded.boxes.push_back({box.x, box.y, box.width, box.height});
        }
    } catch (const std::bad_alloc &) {
        loaded.last = Assessment{};
        loaded.boxes.clear();
        loaded.last.problem = FileProblem::TooLarge;
        loaded.last.problemText = "too large: out of memory";
    }
    fill(loaded, out);
}

// Has static storage, so the pointer handed out stays good while the module is loaded. The
// initialisers follow the field order of facecheck_plugin.
constexpr facecheck_plugin kPlugin = {FACECHECK_PLUGIN_ABI, create, destroy, assess};

}  // namespace
}  // namespace facecheck

// The one export: a DLL exports what is marked for it, a shared object what is visible.
#ifdef _WIN32
#define FACECHECK_EXPORT __declspec(dllexport)
#else
// Keeps the symbol exported even when the rest is built with hidden visibility.
#define FACECHECK_EXPORT __attribute__((visibility("default")))
#endif

// C linkage keeps the name unmangled, so that a loader can look it up by its plain name.
extern "C" FACECHECK_EXPORT const facecheck_plugin *facecheck_plugin_v1() {
    return &facecheck::kPlugin;
}
