// dshow_faults.h - DirectShow failures as the SDK's error codes (the codes the V4L2 back end
// gives for the same cause).
#ifndef USBCAMSDK_DSHOW_FAULTS_H
#define USBCAMSDK_DSHOW_FAULTS_H

#include <string>

#include "sources/dshow/dshow_api.h"

namespace usbcam::dshow {

// USB_ERROR_* for a failed call: in use (USB_ERROR_DEVICE_BUSY), access denied, e.g. by the
// camera privacy settings (USB_ERROR_PERMISSION_DENIED), gone (USB_ERROR_DEVICE_UNPLUGGED),
// out of memory, media type refused (USB_ERROR_UNSUPPORTED_VIDEO_MODE); fallback for the rest.
unsigned int errorFromHresult(Hresult hr, unsigned int fallback);

// An HRESULT as the log shows it: "0x" and eight hex digits.
std::string hresultText(Hresult hr);

// The error a graph event ends the stream with, 0 for an event that does not end it:
// EC_DEVICE_LOST (removed) is USB_ERROR_DEVICE_UNPLUGGED; EC_ERRORABORT and
// EC_STREAM_ERROR_STOPPED carry an HRESULT (USB_ERROR_DEVICE_FAILED when it says nothing
// more).
unsigned int errorFromEvent(const GraphEvent &event);

}  // namespace usbcam::dshow

#endif
