// CaptureCommand.cpp - `fc-collect capture`.
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>

#include "BlockingQueue.h"
#include "Commands.h"
#include "FaceGate.h"
#include "LibrarySession.h"
#include "PictureCopier.h"
#include "PreviewWindow.h"
#include "StopSignals.h"
#include "ToolError.h"

namespace fccollect {
namespace {

constexpr unsigned int kWindowWidth = 640;
constexpr unsigned int kWindowHeight = 480;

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
                length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(path);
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
// A serial number that is not listed is kept, with no device name, for the library to refuse.
FaceCollection::USBDeviceInfo chooseCamera(
    const std::vector<FaceCollection::USBDeviceInfo> &cameras,
    const std::optional<std::string> &serial) {
    if (!serial) return cameras.front();
    const auto found = std::find_if(cameras.begin(), cameras.end(),
                                    [&](const auto &camera) { return camera.strDevSn == *serial; });
    if (found != cameras.end()) return *found;
    FaceCollection::USBDeviceInfo unlisted;
    unlisted.strDevSn = *serial;
    return unlisted;
}

// Waits the interval between two pictures, calling duringWait (when set) every 50 ms. Throws
// Interrupted on a stop signal, ToolError when the preview window is closed.
void waitBetweenPictures(std::chrono::milliseconds interval, BlockingQueue<int> &stopSignals,
                         PreviewWindow *window, int picturesDone, int pictureCount,
                         const std::function<void()> &duringWait = {}) {
    const auto deadline = std::chrono::steady_clock::now() + interval;
    // With a window, wake up often enough to keep it responsive.
    const auto slice = std::chrono::milliseconds(window || duringWait ? 50 : 24 * 3600 * 1000);
    do {
        const auto wakeUp = std::min(deadline, std::chrono::steady_clock::now() + slice);
        if (const auto signal = stopSignals.popUntil(wakeUp)) {
            throw Interrupted(*signal, "after " + std::to_string(picturesDone) + " of " +
                                           std::to_string(pictureCount) + " pictures");
        }
        if (window && !window->processEvents()) {
            throw ToolError("the preview window was closed after picture " +
                            std::to_string(picturesDone));
        }
        if (duringWait) duringWait();
    } while (std::chrono::steady_clock::now() < deadline);
}

// "attempt 3 of 10 refused: blurred; face 176,66 95x95, ...; not kept".
void printRefusal(int attempt, int attempts, const FaceGate::Decision &decision) {
    std::cout << "attempt " << attempt << " of " << attempts << " refused: " << decision.reason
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
    BlockingQueue<int> stopSignals;
    const StopSignals signalListener([&stopSignals](int signal) { stopSignals.push(signal); });

    std::unique_ptr<PreviewWindow> window;
    if (options.preview) {
        std::string reason;
        window = PreviewWindow::open("fc-collect preview", kWindowWidth, kWindowHeight, reason);
        if (!window) {
            std::cerr << "fc-collect: no preview window (" << reason
                      << "); capturing without one\n";
        }
    }

    PictureReceiver receiver;
    LibrarySession session(&PictureReceiver::onPicture, nullptr, &receiver,
                           window ? window->handle() : nullptr);
    const auto cameras = session.cameras();
    if (cameras.empty()) throw ToolError("no camera is attached");
    const FaceCollection::USBDeviceInfo camera = chooseCamera(cameras, options.serial);

    PictureCopier copier(options.outputDirectory, camera.strDevSn);
    receiver.saveWith(&copier);

    Collection collection(camera.strDevSn, camera.strDevName);
    std::cout << "collecting from camera " << camera.strDevSn << " (" << camera.strDevName
              << ") into " << copier.directory().string() << std::endl;
    // Without --face every attempt is a picture; with it only the good ones count.
    const int attempts = faceGate ? options.attempts.value_or(5 * options.count) : options.count;
    const std::function<void()> faceHints = faceGate && options.preview
                                                ? faceHintPrinter(*faceGate, receiver, collection)
                                                : std::function<void()>();
    int number = 0;
    for (int attempt = 1; number < options.count; ++attempt) {
        if (attempt > attempts) {
            throw ToolError("only " + std::to_string(number) + " of " +
                            std::to_string(options.count) + " pictures passed the face check in " +
                            std::to_string(attempts) + " attempts");
        }
        if (attempt > 1) {
            waitBetweenPictures(options.interval, stopSignals, window.get(), number, options.count,
                                faceHints);
        } else if (const auto signal = stopSignals.popUntil(std::chrono::steady_clock::now())) {
            throw Interrupted(*signal, "before the first picture");
        }
        collection.capture(attempt);
        const std::filesystem::path saved = receiver.takeSaved(attempt);
        std::string faceScores;
        if (faceGate) {
            const FaceGate::Decision decision = faceGate->admit(saved);
            if (!decision.good) {
                printRefusal(attempt, attempts, decision);
                continue;
            }
            faceScores = "; " + decision.scores;
        }
        ++number;
        std::cout << "picture " << number << " of " << options.count << " saved: " << saved.string()
                  << faceScores << std::endl;
    }
    return 0;
}

}  // namespace fccollect
