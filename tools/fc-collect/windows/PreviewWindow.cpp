// PreviewWindow.cpp (Windows) - the Win32 preview window: creating, shaping, showing and
// closing it.
#include "PreviewWindow.h"

#include <windows.h>

#include "fc/common/wide_text.h"

namespace fccollect {
namespace {

// Opens a hidden Win32 window, gives it a picture's shape, shows it and notes when the user asks
// to close it. open() registers the class, creates the window, ties it to a Win32PreviewWindow
// through the window's user data and then installs windowProcedure. A close click travels from the
// message queue through processEvents() to windowProcedure, which only sets closeRequested_; the
// window itself goes in the destructor. The sizing methods share width_ and height_, the client
// size last asked for.
constexpr unsigned int kLongSide = 640;
// Used only as a ratio, with kDefaultModeHeight, for the shape that a new window starts with.
constexpr unsigned int kDefaultModeWidth = 1280;
constexpr unsigned int kDefaultModeHeight = 720;
constexpr const wchar_t *kClassName = L"fc-collect";

// A class stays registered after its windows are gone, so a second open() gets
// ERROR_CLASS_ALREADY_EXISTS; that counts as success.
bool registerClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // Default handling serves the messages sent while CreateWindowExW runs, when no object exists
    // yet. open() replaces it for the one window afterwards.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// A top-level window of class "fc-collect". Its messages are handled by processEvents() on
// the thread that made it (the main thread); the SDK draws into it with GDI from its own thread.
class Win32PreviewWindow final : public PreviewWindow {
  public:
    explicit Win32PreviewWindow(HWND window);
    ~Win32PreviewWindow() override;

    // The HWND.
    void *handle() const override { return window_; }
    void show(const std::string &title, unsigned int width, unsigned int height) override;
    void fitShape(unsigned int width, unsigned int height) override;
    State processEvents() override;
    // The Windows window has no overlay line (the SDK's GDI drawing covers the whole client
    // area): always false, and the caller says the text on the console instead.
    bool showOverlay(const std::string &) override { return false; }
    // Where the window is shown: "the desktop".
    const std::string &displayName() const override { return displayName_; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
    void resizeClient(unsigned int width, unsigned int height);

  private:
    HWND window_;
    std::string displayName_ = "the desktop";
    unsigned int width_;
    unsigned int height_;
    // Never set back to false: after one close request, each processEvents() reports
    // CloseRequested.
    bool closeRequested_ = false;
};

// Takes over the window. A width_ of 0 means that no size has been set yet, which fitShape()
// tests.
Win32PreviewWindow::Win32PreviewWindow(HWND window) : window_(window), width_(0), height_(0) {}

// The user data is cleared first, because DestroyWindow sends further messages to windowProcedure;
// with a null pointer there they get default handling and do not touch this object. Win32 lets
// only the thread that made a window destroy it.
Win32PreviewWindow::~Win32PreviewWindow() {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
}

LRESULT CALLBACK Win32PreviewWindow::windowProcedure(HWND window, UINT message, WPARAM w,
                                                     LPARAM l) {
    auto *self = reinterpret_cast<Win32PreviewWindow *>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Returning 0 here keeps the window alive, since DefWindowProcW answers WM_CLOSE by destroying
    // it.
    if (self != nullptr && message == WM_CLOSE) {
        self->closeRequested_ = true;  // the session ends the preview and destroys the window
        return 0;
    }
    return ::DefWindowProcW(window, message, w, l);
}

// SetWindowPos takes the outer size, so AdjustWindowRectEx first grows the wanted client area by
// the border and title bar. It moves left and top below zero, hence the subtractions. The style
// must match the one given to CreateWindowExW.
void Win32PreviewWindow::resizeClient(unsigned int width, unsigned int height) {
    RECT frame{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    ::AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    width_ = width;
    height_ = height;
}

// Shows the window without activating it, so the keyboard focus stays where it was, and has it
// painted at once. With a zero width or height the earlier shape is kept.
void Win32PreviewWindow::show(const std::string &title, unsigned int width, unsigned int height) {
    ::SetWindowTextW(window_, services::wideText(title).c_str());
    if (width > 0 && height > 0) {
        const bool wide = width >= height;
        // The longer side becomes 640 and the other follows: 1280x720 gives 640x360, and 720x1280
        // gives 360x640. Multiplying before dividing matters in whole numbers, as 720 / 1280 alone
        // would be 0.
        resizeClient(wide ? kLongSide : kLongSide * width / height,
                     wide ? kLongSide * height / width : kLongSide);
    }
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(window_);
}

void Win32PreviewWindow::fitShape(unsigned int width, unsigned int height) {
    if (width == 0 || height == 0 || width_ == 0) return;
    // At a width_ of 640, a 640x480 picture gives a height of 480. The limit of show() does not
    // hold here: a 720x1280 picture gives 640 * 1280 / 720 = 1137.
    const unsigned int fitted = width_ * height / width;
    if (fitted != height_) resizeClient(width_, fitted);
}

PreviewWindow::State Win32PreviewWindow::processEvents() {
    MSG message;
    // The filter on window_ leaves messages for the thread's other windows in the queue. The loop
    // ends as soon as nothing is pending.
    while (::PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return closeRequested_ ? State::CloseRequested : State::Open;
}

}  // namespace

std::unique_ptr<PreviewWindow> PreviewWindow::open(std::string &reason) {
    if (!registerClass()) {
        reason =
            "cannot register the window class (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    // Without WS_VISIBLE the window stays hidden until show(). The square size is only a start;
    // resizeClient() below replaces it.
    HWND window = ::CreateWindowExW(0, kClassName, L"fc-collect", WS_OVERLAPPEDWINDOW,
                                    CW_USEDEFAULT, CW_USEDEFAULT, kLongSide, kLongSide, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        reason = "cannot make a window (error " + std::to_string(::GetLastError()) + ")";
        return nullptr;
    }
    // From here the object owns the window. Its address goes into the user data before
    // windowProcedure is installed, so that the procedure can find it from the first message;
    // moving the unique_ptr does not change that address.
    auto preview = std::make_unique<Win32PreviewWindow>(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(preview.get()));
    ::SetWindowLongPtrW(window, GWLP_WNDPROC,
                        reinterpret_cast<LONG_PTR>(&Win32PreviewWindow::windowProcedure));
    // 640 * 720 / 1280 gives a client area of 640x360.
    preview->resizeClient(kLongSide, kLongSide * kDefaultModeHeight / kDefaultModeWidth);
    return preview;
}

}  // namespace fccollect
