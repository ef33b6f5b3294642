// CaptureCommand.cpp - `fc-collect capture`.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "BlockingQueue.h"
#include "CameraModes.h"
#include "CameraOutput.h"
#include "Commands.h"
#include "DataDirectory.h"
#include "FaceGate.h"
#include "JpegHeader.h"
#include "LibrarySession.h"
#include "PictureCopier.h"
#include "PictureFiles.h"
#include "PreviewWindow.h"
#include "StopSignals.h"
#include "TerminalText.h"
#include "ToolError.h"

namespace fccollect {
namespace {

// Takes the pictures that the library hands to the picture callback and copies each one at
// once, before the next capture deletes it. The callback runs on the main thread inside
// FCCapturePicture, so no lock is needed. Owns nothing but the outcome of the last picture.
class PictureReceiver {
  public:
    // The copier for the pictures that come from now on; it must outlive them.
    void saveWith(PictureCopier *copier) { copier_ = copier; }

    // While set, each picture goes to inspect (with the library's path, valid during the call)
    // instead of being saved; used for the face hints of the live preview.
    void inspectWith(std::function<void(const std::string &)> inspect) {
        inspect_ = std::move(inspect);
    }

    // The picture callback; user is the PictureReceiver. Never throws.
    static int onPicture(const char *path, int length, void *user) {
        static_cast<PictureReceiver *>(user)->receive(path, length);
        return 0;
    }

    // The saved copy of the picture that the last capture handed over. Throws ToolError when
    // none came or it could not be copied.
    std::filesystem::path takeSaved(int pictureNumber) {
        const std::string number = std::to_string(pictureNumber);
        std::optional<std::filesystem::path> saved = std::move(saved_);
        const std::string error = std::move(error_);
        saved_.reset();
        error_.clear();
        if (!error.empty()) throw ToolError("cannot save picture " + number + ": " + error);
        if (!saved)
            throw ToolError("cannot save picture " + number + ": no picture was handed over");
        return *saved;
    }

  private:
    // Copies the picture at path; keeps the saved path or the reason of the failure.
    void receive(const char *path, int length) {
        try {
            if (copier_ == nullptr) throw std::runtime_error("a picture came before the capture");
            const std::string source =
                pathFromLibrary(path, length > 0 ? static_cast<size_t>(length) : std::strlen(path));
            if (inspect_) return inspect_(source);
            saved_ = copier_->copy(source, std::chrono::system_clock::now());
        } catch (const std::exception &error) {
            error_ = error.what();
        }
    }

    PictureCopier *copier_ = nullptr;
    std::function<void(const std::string &)> inspect_;
    std::optional<std::filesystem::path> saved_;
    std::string error_;
};

// The camera to collect from: the one with the serial number asked for, or the first listed.
// Throws ToolError, naming the attached cameras, when the serial number is not listed.
FaceCollection::USBDeviceInfo chooseCamera(
    const std::vector<FaceCollection::USBDeviceInfo> &cameras,
    const std::optional<std::string> &serial) {
    if (!serial) return cameras.front();
    const auto found = std::find_if(cameras.begin(), cameras.end(),
                                    [&](const auto &camera) { return camera.strDevSn == *serial; });
    if (found != cameras.end()) return *found;
    throw ToolError("no camera with serial number '" + *serial +
                    "' is attached; attached: " + serialNumbers(cameras));
}

// The default video mode that the library sends for a device name: the window's first shape.
void defaultModeOf(const std::string &deviceName, unsigned int &width, unsigned int &height) {
    if (deviceName == "UVC Camera") {
        width = 576;
        height = 720;
    } else {
        width = 1280;
        height = 720;
    }
}

// Ends the preview after a lost X server and says so once; the pictures go on.
void endPreview(std::unique_ptr<PreviewWindow> &window, std::unique_ptr<PreviewWindow> &ended) {
    std::cerr << "fc-collect: the preview ended: the connection to the X server "
              << window->displayName() << " was lost; the pictures go on" << std::endl;
    ended = std::move(window);
}

// Waits until the next picture is due, calling duringWait (when set) every 50 ms. Throws
// Interrupted on a stop signal, ToolError when the preview window is closed.
void waitForNextPicture(std::chrono::steady_clock::time_point due, BlockingQueue<int> &stopSignals,
                        std::unique_ptr<PreviewWindow> &window,
                        std::unique_ptr<PreviewWindow> &ended, int picturesDone, int pictureCount,
                        const std::function<void()> &duringWait) {
    do {
        // With a window or hints, wake up often enough to keep them responsive.
        const auto wakeUp =
            window || duringWait
                ? std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))
                : due;
        if (const auto signal = stopSignals.popUntil(wakeUp)) {
            throw Interrupted(*signal, "after " + std::to_string(picturesDone) + " of " +
                                           std::to_string(pictureCount) + " pictures");
        }
        if (duringWait) duringWait();
        if (!window) continue;
        switch (window->processEvents()) {
            case PreviewWindow::State::Open:
                break;
            case PreviewWindow::State::CloseRequested:
                throw ToolError("the preview window was closed after picture " +
                                std::to_string(picturesDone));
            case PreviewWindow::State::ConnectionLost:
                endPreview(window, ended);
                break;
        }
    } while (std::chrono::steady_clock::now() < due);
}

// The likely cause of a refused picture, in words a user acts on: the camera is gone, the
// data directory cannot take the file, or else what the code says.
std::string causeOfRefusedPicture(unsigned int code, const LibrarySession &session,
                                  const FaceCollection::USBDeviceInfo &camera) {
    if (code == FaceCollection::FC_ERR_NOT_COLLECTING) {
        return "no collection is running: it was stopped";
    }
    bool attached = true;
    try {
        const auto cameras = session.cameras();
        attached = std::any_of(cameras.begin(), cameras.end(),
                               [&](const auto &c) { return c.strDevSn == camera.strDevSn; });
    } catch (const ToolError &) {
        // The list cannot be had either; the other causes are still worth a look.
    }
    if (!attached) return "camera " + camera.strDevSn + " was unplugged";
    const std::string problem = dataDirectoryProblem();
    if (!problem.empty()) return problem;
    const std::string directory = dataDirectory();
    if (code == FaceCollection::FC_ERR_PICTURE_PATH) {
        return "no picture file path could be made in " + directory + "snapshot";
    }
    return "the camera SDK refused the snapshot of camera " + camera.strDevSn;
}

// The data directory must take files before the series starts: the library keeps its log,
// the camera SDK's log and each picture there.
void requireWritableDataDirectory() {
    const std::string problem = dataDirectoryProblem();
    if (problem.empty()) return;
    throw ToolError(problem + "; set FC_DATA_DIR to a directory of your own");
}

// The default virtual camera, which shows a test scene: the SDK's stand-in when no devices
// file names cameras.
bool isDefaultTestScene(const FaceCollection::USBDeviceInfo &camera) {
    const char *devices = std::getenv("USBCAMSIM_DEVICES");
    return (devices == nullptr || *devices == '\0') && camera.strDevSn == "VCAM0001" &&
           camera.strDevName == "Virtual Camera";
}

// Said once before a face capture from the default camera, whose scene has no face.
std::string testSceneHint(const FaceCollection::USBDeviceInfo &camera) {
    return "hint: camera " + camera.strDevSn +
           " shows a test scene without a face; give a virtual camera a face picture with the"
           " \"picture\" field of a devices file named by USBCAMSIM_DEVICES (see"
           " usbcamsdk-devices(5))";
}

// Refuses, as a usage error, a mode that the camera does not offer, naming the sizes it does.
void requireMode(const FaceCollection::USBDeviceInfo &camera, const ModeRequest &request) {
    const std::vector<CameraMode> modes = cameraModes(camera.strDevSn);
    if (std::any_of(modes.begin(), modes.end(),
                    [&](const CameraMode &mode) { return matches(mode, request); }))
        return;
    std::string asked = request.format.value_or("");
    if (request.width) {
        asked += (asked.empty() ? "" : " ") + std::to_string(*request.width) + "x" +
                 std::to_string(*request.height);
    }
    std::string offered;
    for (const CameraMode &mode : modes) {
        const std::string text = formatName(mode.format) + " " + std::to_string(mode.width) + "x" +
                                 std::to_string(mode.height);
        if (offered.find(text) == std::string::npos)
            offered += (offered.empty() ? "" : ", ") + text;
    }
    throw PlainFailure("camera " + terminalSafe(camera.strDevSn) + " has no mode " + asked +
                           "; it offers " + (offered.empty() ? "none" : offered) +
                           " (see 'fc-collect list --modes')",
                       2);
}

// The library empties its snapshot directory at every capture, so pictures saved there or
// below it would be lost at the next one: such an --out is refused (UsageError, exit 2). Both
// paths are compared with their links resolved, as far as they exist.
void refuseOutputInSnapshotDirectory(const std::string &output) {
    const std::string data = dataDirectory();
    if (data.empty()) return;
    std::error_code error;
    const std::filesystem::path snapshot =
        std::filesystem::weakly_canonical(data + "snapshot", error);
    if (error) return;
    const std::filesystem::path absolute = std::filesystem::absolute(output, error);
    if (error) return;
    const std::filesystem::path target = std::filesystem::weakly_canonical(absolute, error);
    if (error) return;
    auto inside = target.begin();
    for (auto part = snapshot.begin(); part != snapshot.end(); ++part, ++inside) {
        if (inside == target.end() || *inside != *part) return;
    }
    throw UsageError("option --out " + output +
                         " is refused: it is the library's snapshot "
                         "directory " +
                         snapshot.string() +
                         " or inside it, which the next capture empties; choose another directory",
                     "capture");
}

// The JSON line of one saved picture.
std::string pictureJson(int number, int count, const FaceCollection::USBDeviceInfo &camera,
                        const std::filesystem::path &saved, const std::optional<PictureSize> &size,
                        const std::string &faceScores) {
    nlohmann::ordered_json object = {{"picture", number},
                                     {"count", count},
                                     {"serialNumber", camera.strDevSn},
                                     {"deviceName", camera.strDevName},
                                     {"path", saved.string()}};
    object["width"] = size ? nlohmann::ordered_json(size->width) : nlohmann::ordered_json(nullptr);
    object["height"] =
        size ? nlohmann::ordered_json(size->height) : nlohmann::ordered_json(nullptr);
    if (!faceScores.empty()) object["face"] = faceScores;
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "attempt 3 of 10 refused: blurred; face 176,66 95x95, ...; not kept".
void printRefusal(std::ostream &out, int attempt, int attempts,
                  const FaceGate::Decision &decision) {
    out << "attempt " << attempt << " of " << attempts << " refused: " << decision.reason
        << (decision.scores.empty() ? "" : "; " + decision.scores) << "; "
        << (decision.keptAs.empty() ? "not kept" : "kept as " + decision.keptAs.string())
        << std::endl;
}

// The hints of `--preview --face`, called while waiting between pictures: at most every
// kHintPeriod it takes a snapshot through the library, assesses it in place (it is not
// saved) and prints "hint: move closer" and the like.
std::function<void()> faceHintPrinter(FaceGate &gate, PictureReceiver &receiver,
                                      Collection &collection) {
    constexpr std::chrono::milliseconds kHintPeriod{333};
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [&gate, &receiver, &collection, last, kHintPeriod] {
        const auto now = std::chrono::steady_clock::now();
        if (now - *last < kHintPeriod) return;
        *last = now;
        std::string hint;
        receiver.inspectWith([&](const std::string &path) { hint = gate.hint(path); });
        try {
            collection.capture(0);
        } catch (const ToolError &error) {
            hint = std::string("no picture: ") + error.what();
        }
        receiver.inspectWith(nullptr);
        std::cout << "hint: " << hint << std::endl;
    };
}

}  // namespace

int runCapture(const CaptureOptions &options) {
    std::unique_ptr<FaceGate> faceGate;
    if (options.face) {
        faceGate = FaceGate::open(options.keepRejected);
        if (!faceGate) return reportNoFaceCheck();
    }
    if (options.mode.any()) preferMode(options.mode);
    BlockingQueue<int> stopSignals;
    const StopSignals signalListener([&stopSignals](int signal) { stopSignals.push(signal); });
    requireWritableDataDirectory();
    refuseOutputInSnapshotDirectory(options.outputDirectory);

    std::unique_ptr<PreviewWindow> window;
    std::unique_ptr<PreviewWindow> endedWindow;  // kept until the session ends: the SDK has it
    if (options.preview) {
        std::string reason;
        window = PreviewWindow::open(reason);
        if (!window) {
            std::cerr << "fc-collect: no preview window (" << reason
                      << "); capturing without one\n";
        }
    }

    PictureReceiver receiver;
    LibrarySession session(&PictureReceiver::onPicture, nullptr, &receiver,
                           window ? static_cast<HWND>(window->handle()) : nullptr);
    const auto cameras = session.cameras();
    if (cameras.empty()) throw ToolError("no camera is attached");
    const FaceCollection::USBDeviceInfo camera = chooseCamera(cameras, options.serial);
    if (options.mode.any()) requireMode(camera, options.mode);

    PictureCopier copier(options.outputDirectory, camera.strDevSn);
    receiver.saveWith(&copier);

    if (window) {
        unsigned int width = 0;
        unsigned int height = 0;
        defaultModeOf(camera.strDevName, width, height);
        window->show("fc-collect preview: " + terminalSafe(camera.strDevSn) + " (" +
                         terminalSafe(camera.strDevName) + ")",
                     width, height);
    }
    Collection collection(camera.strDevSn, camera.strDevName);
    // Progress and refusals: on stdout, on stderr with --json, nowhere with --quiet.
    std::ostream nowhere(nullptr);
    std::ostream &progress = options.quiet ? nowhere : options.json ? std::cerr : std::cout;
    progress << "collecting from camera " << terminalSafe(camera.strDevSn) << " ("
             << terminalSafe(camera.strDevName) << ") into " << copier.directory().string()
             << std::endl;
    // Said once: in the preview window as its overlay line, else on the terminal.
    const bool testScene = faceGate && isDefaultTestScene(camera);
    const std::string overlay = "camera " + terminalSafe(camera.strDevSn) +
                                " shows a test scene without a face: see usbcamsdk-devices(5)";
    if (testScene && !(window && window->showOverlay(overlay))) {
        std::cerr << "fc-collect: " << testSceneHint(camera) << std::endl;
    }
    // Without --face every attempt is a picture; with it only the good ones count.
    const int attempts = faceGate ? options.attempts.value_or(5 * options.count) : options.count;
    // The test scene has no face to give advice on: its hint was said once above.
    const std::function<void()> faceHints =
        faceGate && options.preview && !testScene && !options.quiet
            ? faceHintPrinter(*faceGate, receiver, collection)
            : std::function<void()>();
    // Each picture is due one interval after the start of the one before; one that took
    // longer than that is followed at once.
    auto due = std::chrono::steady_clock::now();
    int number = 0;
    for (int attempt = 1; number < options.count; ++attempt) {
        if (attempt > attempts) {
            throw PlainFailure(
                "only " + std::to_string(number) + " of " + std::to_string(options.count) +
                    " pictures passed the face check in " + std::to_string(attempts) + " attempts",
                1);
        }
        if (attempt > 1) {
            waitForNextPicture(due, stopSignals, window, endedWindow, number, options.count,
                               faceHints);
        } else if (const auto signal = stopSignals.popUntil(std::chrono::steady_clock::now())) {
            throw Interrupted(*signal, "before the first picture");
        }
        due = std::chrono::steady_clock::now() + options.interval;
        try {
            collection.capture(attempt);
        } catch (const ToolError &error) {
            if (!error.code()) throw;
            throw ToolError(error.what(), *error.code(),
                            error.cause().empty()
                                ? causeOfRefusedPicture(*error.code(), session, camera)
                                : error.cause());
        }
        const std::filesystem::path saved = receiver.takeSaved(attempt);
        std::string faceScores;
        if (faceGate) {
            const FaceGate::Decision decision = faceGate->admit(saved);
            if (!decision.good) {
                printRefusal(progress, attempt, attempts, decision);
                continue;
            }
            faceScores = decision.scores;
        }
        ++number;
        const std::optional<PictureSize> size = readJpegSize(saved);
        if (options.json) {
            std::cout << pictureJson(number, options.count, camera, saved, size, faceScores)
                      << std::endl;
        } else if (!options.quiet) {
            std::cout << "picture " << number << " of " << options.count
                      << " saved: " << saved.string();
            if (size) std::cout << " (" << size->width << "x" << size->height << ")";
            if (!faceScores.empty()) std::cout << "; " << faceScores;
            std::cout << std::endl;
        }
        if (number == 1 && window && size) window->fitShape(size->width, size->height);
    }
    return 0;
}

}  // namespace fccollect
