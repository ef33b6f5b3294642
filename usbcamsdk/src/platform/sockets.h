// sockets.h - the one socket call the SDK makes itself: shutting a display connection's socket
// down from another thread, so that a thread stuck reading it returns (preview/
// connection_breaker.h). POSIX: platform/posix/sockets.cpp; the Windows build draws with GDI,
// through no socket, and its form does nothing (platform/windows/sockets.cpp). Any thread; the
// socket stays open (its owner closes it).
#ifndef USBCAMSDK_PLATFORM_SOCKETS_H
#define USBCAMSDK_PLATFORM_SOCKETS_H

namespace usbcam {

// Shuts both directions of socket down; a negative socket is none.
void shutDownSocket(int socket);

}  // namespace usbcam

#endif  // USBCAMSDK_PLATFORM_SOCKETS_H
