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
// (a build tree), then the install's library directory (a path relative to the program's).
std::string faceCheckPluginName();
std::vector<std::string> faceCheckPluginPlaces(const std::string &programDirectory);

// One loaded plug-in and one checker made by it. Made, used and destroyed on the main thread.
class FaceCheckPlugin {
  public:
    // Loads the plug-in and, through it, the detector (cascadePath empty: the plug-in's own).
    // Throws FaceCheckUnavailable when the plug-in is not installed or does not load, ToolError
    // when the detector cannot be loaded.
    static std::unique_ptr<FaceCheckPlugin> load(const std::string &cascadePath);
    ~FaceCheckPlugin();

    FaceCheckPlugin(const FaceCheckPlugin &) = delete;
    FaceCheckPlugin &operator=(const FaceCheckPlugin &) = delete;

    // Reads, decodes and assesses one picture file.
    facecheck::Assessment assessFile(const std::string &path);

  private:
    struct Library;
    FaceCheckPlugin(std::unique_ptr<Library> library, facecheck_checker *checker);
    std::unique_ptr<Library> library_;
    facecheck_checker *checker_;
};

}  // namespace fccollect

#endif
