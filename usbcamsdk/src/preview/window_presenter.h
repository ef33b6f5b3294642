// window_presenter.h - the presenter that draws frames into a client's window on this system:
// X11Presenter (preview/x11_presenter.h), or GdiPresenter in the Windows build
// (platform/windows/gdi_presenter.h). Both have the same members: open(window, why),
// present(frame, why), windowWidth(), windowHeight().
#ifndef USBCAMSDK_WINDOW_PRESENTER_H
#define USBCAMSDK_WINDOW_PRESENTER_H

namespace usbcam {

#ifdef _WIN32
class GdiPresenter;
using WindowPresenter = GdiPresenter;
#else
class X11Presenter;
using WindowPresenter = X11Presenter;
#endif

}  // namespace usbcam

#endif  // USBCAMSDK_WINDOW_PRESENTER_H
