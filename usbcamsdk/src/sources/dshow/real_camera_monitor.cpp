// real_camera_monitor.cpp (Windows) - notices DirectShow cameras coming and going: device
// interface notifications for the capture and camera interface classes on a message-only
// window of the monitor's own thread, and a re-enumeration every kPollMs as the fallback for
// systems that send none (Wine). The thread is in the multithreaded apartment for its whole
// life, which keeps the apartment (and DirectShow's DLLs) alive between enumerations.
#include <windows.h>
// windows.h first
#include <dbt.h>
#include <objbase.h>

#include <condition_variable>
#include <mutex>

#include "base/thread_census.h"
#include "base/thread_guard.h"
#include "sources/real_camera_monitor.h"

namespace usbcam {

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr UINT_PTR kSettleTimer = 2;
constexpr UINT kPollMs = 1000;
constexpr const wchar_t *kWindowClass = L"usbcamsdk-camera-monitor";

// KSCATEGORY_CAPTURE and KSCATEGORY_VIDEO_CAMERA: the interface classes a webcam registers.
constexpr GUID kCaptureClass = {
    0x65e8773d, 0x8f56, 0x11d0, {0xa3, 0xb9, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};
constexpr GUID kVideoCameraClass = {
    0xe5323777, 0xf976, 0x4f5b, {0x9b, 0x55, 0xb9, 0x46, 0x99, 0xc4, 0x6e, 0x44}};

}  // namespace

struct RealCameraMonitor::Watch {
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false;
    HWND window = nullptr;
    int notifications = 0;  // interface classes registered
    DWORD error = 0;        // why there is no window
};

namespace {

LRESULT CALLBACK monitorProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE &&
        (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
        // A plug or unplug comes as a burst (one per interface): look once it has settled.
        ::SetTimer(window, kSettleTimer, RealCameraMonitor::kSettleMs, nullptr);
        return TRUE;
    }
    if (message == WM_CLOSE) {
        ::DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<RealCameraMonitor> RealCameraMonitor::start(const std::string & /*sysfsRoot*/,
                                                            std::function<void()> onChange,
                                                            SdkLog &log, std::string &description) {
    std::unique_ptr<RealCameraMonitor> monitor(
        new RealCameraMonitor(std::make_unique<Watch>(), std::move(onChange), log, -1));
    monitor->thread_ =
        std::thread([raw = monitor.get(), member = ThreadCensus::Member()] { raw->run(); });
    Watch &watch = *monitor->watch_;
    std::unique_lock<std::mutex> lock(watch.mutex);
    watch.ready.wait(lock, [&watch] { return watch.started; });
    if (watch.window == nullptr) {
        lock.unlock();
        monitor->thread_.join();
        description = "real-camera hot-plug is not watched: no message window (error " +
                      std::to_string(watch.error) + ")";
        return nullptr;
    }
    description =
        "real-camera hot-plug: device notifications for " + std::to_string(watch.notifications) +
        " interface classes, and the cameras listed again every " + std::to_string(kPollMs) + " ms";
    return monitor;
}

RealCameraMonitor::RealCameraMonitor(std::unique_ptr<Watch> watch, std::function<void()> onChange,
                                     SdkLog &log, int wakeFd)
    : watch_(std::move(watch)), onChange_(std::move(onChange)), log_(log), wakeFd_(wakeFd) {}

RealCameraMonitor::~RealCameraMonitor() {
    HWND window = nullptr;
    {
        std::lock_guard<std::mutex> lock(watch_->mutex);
        window = watch_->window;
    }
    if (window != nullptr) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (thread_.joinable()) thread_.join();
}

void RealCameraMonitor::run() {
    runGuarded(log_, "real-camera monitor", "stopped after an unexpected failure",
               [this] { watch(); });
}

void RealCameraMonitor::watch() {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = monitorProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    ::RegisterClassExW(&windowClass);  // fails harmlessly when registered already
    HWND window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    instance, nullptr);
    HDEVNOTIFY notifications[2] = {nullptr, nullptr};
    if (window != nullptr) {
        const GUID classes[2] = {kCaptureClass, kVideoCameraClass};
        for (int i = 0; i < 2; ++i) {
            DEV_BROADCAST_DEVICEINTERFACE_W filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = classes[i];
            notifications[i] =
                ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        }
        ::SetTimer(window, kPollTimer, kPollMs, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(watch_->mutex);
        watch_->window = window;
        watch_->error = window == nullptr ? ::GetLastError() : 0;
        watch_->notifications = (notifications[0] != nullptr) + (notifications[1] != nullptr);
        watch_->started = true;
    }
    watch_->ready.notify_all();
    if (window != nullptr) {
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.message == WM_TIMER && message.hwnd == window) {
                if (message.wParam == kSettleTimer) ::KillTimer(window, kSettleTimer);
                if (message.wParam == kPollTimer || message.wParam == kSettleTimer) {
                    // A rescan that fails (out of memory, say) is logged; the next one comes.
                    runGuarded(log_, "real-camera monitor", "a rescan of the real cameras failed",
                               [this] { onChange_(); });
                    continue;
                }
            }
            ::DispatchMessageW(&message);
        }
        for (HDEVNOTIFY notification : notifications)
            if (notification != nullptr) ::UnregisterDeviceNotification(notification);
        {
            std::lock_guard<std::mutex> lock(watch_->mutex);
            watch_->window = nullptr;
        }
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
}

}  // namespace usbcam
