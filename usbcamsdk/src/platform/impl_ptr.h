// impl_ptr.h - how a platform object (platform/directory.h, directory_watch.h) holds what the
// system gives it: an Impl whose type only the platform's own source knows, deleted through a
// function that source supplies. The objects stay movable and destructible where Impl is
// unknown, so no platform writes their special members again. Any thread, one owner at a time.
#ifndef USBCAMSDK_PLATFORM_IMPL_PTR_H
#define USBCAMSDK_PLATFORM_IMPL_PTR_H

#include <memory>

namespace usbcam {

template <typename Impl>
using ImplPtr = std::unique_ptr<Impl, void (*)(Impl *)>;

// A new Impl; call only where Impl is complete (a platform's source).
template <typename Impl>
ImplPtr<Impl> makeImpl() {
    return ImplPtr<Impl>(new Impl(), [](Impl *impl) { delete impl; });
}

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_IMPL_PTR_H
