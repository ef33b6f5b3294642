// connection_breaker.h - lets a stopping thread break the display connection that a channel
// thread may be stuck on.
#ifndef USBCAMSDK_CONNECTION_BREAKER_H
#define USBCAMSDK_CONNECTION_BREAKER_H

#include <mutex>

#include "platform/sockets.h"

namespace usbcam {

// The socket of the display connection that the channel thread draws through, for the thread
// that stops the channel: a server that stopped answering (suspended, wedged) holds the channel
// thread inside Xlib for as long as it does, and only shutting the socket down ends the wait
// (Xlib then sees a lost connection and returns). The socket is only shut down, never closed:
// the channel thread closes its connection itself, after it gave the socket back (release),
// so the stopping thread never touches a descriptor that may have been reused. Without a
// display socket (the Windows build draws with GDI) breaking does nothing. Thread-safe.
class ConnectionBreaker {
  public:
    // Channel thread: the connection now in use. One that is broken already is shut down at
    // once, so that a stop that came first is not missed.
    void use(int socket) {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = socket;
        if (broken_) shutDown();
    }
    // Channel thread: before the connection is closed.
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        socket_ = -1;
    }
    // Any thread: breaks the connection in use and every later one.
    void breakConnection() {
        std::lock_guard<std::mutex> lock(mutex_);
        broken_ = true;
        shutDown();
    }
    bool broken() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return broken_;
    }

  private:
    void shutDown() { shutDownSocket(socket_); }

    mutable std::mutex mutex_;
    int socket_ = -1;
    bool broken_ = false;
};

}  // namespace usbcam

#endif  // USBCAMSDK_CONNECTION_BREAKER_H
