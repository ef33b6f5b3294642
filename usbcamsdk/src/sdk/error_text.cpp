// error_text.cpp - one text per USB_ERROR_* code.
#include "sdk/error_text.h"

#include <iterator>

namespace usbcam {

// Turns an error code into text by using the code as an index, so the order of the table is the
// mapping: 0 gives "no error", 3 the invalid parameter text and 23 the driver's refusal. The
// strings are literals in a static table, so the returned pointer stays valid and the caller must
// not free it.
const char *errorText(unsigned int code) {
    // A text inserted in the middle would shift the texts of all later codes. The two literals in
    // parentheses join into one entry, index 21.
    static const char *const kTexts[] = {
        "no error",
        "the SDK is not initialised: USB_Init was not called, or USB_Cleanup was",
        "no login has this handle",
        "invalid parameter: a null pointer, a bad size or a bad value",
        "no attached camera matches the login request",
        "the camera of this login was pulled out",
        "the configuration command is not supported",
        "the camera does not list this video mode",
        "the source stream type is not supported",
        "the answer does not fit the output buffer",
        "the login already runs a preview channel",
        "the channel is not running on this login",
        "no preview channel runs, so there is no frame",
        "the picture file cannot be written",
        "the frame cannot be encoded as JPEG",
        "the log directory cannot be used",
        "the SDK ran out of memory",
        "an unexpected failure inside the SDK",
        "the devices file cannot be read or is not valid",
        "the camera is busy: another program is using it",
        "no permission to open the camera: add the user to the video group (and log in again)",
        ("not enough USB bandwidth for this video mode: use a smaller mode or MJPEG, or move "
         "other cameras to another USB controller"),
        "the camera sent no frame within the timeout",
        "the camera's driver refused a request",
    };
    // The code is unsigned, so one bound is enough: 23 is the last index and 24 falls through.
    if (code < std::size(kTexts)) return kTexts[code];
    return "unknown error code";
}

}  // namespace usbcam
