// x11_server_probe.h - asks an X server for a sign of life before Xlib connects to it.
#ifndef USBCAMSDK_X11_SERVER_PROBE_H
#define USBCAMSDK_X11_SERVER_PROBE_H

#include <chrono>
#include <string>

#include "preview/connection_breaker.h"

namespace usbcam {

enum class ServerProbe {
    Answered,  // the server answered a connection set-up
    Silent,    // it accepted the connection but did not answer within the bound
    Broken,    // the breaker broke the probe's connection
    Unknown,   // no probe possible (an unknown display name, no socket): let Xlib try
};

// XOpenDisplay waits for ever for a server that accepts connections but answers nothing (one
// that is suspended: its socket is still listening), and nothing can end that wait. The probe
// makes the same kind of connection itself (the display's socket, or TCP port 6000 + N for a
// host), sends a connection set-up without authorisation and waits up to bound for the first
// byte of any answer (refusals count: the server is alive). Its socket is handed to breaker
// (when not null) while it waits. A server that stops between the probe and XOpenDisplay is
// not caught.
ServerProbe probeServer(const std::string &display, ConnectionBreaker *breaker,
                        std::chrono::milliseconds bound);

}  // namespace usbcam

#endif  // USBCAMSDK_X11_SERVER_PROBE_H
