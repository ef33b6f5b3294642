// CaptureCommand.cpp - `fc-collect capture`.
#include <algorithm>
#include <iostream>
#include <memory>

#include "BlockingQueue.h"
#include "Commands.h"
#include "LibrarySession.h"
#include "PictureCopier.h"
#include "PreviewWindow.h"
#include "StopSignals.h"
#include "TerminalText.h"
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
            saved_ = copier_->copy(source, std::chrono::system_clock::now());
        } catch (const std::exception &error) {
            error_ = error.what();
        }
    }

    PictureCopier *copier_ = nullptr;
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

// Waits the interval between two pictures. Throws Interrupted on a stop signal, ToolError when
// the preview window is closed.
void waitBetweenPictures(std::chrono::milliseconds interval, BlockingQueue<int> &stopSignals,
                         PreviewWindow *window, int picturesDone, int pictureCount) {
    const auto deadline = std::chrono::steady_clock::now() + interval;
    // With a window, wake up often enough to keep it responsive.
    const auto slice = std::chrono::milliseconds(window ? 50 : 24 * 3600 * 1000);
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
    } while (std::chrono::steady_clock::now() < deadline);
}

}  // namespace

int runCapture(const CaptureOptions &options) {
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
    std::cout << "collecting from camera " << terminalSafe(camera.strDevSn) << " ("
              << terminalSafe(camera.strDevName) << ") into " << copier.directory().string()
              << std::endl;
    for (int number = 1; number <= options.count; ++number) {
        if (number > 1) {
            waitBetweenPictures(options.interval, stopSignals, window.get(), number - 1,
                                options.count);
        } else if (const auto signal = stopSignals.popUntil(std::chrono::steady_clock::now())) {
            throw Interrupted(*signal, "before the first picture");
        }
        collection.capture(number);
        const std::filesystem::path saved = receiver.takeSaved(number);
        std::cout << "picture " << number << " of " << options.count << " saved: " << saved.string()
                  << std::endl;
    }
    return 0;
}

}  // namespace fccollect
