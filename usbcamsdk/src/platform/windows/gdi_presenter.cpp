// gdi_presenter.cpp - the frame presenter's drawing on Windows: StretchDIBits into the
// client's window, the frame's aspect ratio kept with black bars.
#include <windows.h>

#include <vector>

#include "preview/x11_presenter.h"

namespace usbcam {

std::unique_ptr<X11Presenter> X11Presenter::open(unsigned long window, std::string &why) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!::IsWindow(hwnd)) {
        why = "window " + std::to_string(window) + " does not exist";
        return nullptr;
    }
    std::unique_ptr<X11Presenter> presenter(new X11Presenter(hwnd));
    presenter->measure();
    return presenter;
}

bool X11Presenter::measure() {
    RECT client;
    if (!::GetClientRect(static_cast<HWND>(window_), &client)) return false;
    width_ = static_cast<std::uint32_t>(client.right - client.left);
    height_ = static_cast<std::uint32_t>(client.bottom - client.top);
    return true;
}

bool X11Presenter::present(const Frame &frame, std::string &why) {
    HWND hwnd = static_cast<HWND>(window_);
    if (!::IsWindow(hwnd) || !measure()) {
        why = "the window is gone";
        return false;
    }
    if (frame.width == 0 || frame.height == 0 || width_ == 0 || height_ == 0) return true;
    // A top-down 24-bit DIB: rows of BGR padded to 4 bytes.
    const std::size_t stride = (static_cast<std::size_t>(frame.width) * 3 + 3) & ~std::size_t{3};
    std::vector<std::uint8_t> bgr(stride * frame.height);
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        std::uint8_t *row = bgr.data() + stride * y;
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const std::uint8_t *rgb = frame.pixel(x, y);
            row[x * 3] = rgb[2];
            row[x * 3 + 1] = rgb[1];
            row[x * 3 + 2] = rgb[0];
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(frame.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(frame.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = ::GetDC(hwnd);
    if (dc == nullptr) {
        why = "the window cannot be drawn into";
        return false;
    }
    // The largest picture of the frame's aspect ratio that fits the window, centred; the
    // rest of the window black (bars), as the X11 presenter draws it.
    const std::uint64_t fw = frame.width;
    const std::uint64_t fh = frame.height;
    std::uint64_t width = width_;
    std::uint64_t height = (width_ * fh + fw / 2) / fw;
    if (height > height_) {
        height = height_;
        width = (height_ * fw + fh / 2) / fh;
    }
    const int pictureWidth = static_cast<int>(width > 0 ? width : 1);
    const int pictureHeight = static_cast<int>(height > 0 ? height : 1);
    const int x = (static_cast<int>(width_) - pictureWidth) / 2;
    const int y = (static_cast<int>(height_) - pictureHeight) / 2;
    const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    const RECT bars[4] = {
        {0, 0, static_cast<LONG>(width_), y},
        {0, y + pictureHeight, static_cast<LONG>(width_), static_cast<LONG>(height_)},
        {0, y, x, y + pictureHeight},
        {x + pictureWidth, y, static_cast<LONG>(width_), y + pictureHeight}};
    for (const RECT &bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) ::FillRect(dc, &bar, black);
    }
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchDIBits(dc, x, y, pictureWidth, pictureHeight, 0, 0, static_cast<int>(frame.width),
                    static_cast<int>(frame.height), bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ::ReleaseDC(hwnd, dc);
    return true;
}

}  // namespace usbcam
