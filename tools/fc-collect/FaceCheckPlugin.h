// FaceCheckPlugin.h - the face check, loaded at run time from its plug-in, so that the commands
// that do not check faces map no OpenCV library.
#ifndef FC_COLLECT_FACECHECKPLUGIN_H
#define FC_COLLECT_FACECHECKPLUGIN_H

#include <facecheck/FaceCheck.h>

#include <memory>
#include <string>
#include <vector>

namespace fccollect {

// The plug-in's file name and the places where it is looked for, in order: beside the program
// (a build tree, and a Windows install), then the install's library directory (a path relative
// to the program's).
std::string faceCheckPluginName();
std::vector<std::string> faceCheckPluginPlaces(const std::string &programDirectory);

// One loaded plug-in and one checker made by it. Made, used and destroyed on the main thread.
class FaceCheckPlugin {
  public:
    // Loads the plug-in. Throws FaceCheckUnavailable when it is not installed or does not load.
    static std::unique_ptr<FaceCheckPlugin> load();

    // Loads the detector through the plug-in (cascadePath empty: the plug-in's own). False,
    // with the plug-in's reason in error, when it cannot be loaded. Once, before assessFile.
    bool openDetector(const std::string &cascadePath, std::string &error);
    ~FaceCheckPlugin();

    FaceCheckPlugin(const FaceCheckPlugin &) = delete;
    FaceCheckPlugin &operator=(const FaceCheckPlugin &) = delete;

    // Reads, decodes and assesses one picture file.
    facecheck::Assessment assessFile(const std::string &path);

  private:
    // The loaded library: a dlopen handle, or on Windows a module (FaceCheckLibrary.cpp,
    // windows/FaceCheckLibrary.cpp, which also define load() and the destructor).
    struct Library;
    FaceCheckPlugin(std::unique_ptr<Library> library, const facecheck_plugin *functions);
    std::unique_ptr<Library> library_;
    const facecheck_plugin *functions_;
    facecheck_checker *checker_ = nullptr;
};

}  // namespace fccollect

#endif
