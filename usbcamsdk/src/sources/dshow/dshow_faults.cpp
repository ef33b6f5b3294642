// dshow_faults.cpp - HRESULTs and graph events as USB_ERROR_* codes.
#include "sources/dshow/dshow_faults.h"

#include <cstdio>

#include "usbcamsdk/USBCamSDK.h"

namespace usbcam::dshow {

// Turns HRESULTs and graph events into USB_ERROR_* codes. errorFromEvent() passes the HRESULT
// inside an abort event on to errorFromHresult(), so a cause gets the same code whether a call or
// the running graph reports it.
std::string hresultText(Hresult hr) {
    char text[16];
    // The cast prints the bit pattern of a negative value: kFail gives 0x80004005, ten characters
    // and the terminator in a buffer of 16.
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned int>(hr));
    return text;
}

unsigned int errorFromHresult(Hresult hr, unsigned int fallback) {
    switch (hr) {
        case kBusy:
        case kSharingViolation:
        case kDeviceInUse:
        case kNoSystemResources:
            return USB_ERROR_DEVICE_BUSY;
        case kAccessDenied:
            return USB_ERROR_PERMISSION_DENIED;
        case kFileNotFound:
        case kGenFailure:
        case kDevNotExist:
        case kNotConnected:
        case kDeviceRemoved:
        case kNoCaptureHardware:
            return USB_ERROR_DEVICE_UNPLUGGED;
        case kOutOfMemory:
            return USB_ERROR_OUT_OF_MEMORY;
        case kTypeNotAccepted:
        case kInvalidMediaType:
            return USB_ERROR_UNSUPPORTED_VIDEO_MODE;
        default:
            return fallback;
    }
}

unsigned int errorFromEvent(const GraphEvent &event) {
    switch (event.code) {
        case kEventDeviceLost:
            return event.param2 == 0 ? unsigned{USB_ERROR_DEVICE_UNPLUGGED} : 0u;
        case kEventErrorAbort:
        case kEventStreamErrorStopped:
            // A param1 of 0 matches no case either, so it too ends the stream with
            // USB_ERROR_DEVICE_FAILED.
            return errorFromHresult(static_cast<Hresult>(event.param1), USB_ERROR_DEVICE_FAILED);
        default:
            return 0;
    }
}

}  // namespace usbcam::dshow
