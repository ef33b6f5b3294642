// sockets.cpp (POSIX) - shutdown(2) on a display connection's socket.
#include "platform/sockets.h"

#include <sys/socket.h>

namespace usbcam {

void shutDownSocket(int socket) {
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

}  // namespace usbcam
