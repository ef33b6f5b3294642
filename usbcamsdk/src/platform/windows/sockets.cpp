// sockets.cpp (Windows) - no display socket: GDI draws without one, so nothing is shut down.
#include "platform/sockets.h"

namespace usbcam {

void shutDownSocket(int) {}

}  // namespace usbcam
