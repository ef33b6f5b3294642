// gdi_presenter.cpp - the frame presenter's drawing on Windows: StretchDIBits into the
// client's window, the frame's aspect ratio kept (the largest picture that fits, centred,
// black bars beside or above and below it), as the X11 presenter draws.
#include "platform/windows/gdi_presenter.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace usbcam {

Result<std::unique_ptr<WindowPresenter>> openWindowPresenter(unsigned long window,
                                                             ConnectionBreaker *) {
    // GDI draws through no display connection.
    Result<std::unique_ptr<GdiPresenter>> opened = GdiPresenter::open(window);
    if (!opened.ok()) return opened.status();
    return std::unique_ptr<WindowPresenter>(std::move(opened).value());
}

Result<std::unique_ptr<GdiPresenter>> GdiPresenter::open(unsigned long window) {
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
    if (!::IsWindow(hwnd))
        return Status::failure(USB_ERROR_INTERNAL,
                               "window " + std::to_string(window) + " does not exist");
    std::unique_ptr<GdiPresenter> presenter(new GdiPresenter(hwnd));
    presenter->measure();
    return {std::move(presenter)};
}

bool GdiPresenter::measure() {
    RECT client;
    if (!::GetClientRect(static_cast<HWND>(window_), &client)) return false;
    width_ = static_cast<std::uint32_t>(client.right - client.left);
    height_ = static_cast<std::uint32_t>(client.bottom - client.top);
    return true;
}

Status GdiPresenter::present(const Frame &frame) {
    HWND hwnd = static_cast<HWND>(window_);
    if (!::IsWindow(hwnd) || !measure())
        return Status::failure(USB_ERROR_INTERNAL, "the window is gone");
    if (frame.width == 0 || frame.height == 0 || width_ == 0 || height_ == 0)
        return Status::success();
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
    // The largest picture of the frame's aspect ratio that fits the window, centred.
    const std::uint64_t fw = frame.width, fh = frame.height, ww = width_, wh = height_;
    std::uint64_t pictureWidth = ww;
    std::uint64_t pictureHeight = (ww * fh + fw / 2) / fw;
    if (pictureHeight > wh) {
        pictureHeight = wh;
        pictureWidth = (wh * fw + fh / 2) / fh;
    }
    const int w = static_cast<int>(pictureWidth > 0 ? pictureWidth : 1);
    const int h = static_cast<int>(pictureHeight > 0 ? pictureHeight : 1);
    const int x = (static_cast<int>(width_) - w) / 2;
    const int y = (static_cast<int>(height_) - h) / 2;
    HDC dc = ::GetDC(hwnd);
    if (dc == nullptr)
        return Status::failure(USB_ERROR_INTERNAL, "the window cannot be drawn into");
    // The bars: what the picture leaves of the client area.
    const int right = static_cast<int>(width_), bottom = static_cast<int>(height_);
    if (x > 0) ::PatBlt(dc, 0, 0, x, bottom, BLACKNESS);
    if (x + w < right) ::PatBlt(dc, x + w, 0, right - x - w, bottom, BLACKNESS);
    if (y > 0) ::PatBlt(dc, 0, 0, right, y, BLACKNESS);
    if (y + h < bottom) ::PatBlt(dc, 0, y + h, right, bottom - y - h, BLACKNESS);
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchDIBits(dc, x, y, w, h, 0, 0, static_cast<int>(frame.width),
                    static_cast<int>(frame.height), bgr.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    ::ReleaseDC(hwnd, dc);
    return Status::success();
}

}  // namespace usbcam
