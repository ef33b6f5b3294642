// error_text.h - the texts of the SDK's error codes.
#ifndef USBCAMSDK_ERROR_TEXT_H
#define USBCAMSDK_ERROR_TEXT_H

namespace usbcam {

// Static text of a USB_ERROR_* code; "unknown error code" for any other value. Any thread.
const char *errorText(unsigned int code);

}  // namespace usbcam

#endif
